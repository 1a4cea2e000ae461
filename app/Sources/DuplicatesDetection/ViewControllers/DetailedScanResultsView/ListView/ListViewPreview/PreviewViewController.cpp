/*
 * Builds preview entries from view models and runs the panes that show them. An entry is a
 * snapshot of a copy, with actions that reach back to the live view model. A new model discards
 * the old preview view, picks a kind from the entries, makes that view, puts it in the container
 * and only then hands it an item, since a view may refuse an item while it stands outside a shown
 * window. The pane filters its window's events to hand over or withdraw the item, and the group
 * pane connects its selection state only between show and hide.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/DuplicatePreviewViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/EquivalenceSelectionStateViewController.h"

namespace quorin::app {

// The values are read once, so the entry keeps what the view model said at this moment; only the
// actions ask it again. The view model must be owned by a shared_ptr, because shared_from_this
// throws for one that is not.
PreviewEntryPtr previewEntryOf(DuplicateViewModel& duplicate) {
    auto entry = std::make_shared<PreviewEntry>();
    entry->itemURL = duplicate.previewItemURL();
    entry->url = duplicate.url();
    entry->isFolder = dynamic_cast<const QNDirectoryNode*>(duplicate.node().get()) != nullptr;
    entry->name = duplicate.name();
    entry->cleaned = duplicate.cleaningNote() != nullptr;
    entry->allowsSelectAllWithinFolder = duplicate.allowsSelectAllWithinFolder();
    entry->urlsAccessible = duplicate.duplicateUrlsAccessible();
    entry->pathComponents = duplicate.customizedPathComponents();
    if (!entry->pathComponents) entry->pathComponents = duplicate.shorthandPathComponents();
    entry->specifications = duplicate.specifications();
    // The pane may outlive the view model's place in the results: every action checks it is there.
    const std::weak_ptr<DuplicateViewModel> weak = std::static_pointer_cast<DuplicateViewModel>(duplicate.shared_from_this());
    auto actions = std::make_shared<DuplicatePaneActions>();
    // A copy that is gone reads as not selected, and the two actions below then do nothing.
    actions->selected = [weak] {
        const auto copy = weak.lock();
        return copy && copy->selected();
    };
    actions->setSelected = [weak](bool selected) {
        if (const auto copy = weak.lock()) copy->setSelected(selected);
    };
    actions->withinFolder = [weak](bool select, const FileUrl& folder) {
        const auto copy = weak.lock();
        if (!copy) return;
        if (select)
            copy->router().selectAllDuplicatesWithinURL(folder);
        else
            copy->router().deselectAllDuplicatesWithinURL(folder);
    };
    entry->actions = std::move(actions);
    return entry;
}

PreviewEntryPtr previewEntryOf(const std::shared_ptr<EquivalenceViewModel>& group) {
    if (!group) return nullptr;
    const auto original = group->originalDuplicate();
    // Dropping the const is sound: the entry was made non-const a moment ago and nobody else holds
    // it yet. Without an original the entry has no itemURL, so previewViewKindForEntry answers
    // fileType for it.
    auto entry = original ? std::const_pointer_cast<PreviewEntry>(previewEntryOf(*original)) : std::make_shared<PreviewEntry>();
    entry->name = group->name();
    entry->selectionGroup = selectionStateGroupOf(group);
    return entry;
}

// The missing location is tested before the folder flag, so a folder that cannot be previewed gets
// the type view too.
PreviewViewKind previewViewKindForEntry(const PreviewEntry& entry) {
    if (!entry.itemURL) return PreviewViewKind::fileType;
    return entry.isFolder ? PreviewViewKind::folder : PreviewViewKind::file;
}

// The count decides first: two entries give multipleSelection even if one of them is null, while a
// lone null entry gives none.
PreviewViewKind previewViewKindForModel(const PreviewModel& model) {
    if (!model || model->empty()) return PreviewViewKind::none;
    if (model->size() > 1) return PreviewViewKind::multipleSelection;
    return model->front() ? previewViewKindForEntry(*model->front()) : PreviewViewKind::none;
}

std::unique_ptr<GenericPreviewView> makePreviewView(PreviewViewKind kind) {
    switch (kind) {
        case PreviewViewKind::none: return nullptr;
        case PreviewViewKind::multipleSelection: return std::make_unique<MultipleSelectionPreviewView>();
        case PreviewViewKind::fileType: return std::make_unique<FileTypePreviewView>();
        case PreviewViewKind::folder: return std::make_unique<FolderPreviewView>();
        case PreviewViewKind::file: return std::make_unique<FilePreviewView>();
    }
    return nullptr;
}

namespace {
// Null for no model, an empty one, several entries or a lone null entry, so callers need to test
// only the pointer.
PreviewEntryPtr singleEntry(const PreviewModel& model) { return model && model->size() == 1 ? model->front() : nullptr; }

}  // namespace

// A lone entry without a name falls through and is titled with the count 1; a null model counts as
// 0.
QString paneTitle(const PreviewModel& model) {
    if (model && model->size() == 1 && model->front() && model->front()->name) return *model->front()->name;
    const std::size_t count = model ? model->size() : 0;
    return QString::fromStdString(QuorinModule::instance().localizedFormat("groups.key", {std::to_string(count)}));
}

QLabel* makePaneTitleField(QWidget* parent, const QString& objectName) {
    auto* field = new QLabel(parent);
    field->setObjectName(objectName);
    // Titles are file and group names, so a name that happens to contain tags must not be rendered
    // as rich text.
    field->setTextFormat(Qt::PlainText);
    field->setAlignment(Qt::AlignHCenter);
    QFont font = field->font();
    font.setPointSizeF(28);
    font.setWeight(QFont::Thin);
    field->setFont(font);
    return field;
}

// The preview view goes into the container's layout, not into the pane's own, so
// setPreviewContainer can move the container without touching the view.
PreviewViewController::PreviewViewController(QWidget* parent) : QWidget(parent), container_(new QWidget(this)) {
    container_->setObjectName(QStringLiteral("previewContainerView"));
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(container_);
}

// The preview view is owned by the unique_ptr and is also a child widget of the container. It has
// to go before the QWidget destructor deletes the children, or it would be deleted twice. The
// watched window is a QPointer, so one that died earlier reads as null.
PreviewViewController::~PreviewViewController() {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    previewView_.reset();
}

// The host must already have a layout, as it is used unchecked. From here on Qt deletes the
// container together with the host.
void PreviewViewController::setPreviewContainer(QWidget* host) {
    layout()->removeWidget(container_);
    container_->setParent(host);
    host->layout()->addWidget(container_);
}

void PreviewViewController::setModel(PreviewModel model) {
    if (model == model_) return;
    model_ = std::move(model);
    // The old view goes before the new one is made, so the FileContentView of a file view is back
    // in the idle pool and the next file view can take it.
    previewView_.reset();
    auto view = makePreviewView(previewViewKindForModel(model_));
    if (!view) return;  // the last safe item stays until a model makes a view
    previewView_ = std::move(view);
    // Embedding comes before storeSafePreviewItem: FilePreviewView turns down an item while it is
    // its own window or its window is not shown, and would stay blank if the item came first.
    container_->layout()->addWidget(previewView_.get());
    // A view that chose to start hidden (the similars tip is up) stays hidden.
    if (!previewView_->testAttribute(Qt::WA_WState_ExplicitShowHide)) previewView_->show();
    storeSafePreviewItem();
}

// Runs once per model that made a view. With several entries there is no single location, so the
// safe item becomes null and so does the item handed on.
void PreviewViewController::storeSafePreviewItem() {
    const auto entry = singleEntry(model_);
    const auto url = entry ? entry->previewItemURL() : std::nullopt;
    safePreviewItem_ = url ? SafePreviewItem::make(*url) : nullptr;
    refreshPreviewItem();
}

bool PreviewViewController::windowShowsPane() const {
    const QWidget* top = window();
    return top && top->isVisible() && !top->isMinimized() && isVisible();
}

void PreviewViewController::refreshPreviewItem() {
    watchWindow();
    if (!previewView_) return;
    // Stays null while the window or the pane is not showing. The effect depends on the view:
    // FilePreviewView clears its content, FolderPreviewView keeps its rows.
    PreviewItemPtr item;
    if (windowShowsPane()) {
        if (safePreviewItem_)
            item = safePreviewItem_;
        else
            item = singleEntry(model_);
    }
    previewView_->setPreviewItem(std::move(item));
    // Comes after setPreviewItem because a view refreshes the item it holds at that time.
    previewView_->refreshPreviewItem();
}

QRect PreviewViewController::sourceFrameOnScreenForPreviewPanel() const {
    if (!window() || !window()->isVisible() || !container_->isVisible()) return {};
    return QRect(container_->mapToGlobal(QPoint(0, 0)), container_->size());
}

// The pane can be moved to another window, so each refresh compares the current top-level widget
// with the watched one and moves the filter over. A pane that is its own window gets no filter on
// itself; its showEvent does the refresh.
void PreviewViewController::watchWindow() {
    QWidget* top = window();
    if (top == watchedWindow_.data()) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    if (top && top != this) top->installEventFilter(this);
}

void PreviewViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshPreviewItem();
}

void PreviewViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // This is the view's refresh, not the pane's, so the view keeps its item here.
    if (previewView_) previewView_->refreshPreviewItem();
}

bool PreviewViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_.data()) {
        const auto type = event->type();
        // A minimised or hidden window previews nothing; restoring it previews again.
        if (type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide) refreshPreviewItem();
    }
    // The window's events are only observed; the base returns false, so the window still handles
    // them.
    return QWidget::eventFilter(watched, event);
}

EmptyPreviewViewController::EmptyPreviewViewController(QWidget* parent)
    : PreviewViewController(parent), placeholder_(makeSelectionPlaceholderView(&previewContainerView())) {
    setObjectName(QStringLiteral("EmptyPreviewViewController"));
    previewContainerView().layout()->addWidget(placeholder_);
    placeholder_->setAccessibleName(tr("Nothing to preview"));
}

// --- group pane

void EquivalencePreviewStackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An alpha of 0.06 becomes 15 of 255. The bands overlap in the top 4 pixels, which come out
    // darker. At a width of 300 the outer band is 246 wide and the inner one 230; a pane of 54 or
    // less draws neither.
    const QColor band(0, 0, 0, qRound(kBandAlpha * 255));
    // Qt's y grows downwards: the bands hang from the top edge.
    const QRectF outer(kOuterInset, 0, width() - 2.0 * kOuterInset, 4);
    const QRectF inner(kInnerInset, 0, width() - 2.0 * kInnerInset, 8);
    if (outer.width() > 0) painter.fillRect(outer, band);
    if (inner.width() > 0) painter.fillRect(inner, band);
}

// "a.tar.gz" gives "a.tar". A slash after the last dot means the dot belongs to a folder, so
// "dir.d/file" is returned whole.
QString fileNameWithoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.indexOf(QLatin1Char('/'), dot) >= 0) return name;
    return name.left(dot);
}

EquivalencePreviewViewController::EquivalencePreviewViewController(std::shared_ptr<DetailedScanResultsAnalyticsSender> analyticsSender,
                                                                   QWidget* parent)
    : PreviewViewController(parent),
      title_(makePaneTitleField(this, QStringLiteral("equivalenceNameTextField"))),
      stack_(new EquivalencePreviewStackView(this)),
      differencesSlot_(new QWidget(this)),
      selectionSlot_(new QWidget(this)),
      selectionState_(new EquivalenceSelectionStateViewController(std::move(analyticsSender), false)) {
    differencesSlot_->setObjectName(QStringLiteral("differencesInfoContainerView"));
    selectionSlot_->setObjectName(QStringLiteral("selectionStateContainerView"));
    for (QWidget* slot : {differencesSlot_, selectionSlot_}) {
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* stackLayout = new QVBoxLayout(stack_);
    // The 8 pixels on top keep the container below the inner band, which is 8 high.
    stackLayout->setContentsMargins(0, 8, 0, 0);
    selectionSlot_->layout()->addWidget(selectionState_);
    // Needs the stack's layout made above, and takes the container out of the pane's own layout
    // before the column is filled.
    setPreviewContainer(stack_);

    // The cast holds because the base constructor installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(title_);
    column->addWidget(stack_, 1);
    column->addWidget(differencesSlot_);
    column->addWidget(selectionSlot_);
    title_->setText(titleString());
}

QString EquivalencePreviewViewController::titleString() const { return paneTitle(model()); }

void EquivalencePreviewViewController::setModel(PreviewModel model) {
    // The base goes first: the title and the binding below both read model().
    PreviewViewController::setModel(std::move(model));
    title_->setText(titleString());
    if (bound_) bindSelectionState();
}

// While unbound the list stays empty, and passing it on still matters: it makes the selection
// state let go of the groups it represented.
void EquivalencePreviewViewController::bindSelectionState() {
    std::vector<SelectionStateGroupPtr> groups;
    if (bound_ && model())
        for (const auto& entry : *model())
            if (entry && entry->selectionGroup) groups.push_back(entry->selectionGroup);
    selectionState_->setRepresentedGroups(std::move(groups));
}

void EquivalencePreviewViewController::showEvent(QShowEvent* event) {
    PreviewViewController::showEvent(event);
    bound_ = true;
    bindSelectionState();
}

void EquivalencePreviewViewController::hideEvent(QHideEvent* event) {
    PreviewViewController::hideEvent(event);
    // Cleared before the call, so that bindSelectionState passes the empty list.
    bound_ = false;
    bindSelectionState();
}

void EquivalencePreviewViewController::enterEvent(QEnterEvent* event) {
    PreviewViewController::enterEvent(event);
    selectionState_->setSelectionHighlighted(true);
}

void EquivalencePreviewViewController::leaveEvent(QEvent* event) {
    PreviewViewController::leaveEvent(event);
    selectionState_->setSelectionHighlighted(false);
}

}  // namespace quorin::app
