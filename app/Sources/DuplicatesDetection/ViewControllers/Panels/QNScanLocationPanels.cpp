/*
 * Runs the flows for choosing scan locations and export files on top of three injected panel
 * functions, for which standardPanels supplies Qt dialogs. A launch method passes the window and
 * an answer function to a panel and returns; the answer arrives later, and for scan locations it
 * is joined with the source that tells which route was taken. The suggestions flow also keeps a
 * flag in a shared State, so that one sheet or the chooser it led to is up at a time. Answers
 * capture their own copies and the State, not this object.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/QNScanLocationPanels.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/SuggestedSpacesSheet.h"

namespace quorin {

namespace {
// The dialog's entry path as bytes: QString would lose a name that is not UTF-8.
std::filesystem::path pathOfEntry(const QModelIndex& index) {
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
}  // namespace

RefusedFoldersProxyModel::RefusedFoldersProxyModel(Accepts accepts, QObject* parent) : QSortFilterProxyModel(parent), accepts_(std::move(accepts)) {}

Qt::ItemFlags RefusedFoldersProxyModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    // Without a predicate nothing is refused. Views ask for flags often, and the predicate runs
    // each time, so it should be quick.
    if (!index.isValid() || !accepts_) return flags;
    const auto path = pathOfEntry(mapToSource(index));
    // An entry that gives no path cannot be judged and keeps its flags.
    if (path.empty() || accepts_(path)) return flags;
    return flags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

QNScanLocationPanels::QNScanLocationPanels(QWidget* window, RefusedFoldersProxyModel::Accepts accepts, Panels panels)
    : window_(window), accepts_(std::move(accepts)), panels_(std::move(panels)) {}

// The comparison is exact and the suffix is appended, not swapped in: for "txt", "list" gives
// "list.txt", "list.csv" gives "list.csv.txt" and "list.TXT" gives "list.TXT.txt".
std::filesystem::path QNScanLocationPanels::withSuffix(std::filesystem::path chosen, const std::string& suffix) {
    if (chosen.extension() == "." + suffix) return chosen;
    chosen += "." + suffix;
    return chosen;
}

QFileDialog* QNScanLocationPanels::makeFolderChooser(QWidget* window, RefusedFoldersProxyModel::Accepts accepts) {
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The proxy model and the views looked up below exist only in Qt's own dialog, not in a native
    // one.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Setting the file mode also resets the views' selection mode, so it has to come before the
    // extended selection is set.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setProxyModel(new RefusedFoldersProxyModel(std::move(accepts), dialog));
    // Qt's folder mode picks one folder; its views take several.
    for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("listView"))) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("treeView"))) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return dialog;
}

QNScanLocationPanels::Panels QNScanLocationPanels::standardPanels() {
    Panels panels;
    panels.chooseFolders = [](QWidget* window, RefusedFoldersProxyModel::Accepts accepts, FoldersAnswer answer) {
        QFileDialog* dialog = makeFolderChooser(window, std::move(accepts));
        // The answer is moved out and its holder emptied before the call, so a second finish finds
        // nothing to run. The holder is shared because a std::function needs a copyable lambda.
        auto once = std::make_shared<FoldersAnswer>(std::move(answer));
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, once](int result) {
            if (!*once) return;
            auto answer = std::move(*once);
            *once = nullptr;
            if (result != QDialog::Accepted) return answer(std::nullopt);
            std::vector<FileUrl> urls;
            for (const QString& file : dialog->selectedFiles()) {
                const QByteArray bytes = QFile::encodeName(file);
                urls.emplace_back(std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))), true);
            }
            answer(std::move(urls));
        });
        // open() returns at once; the answer comes from the finished handler.
        dialog->open();
    };
    panels.saveFile = [](QWidget* window, QString name, QString suffix, SavePanelCallback answer) {
        auto* dialog = new QFileDialog(window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setNameFilter(QStringLiteral("*.") + suffix);
        // A name typed without the suffix gets it before the dialog asks about replacing a file.
        dialog->setDefaultSuffix(suffix);
        dialog->selectFile(name);
        auto once = std::make_shared<SavePanelCallback>(std::move(answer));
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, once, suffix](int result) {
            if (!*once) return;
            auto answer = std::move(*once);
            *once = nullptr;
            const QStringList files = dialog->selectedFiles();
            if (result != QDialog::Accepted || files.isEmpty()) return answer(std::nullopt);
            const QByteArray bytes = QFile::encodeName(files.front());
            const std::filesystem::path chosen(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            // The default suffix is added only to names without an extension: for "txt", a typed
            // "report.csv" arrives unchanged and becomes "report.csv.txt" here, a name the dialog
            // has not asked about.
            const std::filesystem::path target = withSuffix(chosen, suffix.toStdString());
            // symlink_status looks at the link itself, so a dangling link under the target's name
            // counts as an existing file.
            std::error_code error;
            // The dialog asked about the name it was given: a file that only the suffix made
            // the target is never replaced without a question of its own.
            if (target == chosen || !std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
                return answer(FileUrl(target, false));
            }
            // The parent is the dialog's parent, not the dialog: that one is closing and deletes
            // itself, and would take the question with it.
            auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Replace File"),
                                        QObject::tr("\u201c%1\u201d already exists. Do you want to replace it?")
                                            .arg(QFile::decodeName(QByteArray::fromStdString(target.filename().native()))),
                                        QMessageBox::Yes | QMessageBox::Cancel, dialog->parentWidget());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            // Enter keeps the existing file. Whatever ends the box other than Yes answers with no
            // file.
            box->setDefaultButton(QMessageBox::Cancel);
            auto later = std::make_shared<SavePanelCallback>(std::move(answer));
            QObject::connect(box, &QMessageBox::finished, box, [later, target](int button) {
                (*later)(button == QMessageBox::Yes ? std::optional<FileUrl>(FileUrl(target, false)) : std::nullopt);
            });
            box->open();
        });
        dialog->open();
    };
    panels.suggestions = showSuggestedSpacesSheet;
    return panels;
}

void QNScanLocationPanels::chooseFolders(FoldersAnswer answer) {
    // Without a chooser the caller still gets its answer, the same one as for a dismissed dialog.
    if (!panels_.chooseFolders) return answer(std::nullopt);
    panels_.chooseFolders(window_, accepts_, std::move(answer));
}

// The source is passed even when the dialog was dismissed and there are no urls. This flow neither
// reads nor sets presentingSheet.
void QNScanLocationPanels::launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback) {
    chooseFolders([callback = std::move(callback), sender](std::optional<std::vector<FileUrl>> urls) {
        callback(std::move(urls), ScanLocationsSource(ScanLocationsSourceWithinApplication::addScanLocation, sender));
    });
}

// A dropped request never runs its callback. Otherwise the flag goes up here and falls when the
// sheet ends, or, after "choose another", when the folder chooser has answered. choosingCustom
// tells the two cases apart and is shared by the handlers of this one request.
void QNScanLocationPanels::launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback) {
    if (state_->presentingSheet || !panels_.suggestions) return;
    state_->presentingSheet = true;
    auto state = state_;
    // The folder chooser the sheet led to is up: the sheet's end must not clear the flag.
    auto choosingCustom = std::make_shared<bool>(false);
    SuggestionsHandlers handlers;
    handlers.success = [state, callback, sender](std::vector<FileUrl> urls) {
        callback(std::move(urls), ScanLocationsSource(ScanLocationsSourceWithinApplication::addSuggestedScanLocation, sender));
        state->presentingSheet = false;
    };
    // The answers may come after this object has gone: they hold what they use.
    handlers.chooseCustom = [choose = panels_.chooseFolders, window = window_, accepts = accepts_, state, callback, sender, choosingCustom] {
        *choosingCustom = true;
        // The standard sheet closes before it calls this handler, so its end has already cleared
        // the flag, and it must be raised again for the chooser. A sheet that ends later finds
        // choosingCustom set and leaves the flag alone.
        state->presentingSheet = true;
        FoldersAnswer answer = [state, callback, sender, choosingCustom](std::optional<std::vector<FileUrl>> urls) {
            // The flag is still up during the callback, so a suggestions request made from inside
            // it is dropped.
            callback(std::move(urls), ScanLocationsSource(ScanLocationsSourceWithinApplication::addSuggestedCustomLocation, sender));
            *choosingCustom = false;
            state->presentingSheet = false;
        };
        if (choose) {
            choose(window, accepts, std::move(answer));
        } else {
            // With no chooser the answer runs at once, which also takes both flags down; otherwise
            // later requests would be dropped for good.
            answer(std::nullopt);
        }
    };
    // Nothing to answer: the flag is cleared by the function that runs when the sheet has ended.
    handlers.cancel = [] {};
    panels_.suggestions(window_, std::move(handlers), [state, choosingCustom] {
        if (!*choosingCustom) state->presentingSheet = false;
    });
}

void QNScanLocationPanels::launchExportSelectedDuplicatesPanel(SavePanelCallback callback) {
    if (!panels_.saveFile) return callback(std::nullopt);
    panels_.saveFile(window_, QString::fromUtf8(kSelectedDuplicatesFileName), QString::fromUtf8(kSelectedDuplicatesSuffix), std::move(callback));
}

void QNScanLocationPanels::launchExportEquivalencesJSONPanel(SavePanelCallback callback) {
    if (!panels_.saveFile) return callback(std::nullopt);
    panels_.saveFile(window_, QString::fromUtf8(kEquivalencesFileName), QString::fromUtf8(kEquivalencesSuffix), std::move(callback));
}

}  // namespace quorin
