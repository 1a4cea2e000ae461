/*
 * Fills the pane from the first entry of the model and turns the user's clicks into calls on that
 * entry's callbacks. setModel() puts the entry's values into the widgets, and later actions fetch
 * the entry again through firstItem(), which is null when there is nothing to show. A context menu
 * request on the path is caught by eventFilter() and handed to menuNeedsUpdate(), which remembers
 * the clicked cell for withinFolder(). Both of these ask withinFolderTarget(), so the folder named
 * in the menu and the one acted on follow the same rule.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/DuplicatePreviewViewController.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "SpecificTools/UI/Specifications/SpecificationsRowBuilders.h"
#include "SpecificTools/UI/Specifications/SpecificationsView.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/Application/ApplicationServicesLocator.h"
#include "app/Sources/Application/Providers/QNServicesLocating.h"
#include "app/Sources/Application/Providers/QuorinModule.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/PathControl.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/SpecificationRowBuilders.h"
#include "base/Sources/TZAssertions.h"
#include "platform/kv/qt/PropertyAdapter.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"

namespace quorin::app {

namespace {

// Compares only the two paths; a missing second URL matches nothing.
bool sameLocation(const FileUrl& a, const std::optional<FileUrl>& b) { return b && a.path() == b->path(); }

// A cell with an empty path has no location, and callers then look elsewhere.
std::optional<FileUrl> cellURL(const PathComponentCell& cell) {
    if (cell.path.empty()) return std::nullopt;
    return FileUrl(cell.path, cell.isDirectory);
}

// The nearest cell before the right-clicked one that has a location.
std::optional<FileUrl> urlPriorTo(const PathComponentCell& clicked, const PathComponentCells& cells) {
    const auto found = std::find(cells.begin(), cells.end(), clicked);
    if (found == cells.end() || found == cells.begin()) return std::nullopt;
    // A reverse iterator made from the clicked position refers to the cell just before it, so the
    // walk starts at the left neighbour and leaves the clicked cell out.
    for (auto it = std::make_reverse_iterator(found); it != cells.rend(); ++it)
        if (auto url = cellURL(*it)) return url;
    return std::nullopt;
}

QString nameOf(const FileUrl& url) { return displayedName(url.lastPathComponent()); }

QString withinFolderTitle(bool select, const QString& name) {
    return QString::fromStdString(QuorinModule::instance().localizedFormat(
        select ? "Select All Copies Within \"%@\"" : "Deselect All Copies Within \"%@\"", {name.toStdString()}));
}

std::shared_ptr<const SpecificationsRowBuilders> browserRowBuilders() {
    auto builders = std::make_shared<SpecificationsRowBuilders>();
    registerSpecificationRowBuilders(*builders, {nullptr, &applicationNamedImages(), nullptr});
    return builders;
}

}  // namespace

// With the cells Data, Photos and a.jpg, a click on Photos targets Photos, and a click on a.jpg,
// the copy itself, also targets Photos. An empty result means that the menu has no folder to
// offer.
WithinFolderTarget withinFolderTarget(const PreviewEntry& copy, const std::optional<PathComponentCell>& rightClicked,
                                      const PathComponentCells& cells) {
    WithinFolderTarget target;
    if (!copy.allowsSelectAllWithinFolder) return target;
    // A cell without a location is treated like no cell: the copy's own URL takes its place.
    std::optional<FileUrl> url = rightClicked ? cellURL(*rightClicked) : std::nullopt;
    if (!url) url = copy.url;
    if (!url) return target;
    if (sameLocation(*url, copy.itemURL)) {
        // The file itself: the folder that holds it.
        const auto prior = rightClicked ? urlPriorTo(*rightClicked, cells) : std::nullopt;
        // The cell before the file comes first, as the path may be shown with customized
        // components. The parent taken from the URL serves when no cell was clicked or no earlier
        // one has a location.
        if (prior) {
            target.url = prior;
            target.name = nameOf(*prior);
        } else {
            const FileUrl parent = url->deletingLastPathComponent();
            target.url = parent;
            // With fewer than two components the parent stays unnamed, and menuNeedsUpdate() then
            // hides both items.
            if (url->pathComponents().size() >= 2) target.name = nameOf(parent);
        }
    } else {
        target.url = url;
        target.name = nameOf(*url);
    }
    return target;
}

// Members are initialised in the order of their declaration, so pathMenu_ must stay declared
// before the two actions that it creates and owns.
DuplicatePreviewViewController::DuplicatePreviewViewController(std::shared_ptr<const SpecificationsRowBuilders> builders, QWidget* parent)
    : PreviewViewController(parent),
      name_(makePaneTitleField(this, QStringLiteral("duplicateNameTextField"))),
      specifications_(new SpecificationsView(builders ? std::move(builders) : browserRowBuilders(), this)),
      missing_(new QLabel(tr("This file cannot be previewed."), this)),
      selection_(new QCheckBox(tr("Selected for removal"), this)),
      path_(new PathControl(this)),
      open_(new QPushButton(tr("Open"), this)),
      selectWithin_(pathMenu_.addAction(QString())),
      deselectWithin_(pathMenu_.addAction(QString())) {
    specifications_->setObjectName(QStringLiteral("specificationsView"));
    missing_->setObjectName(QStringLiteral("duplicateMissingView"));
    selection_->setObjectName(QStringLiteral("selectionControl"));
    path_->setObjectName(QStringLiteral("pathControl"));
    path_->setAccessibleName(tr("Location"));
    open_->setObjectName(QStringLiteral("openDuplicate"));
    pathMenu_.setObjectName(QStringLiteral("pathMenu"));
    path_->installEventFilter(this);

    // The cast relies on the base constructor having installed a QVBoxLayout. The name and the
    // path go in above what the base has put there, the rest below it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(12, 12, 12, 12);
    column->insertWidget(0, name_);
    column->insertWidget(1, path_);
    column->addWidget(specifications_);
    column->addWidget(missing_);
    auto* row = new QHBoxLayout;
    row->addWidget(selection_);
    row->addStretch(1);
    row->addWidget(open_);
    column->addLayout(row);

    // The clicked signal comes from the user's clicks and not from setChecked(), so setModel() can
    // set the box without writing the value back to the entry.
    connect(selection_, &QCheckBox::clicked, this, [this](bool checked) {
        const auto* copy = firstItem();
        if (copy && copy->actions && copy->actions->setSelected) copy->actions->setSelected(checked);
    });
    connect(open_, &QPushButton::clicked, this, &DuplicatePreviewViewController::openDuplicate);
    connect(selectWithin_, &QAction::triggered, this, [this] { withinFolder(true); });
    connect(deselectWithin_, &QAction::triggered, this, [this] { withinFolder(false); });
    if (auto locator = installedApplicationServicesLocator()) bindDeveloperMode(locator, kDeveloperModePreferenceKeyPath);
}

DuplicatePreviewViewController::~DuplicatePreviewViewController() = default;

void DuplicatePreviewViewController::bindDeveloperMode(const std::shared_ptr<kv::Object>& source, std::string_view keyPath) {
    // The old binding goes first, so that two sources never drive the same property. The pointer
    // is cleared because the return for a missing source would otherwise leave it dangling.
    if (developerMode_) {
        delete developerMode_;
        developerMode_ = nullptr;
    }
    if (!source) {
        // Switched off explicitly, as the previous binding may have left it on.
        specifications_->setIsDeveloperMode(false);
        return;
    }
    kv::qt::PropertyAdapterOptions options;
    // A path that reads as none (no preferences yet) shows the ordinary lines only.
    options.nullPlaceholder = false;
    auto bound = kv::qt::PropertyAdapter::bind(*specifications_, "isDeveloperMode", source, keyPath, std::move(options));
    // The view's property exists and a source is given: a failure is a broken build, as with every
    // strict binding of the application.
    if (!bound.ok())
        TZFailAssertion({__PRETTY_FUNCTION__, __FILE__, __LINE__, "Unable to bind developer mode: " + bound.error().description()});
    developerMode_ = *bound;
}

// The pointer is borrowed from the model and must not be kept across setModel().
const PreviewEntry* DuplicatePreviewViewController::firstItem() const {
    return model() && !model()->empty() ? model()->front().get() : nullptr;
}

// The notice is hidden only for an entry with accessible URLs and an item URL, so it also shows
// when there is no entry.
bool DuplicatePreviewViewController::isMissingViewHiddenForDuplicate(const PreviewEntry* copy) {
    return copy && copy->urlsAccessible && copy->itemURL;
}

QString DuplicatePreviewViewController::titleString() const { return paneTitle(model()); }

void DuplicatePreviewViewController::setModel(PreviewModel model) {
    // The base must store the model first, since firstItem() and titleString() read it back
    // through model().
    PreviewViewController::setModel(std::move(model));
    const PreviewEntry* copy = firstItem();
    // Without a callback that tells the current state, the checkbox could show nothing true, so it
    // is hidden.
    const bool selectable = copy && copy->actions && copy->actions->selected;
    selection_->setVisible(selectable);
    if (selectable) selection_->setChecked(copy->actions->selected());
    path_->setCustomizedPathComponents(copy ? copy->pathComponents : std::nullopt);
    path_->rebuildPathControlCells();
    path_->applyPathControlCells();
    specifications_->setSpecifications(copy ? copy->specifications : nullptr);
    name_->setText(titleString());
    missing_->setHidden(isMissingViewHiddenForDuplicate(copy));
    open_->setEnabled(copy && copy->itemURL);
}

void DuplicatePreviewViewController::refreshPreviewItem() {
    PreviewViewController::refreshPreviewItem();
    // Whether the files are accessible can change while the entry stays the same, so the notice is
    // evaluated again here.
    missing_->setHidden(isMissingViewHiddenForDuplicate(firstItem()));
}

void DuplicatePreviewViewController::menuNeedsUpdate(const std::optional<PathComponentCell>& cell) {
    // The triggered signals carry no cell, so withinFolder() reads it from here.
    rightClicked_ = cell;
    const PreviewEntry* copy = firstItem();
    // No entry counts as cleaned. The loop sets both states on each pass, so items hidden for one
    // copy come back for the next.
    const bool cleaned = !copy || copy->cleaned;
    for (QAction* action : pathMenu_.actions()) {
        action->setVisible(!cleaned);
        action->setEnabled(!cleaned);
    }
    if (cleaned) return;
    const WithinFolderTarget target = withinFolderTarget(*copy, cell, path_->pathComponentCells());
    for (const auto& [action, select] : {std::pair{selectWithin_, true}, std::pair{deselectWithin_, false}}) {
        // Both parts are needed: the URL to act on and the name for the item's text.
        action->setVisible(target.url && target.name);
        if (target.name) action->setText(withinFolderTitle(select, *target.name));
    }
}

void DuplicatePreviewViewController::withinFolder(bool select) {
    const PreviewEntry* copy = firstItem();
    // popup() doesn't wait for the menu to close, so the entry may have changed since the menu was
    // filled; the conditions are checked and the target worked out again.
    if (!copy || copy->cleaned || !copy->actions || !copy->actions->withinFolder) return;
    const auto target = withinFolderTarget(*copy, rightClicked_, path_->pathComponentCells());
    if (target.url) copy->actions->withinFolder(select, *target.url);
}

void DuplicatePreviewViewController::openDuplicate() {
    const PreviewEntry* copy = firstItem();
    if (copy && copy->itemURL) openSafely(*copy->itemURL);
}

bool DuplicatePreviewViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == path_ && event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        std::optional<PathComponentCell> cell;
        // A request from the keyboard has no meaningful position over a cell, so the cell stays
        // empty and the menu refers to the copy itself.
        if (request->reason() == QContextMenuEvent::Mouse)
            if (const auto index = path_->componentAt(request->pos())) cell = path_->pathComponentCells()[*index];
        path_->setRightClickedPathComponentCell(cell);
        menuNeedsUpdate(cell);
        pathMenu_.popup(request->globalPos());
        // Consumes the event, so the path control doesn't handle the same request as well.
        return true;
    }
    return PreviewViewController::eventFilter(watched, event);
}

}  // namespace quorin::app
