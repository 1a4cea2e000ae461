// The scan-location and export panels: the sources each answer carries, the suggestions flows and
// the one sheet at a time, the suffix of export names, refused folders disabled in the chooser and
// the chooser Qt's dialog becomes.

#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/QNScanLocationPanels.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>

#include <fstream>
#include <iterator>
#include <QStandardItemModel>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "platform/fileio/tests/TempDir.h"

namespace quorin {
namespace {

using Panels = QNScanLocationPanels;

// Panels that keep their answers for the test to give.
struct HeldPanels {
    // Builds panels whose closures only store the callbacks they are handed, so nothing is
    // answered until a test calls one. The closures capture this object's address, so it has to
    // stay in place for as long as the panels are used.
    Panels::Panels panels() {
        Panels::Panels p;
        p.chooseFolders = [this](QWidget*, RefusedFoldersProxyModel::Accepts, Panels::FoldersAnswer answer) { folderAnswers.push_back(std::move(answer)); };
        p.saveFile = [this](QWidget*, QString name, QString suffix, Panels::SavePanelCallback answer) {
            // Name and suffix are joined into one string so that a single comparison checks both,
            // as in "equivalences.json / json".
            proposed.push_back(name.toStdString() + " / " + suffix.toStdString());
            saveAnswers.push_back(std::move(answer));
        };
        // A sheet's handlers and its end arrive separately and are stored under the same index. A
        // test can therefore act on a sheet while it still counts as up, and end it later.
        p.suggestions = [this](QWidget*, Panels::SuggestionsHandlers handlers, std::function<void()> ended) {
            sheets.push_back(std::move(handlers));
            endings.push_back(std::move(ended));
        };
        return p;
    }
    std::vector<Panels::FoldersAnswer> folderAnswers;
    std::vector<Panels::SavePanelCallback> saveAnswers;
    std::vector<std::string> proposed;
    std::vector<Panels::SuggestionsHandlers> sheets;
    std::vector<std::function<void()>> endings;
};

// One recorded answer. Without urls the user cancelled; the source numbers are filled in either
// way. A sender of -2 marks a source that carries no sender, which keeps it apart from the -1 of
// an untouched field.
struct Answer {
    std::optional<std::vector<FileUrl>> urls;
    int action = -1;
    int sender = -1;
};

class QNScanLocationPanelsTests : public ::testing::Test {
protected:
    // Each call makes a new callback that appends to the same list, so answers from several
    // launches stand in the order they were given, not the order of the launches.
    Panels::ScanLocationsPanelCallback recorder() {
        return [this](std::optional<std::vector<FileUrl>> urls, const ScanLocationsSource& source) {
            answers.push_back({std::move(urls), static_cast<int>(source.constantValue()), source.associatedConstantValue().value_or(-2)});
        };
    }
    // Has to stay declared above panels: members are initialised in declaration order, and the
    // initialiser of panels calls held.panels().
    HeldPanels held;
    Panels panels{nullptr, [](const std::filesystem::path&) { return true; }, held.panels()};
    std::vector<Answer> answers;
    const std::vector<FileUrl> folder{FileUrl(std::filesystem::path("/srv/photos"), true)};
};

// Two launches in a row both reach the chooser, so an open add panel does not block another one. A
// cancelled chooser still answers, without urls but with the add-location action.
TEST_F(QNScanLocationPanelsTests, TheAddPanelAnswersWithTheAddLocationSourceOrNone) {
    panels.launchAddScanLocationsPanel(RouterActionSender::menuItem, recorder());
    panels.launchAddScanLocationsPanel(RouterActionSender::button, recorder());
    // Stops the test here if a chooser is missing, since the next lines index into the vector.
    ASSERT_EQ(held.folderAnswers.size(), 2u);
    held.folderAnswers[0](folder);
    held.folderAnswers[1](std::nullopt);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].urls, folder);
    EXPECT_EQ(answers[0].action, 0);
    EXPECT_EQ(answers[0].sender, static_cast<int>(RouterActionSender::menuItem));
    EXPECT_FALSE(answers[1].urls);
    EXPECT_EQ(answers[1].action, 0);
    EXPECT_FALSE(panels.isPresentingSheet());
}

// All four flows run through the same panels object. A flow that left it presenting would have its
// successor's launch dropped, so each case also checks that the one before it cleaned up.
TEST_F(QNScanLocationPanelsTests, SuggestionsSheetFlows) {
    struct Case {
        const char* name;
        std::function<void(HeldPanels&, const std::vector<FileUrl>&)> act;
        // The action of each expected answer in order: 1 for accepted suggestions, 2 for a folder
        // chosen by hand. An empty list means the callback is never called.
        std::vector<int> actions;
        // True when the answers are expected to come without urls. It says nothing for the
        // cancelling case, where there is no answer to look at.
        bool answersNone;
    };
    const Case cases[] = {
        {"accepting", [](HeldPanels& h, const std::vector<FileUrl>& f) { h.sheets.back().success(f); h.endings.back()(); }, {1}, false},
        {"choosing another folder", [](HeldPanels& h, const std::vector<FileUrl>& f) {
             // The sheet's handler runs first, then its end, then the chooser's answer. By that
             // last step the flow must have asked for a chooser, because its callback is what the
             // case calls.
             h.sheets.back().chooseCustom();
             h.endings.back()();
             h.folderAnswers.back()(f);
         }, {2}, false},
        {"choosing another, then cancelling the chooser", [](HeldPanels& h, const std::vector<FileUrl>&) {
             h.sheets.back().chooseCustom();
             h.endings.back()();
             h.folderAnswers.back()(std::nullopt);
         }, {2}, true},
        {"cancelling", [](HeldPanels& h, const std::vector<FileUrl>&) { h.sheets.back().cancel(); h.endings.back()(); }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the recorded answers are cleared. The held sheets and choosers pile up over the
        // cases, which is why the cases reach for back() and not for a fixed index.
        answers.clear();
        panels.launchSuggestedSpacesPanel(RouterActionSender::touchbar, recorder());
        EXPECT_TRUE(panels.isPresentingSheet());
        c.act(held, folder);
        std::vector<int> actions;
        for (const auto& a : answers) actions.push_back(a.action);
        EXPECT_EQ(actions, c.actions);
        // When nothing was answered this loop has no rounds, so the comparison of the action lists
        // above is the check that counts for cancelling.
        for (const auto& a : answers) {
            EXPECT_EQ(a.sender, static_cast<int>(RouterActionSender::touchbar));
            EXPECT_EQ(a.urls.has_value(), !c.answersNone);
        }
        EXPECT_FALSE(panels.isPresentingSheet());
    }
}

// Presenting lasts from the launch until the chooser opened from the sheet has answered, not
// merely until the sheet ends. Of the four requests here the second and third are dropped; the
// first and fourth each get a sheet.
TEST_F(QNScanLocationPanelsTests, ARequestWhileTheSheetOrTheChooserItLedToIsUpIsDropped) {
    panels.launchSuggestedSpacesPanel(RouterActionSender::button, recorder());
    panels.launchSuggestedSpacesPanel(RouterActionSender::button, recorder());
    EXPECT_EQ(held.sheets.size(), 1u) << "two requests, one sheet";

    held.sheets[0].chooseCustom();
    // The sheet has ended, its chooser is still up.
    held.endings[0]();
    EXPECT_TRUE(panels.isPresentingSheet());
    panels.launchSuggestedSpacesPanel(RouterActionSender::button, recorder());
    EXPECT_EQ(held.sheets.size(), 1u);

    // The chooser's answer is what finishes the first request, and from then on a new sheet may
    // open.
    held.folderAnswers[0](folder);
    EXPECT_FALSE(panels.isPresentingSheet());
    panels.launchSuggestedSpacesPanel(RouterActionSender::button, recorder());
    EXPECT_EQ(held.sheets.size(), 2u);
    // The one answer belongs to the first request. The fourth has its sheet still open, and the
    // two in between were dropped without a call to their callbacks.
    ASSERT_EQ(answers.size(), 1u) << "a dropped request is never answered";
}

TEST_F(QNScanLocationPanelsTests, ExportsProposeTheirNamesAndEveryOtherNameGetsTheOneSuffix) {
    std::vector<std::optional<FileUrl>> saved;
    // The save callbacks stay held and are not run, so saved remains empty; the launches matter
    // here only for the names and suffixes they propose.
    panels.launchExportSelectedDuplicatesPanel([&](std::optional<FileUrl> url) { saved.push_back(std::move(url)); });
    panels.launchExportEquivalencesJSONPanel([&](std::optional<FileUrl> url) { saved.push_back(std::move(url)); });
    EXPECT_EQ(held.proposed, (std::vector<std::string>{"duplicates selected by quorin.txt / txt", "equivalences.json / json"}));

    struct Case {
        const char* chosen;
        const char* suffix;
        const char* expected;
    };
    // The suffix is left off only when the name already ends in exactly that one, letter case
    // included: groups.JSON becomes groups.JSON.json. Any other ending counts as part of the name,
    // so list.csv becomes list.csv.txt. The lone byte \xe9 is not valid UTF-8 and has to come
    // through unchanged, which a detour through a Unicode string could break.
    const Case cases[] = {
        {"/tmp/list", "txt", "/tmp/list.txt"},
        {"/tmp/list.txt", "txt", "/tmp/list.txt"},
        {"/tmp/list.csv", "txt", "/tmp/list.csv.txt"},
        {"/tmp/groups.json", "json", "/tmp/groups.json"},
        {"/tmp/groups.JSON", "json", "/tmp/groups.JSON.json"},
        {"/tmp/groups.txt", "json", "/tmp/groups.txt.json"},
        {"/tmp/caf\xe9", "json", "/tmp/caf\xe9.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Compares the path's native bytes, so the name that is not UTF-8 is checked without any
        // conversion.
        EXPECT_EQ(Panels::withSuffix(c.chosen, c.suffix).native(), std::string(c.expected));
    }
}

TEST(RefusedFoldersProxyModelTests, ARefusedFolderIsShownDisabled) {
    // A plain item model is enough here, as long as each row carries its path under the role
    // QFileSystemModel uses for it.
    QStandardItemModel entries;
    for (const char* path : {"/srv/photos", "/srv/refused", "/srv/locked"}) {
        auto* item = new QStandardItem(QString::fromUtf8(path));
        item->setData(QString::fromUtf8(path), QFileSystemModel::FilePathRole);
        entries.appendRow(item);
    }
    // Records each path the predicate is asked about, in order, to show that the proxy passes on
    // the right row's path and not merely the right verdict.
    std::vector<std::filesystem::path> asked;
    RefusedFoldersProxyModel proxy([&](const std::filesystem::path& path) {
        asked.push_back(path);
        return path != "/srv/refused";
    });
    proxy.setSourceModel(&entries);
    std::vector<bool> enabled;
    for (int row = 0; row < proxy.rowCount(); ++row) enabled.push_back(proxy.flags(proxy.index(row, 0)).testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    // Disabling alone is not the whole rule: the refused row must not be selectable either. This
    // further flags() call can add to asked, so the check below looks at the first three entries
    // and sets only a lower bound on the count.
    EXPECT_FALSE(proxy.flags(proxy.index(1, 0)).testFlag(Qt::ItemIsSelectable));
    // Each entry is asked about by its own path.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(std::vector<std::filesystem::path>(asked.begin(), asked.begin() + 3),
              (std::vector<std::filesystem::path>{"/srv/photos", "/srv/refused", "/srv/locked"}));
}

TEST(RefusedFoldersProxyModelTests, TheChooserIsQtsOwnWindowModalFolderDialogTakingSeveralFolders) {
    QWidget window;
    // The dialog is a child of window, so it is still destroyed if the assertion below ends the
    // test before the delete.
    QFileDialog* dialog = QNScanLocationPanels::makeFolderChooser(&window, [](const std::filesystem::path&) { return true; });
    // The proxy model and the list view checked below exist only in Qt's own dialog; a native one
    // would show the refused folders like all others.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_NE(dynamic_cast<RefusedFoldersProxyModel*>(dialog->proxyModel()), nullptr);
    // "listView" is the object name Qt gives the view inside its dialog. Directory mode alone
    // allows one folder, so picking several depends on this view's selection mode.
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    delete dialog;
}

// The dialog asks about the name it was given; a file that only the added suffix names is never
// replaced without a question of its own.
TEST(QNScanLocationSavePanelTests, AFileOnlyTheSuffixNamesIsReplacedOnlyWhenTheUserSaysSo) {
    quorin::testing::TempDir folder;
    // The name that choosing list.csv leads to once the txt suffix is added.
    const auto existing = folder.path() / "list.csv.txt";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the first dialog opens.
    std::ofstream(existing) << "the user's own";
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "cancel");
        // A new window for each round, so that findChild cannot come upon the dialog or the
        // message box of the round before.
        QWidget window;
        std::vector<std::optional<FileUrl>> answers;
        QNScanLocationPanels::standardPanels().saveFile(&window, QStringLiteral("list"), QStringLiteral("txt"),
                                                        [&](std::optional<FileUrl> url) { answers.push_back(std::move(url)); });
        auto* dialog = window.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        // Qt adds the default suffix only to names that have none. For list.csv it adds nothing
        // and would ask about that name, which does not exist, so the existing list.csv.txt needs
        // the separate question.
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
        dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(folder.path().native())));
        dialog->selectFile(QStringLiteral("list.csv"));
        // QFileDialog makes accept() protected. Called through QDialog, where it is public, the
        // virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // the Save button
        EXPECT_TRUE(answers.empty()) << "no answer before the question is answered";
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        // Ends the question as a click on that button would. The box is open while the test goes
        // on, so the question must not block in accept().
        box->done(replace ? QMessageBox::Yes : QMessageBox::Cancel);
        ASSERT_EQ(answers.size(), 1u);
        // Both replies lead to exactly one answer: the full path for Yes, and nothing for Cancel,
        // so a caller is not left waiting.
        EXPECT_EQ(answers[0].has_value(), replace);
        if (replace) EXPECT_EQ(answers[0]->path(), existing);
    }
    // Read after both rounds, so the text has also outlived the Yes; the panel only hands back a
    // path.
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own") << "answering replaces nothing itself";
}

}  // namespace
}  // namespace quorin
