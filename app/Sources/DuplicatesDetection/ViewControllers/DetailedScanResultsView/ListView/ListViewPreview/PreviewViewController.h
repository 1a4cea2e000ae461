#pragma once
// The preview pane of the results list: turns the selected entries into one preview view of the
// class their kind calls for, embeds it, and hands it the entry's location held with access (a
// SafePreviewItem; the entry itself when access cannot begin).
//
// Setting the very same model keeps the view; any other model (an equal one too) makes a new one.
// While the pane's window is hidden or minimised the view is given no item, and the item is set
// again when the window shows. The group pane (EquivalencePreviewViewController) adds the group's
// title, the stacked bands behind the preview, a slot for the group's differences and the
// selection-state container. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"
#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViews.h"

class QLabel;

namespace quorin {
class DuplicateViewModel;
class EquivalenceViewModel;
}  // namespace quorin

namespace quorin::app {

class EquivalenceSelectionStateViewController;
struct DuplicatePaneActions;
class SelectionStateGroup;
class DetailedScanResultsAnalyticsSender;

// One selected entry as the pane sees it: a copy, or a group through its original.
struct PreviewEntry final : PreviewItem {
    std::optional<FileUrl> itemURL;  // none when the copy cannot be previewed
    std::optional<FileUrl> url;
    bool isFolder = false;
    std::optional<QString> name;
    // The group whose selection state the group pane shows; none for a copy.
    std::shared_ptr<SelectionStateGroup> selectionGroup;
    // For a copy's pane.
    bool cleaned = false;
    bool allowsSelectAllWithinFolder = false;
    bool urlsAccessible = true;
    std::optional<PathComponents> pathComponents;
    SpecificationsPtr specifications;
    std::shared_ptr<const DuplicatePaneActions> actions;
    std::optional<FileUrl> previewItemURL() const override { return itemURL; }
};
using PreviewEntryPtr = std::shared_ptr<const PreviewEntry>;
using PreviewModel = std::shared_ptr<const std::vector<PreviewEntryPtr>>;

PreviewEntryPtr previewEntryOf(DuplicateViewModel& duplicate);
// The entry of the group's original; a group without one previews as a copy without a location.
PreviewEntryPtr previewEntryOf(const std::shared_ptr<EquivalenceViewModel>& group);

enum class PreviewViewKind { none, multipleSelection, fileType, folder, file };
PreviewViewKind previewViewKindForEntry(const PreviewEntry& entry);
PreviewViewKind previewViewKindForModel(const PreviewModel& model);
std::unique_ptr<GenericPreviewView> makePreviewView(PreviewViewKind kind);

// A pane's title: the name of its one entry, else "groups.key" with the number of entries.
QString paneTitle(const PreviewModel& model);
// The pane's title field: thin, 28 points, centred, plain text.
QLabel* makePaneTitleField(QWidget* parent, const QString& objectName);

class PreviewViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreviewViewController(QWidget* parent = nullptr);
    ~PreviewViewController() override;

    const PreviewModel& model() const { return model_; }
    virtual void setModel(PreviewModel model);
    GenericPreviewView* previewView() const { return previewView_.get(); }
    const std::shared_ptr<const SafePreviewItem>& safePreviewItem() const { return safePreviewItem_; }
    QWidget& previewContainerView() const { return *container_; }

    virtual void refreshPreviewItem();
    // Where the preview panel zooms from, in screen coordinates; empty without a window.
    QRect sourceFrameOnScreenForPreviewPanel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The layout of a subclass places the container; the base shows it alone.
    void setPreviewContainer(QWidget* container);

private:
    void storeSafePreviewItem();
    void watchWindow();
    bool windowShowsPane() const;

    PreviewModel model_;
    QWidget* container_;
    std::unique_ptr<GenericPreviewView> previewView_;
    std::shared_ptr<const SafePreviewItem> safePreviewItem_;
    QPointer<QWidget> watchedWindow_;
};

// The pane shown when nothing previewable is selected: the several-items placeholder picture. Its
// model stays none, so it never makes a preview view.
class EmptyPreviewViewController final : public PreviewViewController {
    Q_OBJECT
public:
    explicit EmptyPreviewViewController(QWidget* parent = nullptr);
    void setModel(PreviewModel) override {}
    FittedImageView& placeholderImageView() const { return *placeholder_; }

private:
    FittedImageView* placeholder_;
};

// Two translucent bands along the top edge, the look of a stack behind a group's preview.
class EquivalencePreviewStackView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOuterInset = 27;
    static constexpr int kInnerInset = 35;
    static constexpr double kBandAlpha = 0.06;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A file name without its last extension; a name without one (".bashrc") stays as it is.
QString fileNameWithoutExtension(const QString& name);

class EquivalencePreviewViewController final : public PreviewViewController {
    Q_OBJECT
public:
    explicit EquivalencePreviewViewController(std::shared_ptr<DetailedScanResultsAnalyticsSender> analyticsSender = nullptr,
                                              QWidget* parent = nullptr);
    void setModel(PreviewModel model) override;
    EquivalenceSelectionStateViewController& selectionStateViewController() const { return *selectionState_; }

    QString titleString() const;
    bool frameAppearsHidden() const { return model() && model()->size() > 1; }
    QLabel& equivalenceNameTextField() const { return *title_; }
    // Where the group's differences go (they are another view's); empty until one is placed.
    QWidget& differencesInfoContainerView() const { return *differencesSlot_; }
    QWidget& selectionStateContainerView() const { return *selectionSlot_; }
    EquivalencePreviewStackView& stackView() const { return *stack_; }

private:
    QLabel* title_;
    EquivalencePreviewStackView* stack_;
    QWidget* differencesSlot_;
    QWidget* selectionSlot_;
    EquivalenceSelectionStateViewController* selectionState_;
    bool bound_ = false;

    // The selection state follows the groups only while the pane shows.
    void bindSelectionState();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace quorin::app
