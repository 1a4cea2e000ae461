#pragma once
// The preview pane of one copy: its name, its path, its facts (the developer-only lines while the
// application's developer-mode preference is on), the notice that it cannot be previewed, its
// selection checkbox and the preview itself. The path's context menu selects or deselects every
// copy within a folder of the path: right-clicking a folder acts on it, right-clicking the file
// itself acts on the folder that holds it. The menu shows nothing for a copy already cleaned and
// no within-folder items for a copy of a similar group. Open goes through the safe open, so it
// never starts a program. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QMenu>

#include "SpecificTools/UI/PathControl/PathComponentCell.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViewController.h"

class QCheckBox;
class QPushButton;

namespace quorin {
class SpecificationsRowBuilders;
class SpecificationsView;
}  // namespace quorin
namespace quorin::kv {
class Object;
}
namespace quorin::kv::qt {
class PropertyAdapter;
}

namespace quorin::app {

class PathControl;

// What a copy's pane may do to it and its group.
struct DuplicatePaneActions {
    std::function<bool()> selected;
    std::function<void(bool)> setSelected;
    // Selects (true) or deselects every copy within the folder.
    std::function<void(bool, const FileUrl&)> withinFolder;
};

// The within-folder target of a right click on the path: the folder and the name it is shown by.
struct WithinFolderTarget {
    std::optional<FileUrl> url;
    std::optional<QString> name;
};
// `rightClicked` is the cell under the click (none: the copy itself), `cells` the path's cells.
WithinFolderTarget withinFolderTarget(const PreviewEntry& copy, const std::optional<PathComponentCell>& rightClicked,
                                      const PathComponentCells& cells);

class DuplicatePreviewViewController final : public PreviewViewController {
    Q_OBJECT
public:
    // Without builders the facts use the results browser's rows. The facts follow the developer
    // mode of the installed application services locator, when there is one.
    explicit DuplicatePreviewViewController(std::shared_ptr<const SpecificationsRowBuilders> builders = nullptr, QWidget* parent = nullptr);
    ~DuplicatePreviewViewController() override;
    void setModel(PreviewModel model) override;
    void refreshPreviewItem() override;

    QString titleString() const;
    // A put-back control bound to it stays hidden in this pane.
    static constexpr int validationOfPutBack() { return 0; }
    static bool isMissingViewHiddenForDuplicate(const PreviewEntry* copy);

    // Developer mode of the facts follows `keyPath` of `source` from now on (a source of none: off).
    void bindDeveloperMode(const std::shared_ptr<kv::Object>& source, std::string_view keyPath);

    QLabel& duplicateNameTextField() const { return *name_; }
    SpecificationsView& specificationsView() const { return *specifications_; }
    QWidget& duplicateMissingView() const { return *missing_; }
    QCheckBox& selectionControl() const { return *selection_; }
    PathControl& pathControl() const { return *path_; }
    QPushButton& openButton() const { return *open_; }
    QMenu& pathMenu() { return pathMenu_; }
    QAction& selectAllWithinFolderItem() const { return *selectWithin_; }
    QAction& deselectAllWithinFolderItem() const { return *deselectWithin_; }

    // Fills the path menu for a right click on `cell` (none: off the cells), as it shows.
    void menuNeedsUpdate(const std::optional<PathComponentCell>& cell);
    void openDuplicate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PreviewEntry* firstItem() const;
    void withinFolder(bool select);

    QLabel* name_;
    SpecificationsView* specifications_;
    kv::qt::PropertyAdapter* developerMode_ = nullptr;
    QWidget* missing_;
    QCheckBox* selection_;
    PathControl* path_;
    QPushButton* open_;
    QMenu pathMenu_;
    QAction* selectWithin_;
    QAction* deselectWithin_;
    std::optional<PathComponentCell> rightClicked_;
};

}  // namespace quorin::app
