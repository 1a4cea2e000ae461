#pragma once
// QNScanLocationPanels: the window-modal panels the detection window shows for choosing scan
// locations and for the two exports.
//
// - Adding locations: Qt's own folder chooser (the desktop portal's cannot filter), several folders
//   at once; folders the router refuses are shown disabled (unreadable ones are let through: the
//   workflow reports them). The answer comes with the add-location source.
// - Suggestions: the suggestions sheet; accepting answers with the suggested-location source,
//   "choose another" opens the folder chooser and answers with the custom-location source,
//   cancelling answers nothing. While the sheet or the chooser it led to is up, another request is
//   dropped (isPresentingSheet); the sheet's own end never clears the flag while that chooser is up.
// - Exports: a save panel proposing "duplicates selected by quorin.txt" or "equivalences.json"; a
//   name without the one suffix gets it appended.
//
// The panels themselves are injectable, so the flows can be driven without a display. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontendDelegate.h"

class QFileDialog;
class QWidget;

namespace quorin {

// Shows the folder entries a predicate refuses as disabled (greyed, not selectable). It reads each
// entry's path from the file-system model's file-path role.
class RefusedFoldersProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Accepts = std::function<bool(const std::filesystem::path&)>;
    explicit RefusedFoldersProxyModel(Accepts accepts, QObject* parent = nullptr);
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Accepts accepts_;
};

class QNScanLocationPanels {
public:
    using ScanLocationsPanelCallback = PresentationFrontendDelegate::ScanLocationsPanelCallback;
    using SavePanelCallback = PresentationFrontendDelegate::SavePanelCallback;
    using FoldersAnswer = std::function<void(std::optional<std::vector<FileUrl>>)>;

    static constexpr const char* kSelectedDuplicatesFileName = "duplicates selected by quorin.txt";
    static constexpr const char* kSelectedDuplicatesSuffix = "txt";
    static constexpr const char* kEquivalencesFileName = "equivalences.json";
    static constexpr const char* kEquivalencesSuffix = "json";

    // What the suggestions sheet answers; exactly one of the three, once, then `ended` when the
    // sheet has gone.
    struct SuggestionsHandlers {
        std::function<void(std::vector<FileUrl>)> success;
        std::function<void()> chooseCustom;
        std::function<void()> cancel;
    };
    struct Panels {
        // The folder chooser over `window`, `accepts` deciding which entries are enabled.
        std::function<void(QWidget* window, RefusedFoldersProxyModel::Accepts accepts, FoldersAnswer answer)> chooseFolders;
        // A save panel over `window` proposing `name`.
        std::function<void(QWidget* window, QString name, QString suffix, SavePanelCallback answer)> saveFile;
        // The suggestions sheet over `window`; `ended` runs once it has closed.
        std::function<void(QWidget* window, SuggestionsHandlers handlers, std::function<void()> ended)> suggestions;
    };

    // `accepts`: whether the router takes a folder as a scan location, unreadable ones allowed.
    QNScanLocationPanels(QWidget* window, RefusedFoldersProxyModel::Accepts accepts, Panels panels);
    // Qt's folder chooser and save panel, and the suggestions sheet.
    static Panels standardPanels();

    void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback);
    void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback);
    void launchExportSelectedDuplicatesPanel(SavePanelCallback callback);
    void launchExportEquivalencesJSONPanel(SavePanelCallback callback);

    bool isPresentingSheet() const { return state_->presentingSheet; }

    // `chosen` with ".<suffix>" appended unless it already ends so.
    static std::filesystem::path withSuffix(std::filesystem::path chosen, const std::string& suffix);
    // The folder chooser Qt's dialog becomes; shown window-modal over `window`.
    static QFileDialog* makeFolderChooser(QWidget* window, RefusedFoldersProxyModel::Accepts accepts);

private:
    struct State {
        bool presentingSheet = false;
    };
    void chooseFolders(FoldersAnswer answer);

    QPointer<QWidget> window_;
    RefusedFoldersProxyModel::Accepts accepts_;
    Panels panels_;
    // Shared with the answers, which may come after this object has gone.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorin
