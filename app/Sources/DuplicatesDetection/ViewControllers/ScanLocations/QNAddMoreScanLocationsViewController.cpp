/*
 * Shows the chosen scan locations as a list and lets the user add, drop or remove folders and
 * start the scan. These actions go to the current phase's router; nothing here edits the list
 * itself. While the view is on show the phase's locations are observed, and a change leads to
 * reloadData, which brings the model, row height, scan button and list height in line. The phase
 * is looked up again on each use, because it can be replaced. Appearing and leaving animate three
 * blocks, the list, the texts and the buttons, through their layers.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddMoreScanLocationsViewController.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "SpecificTools/UI/Controls/QNFonts.h"
#include "Tools/UI/AccessibilityIdentifier.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNTableViewHuggingView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationBlockMotion.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/ScanLocationCell.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/ScanLocations/QNAddScanLocationsViewController.h"
#include "platform/layers/Animator.h"

namespace quorin {

using Accessibility = DuplicatesDetectionWorkflowModule::Accessibility;

namespace {
// Null without a phase. Callers use the pointer at once and do not keep it, as the phase can be
// replaced.
const Accessibility::LocationSelectionPhase::SomeScreen* someScreenNodes(const std::shared_ptr<LocationsSelectionPhase>& phase) {
    return phase ? &phase->accessibility().someScreen() : nullptr;
}
}  // namespace

// The locations as rows: the name as text, the icon as image, the row parts' identifiers.
class QNAddMoreScanLocationsViewController::ListModel final : public QAbstractListModel {
public:
    explicit ListModel(QObject* parent) : QAbstractListModel(parent) {}

    // Locations and identifiers change inside one model reset, so the table never reads new rows
    // with old identifiers, and indexes from before it become invalid.
    void reset(std::vector<QNScanLocationViewModelPtr> locations, std::optional<Accessibility::LocationSelectionPhase::SomeScreen::LocationCell> cell) {
        beginResetModel();
        locations_ = std::move(locations);
        cell_ = std::move(cell);
        endResetModel();
    }
    // Null for a row out of range, including the -1 of an invalid index; data() and the remove
    // action rely on this instead of checking the row themselves.
    QNScanLocationViewModelPtr location(int row) const {
        return row >= 0 && row < static_cast<int>(locations_.size()) ? locations_[static_cast<std::size_t>(row)] : nullptr;
    }
    std::size_t count() const { return locations_.size(); }

    // A flat list: a valid parent is itself a row and has no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(locations_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        const auto location = this->location(index.row());
        if (!location) return {};
        switch (role) {
            case Qt::DisplayRole:
            // A location without a name gives empty text, and below one without an image gives a
            // null QImage, so the row still exists.
            case Qt::AccessibleTextRole: return QString::fromStdString(location->name().value_or(std::string()));
            case ScanLocationCell::imageRole: return QVariant::fromValue(location->image().value_or(QImage()));
            // Without a phase at the last reset there is no cell description, and the three
            // identifier roles answer an invalid QVariant.
            case ScanLocationCell::labelIdentifierRole: return cell_ ? QString::fromStdString(cell_->label()) : QVariant();
            case ScanLocationCell::imageViewIdentifierRole: return cell_ ? QString::fromStdString(cell_->imageView()) : QVariant();
            case ScanLocationCell::removeButtonIdentifierRole: return cell_ ? QString::fromStdString(cell_->removeButton()) : QVariant();
            default: return {};
        }
    }
    // Rows are enabled but neither selectable nor editable.
    Qt::ItemFlags flags(const QModelIndex& index) const override { return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags; }

private:
    std::vector<QNScanLocationViewModelPtr> locations_;
    std::optional<Accessibility::LocationSelectionPhase::SomeScreen::LocationCell> cell_;
};

// Passes drops on to the router. It holds its controller weakly, because it is shared with the
// drop view and can outlive the controller; owner, phase and router are checked on each call.
class QNAddMoreScanLocationsViewController::DropDelegate final : public QNDropAcceptorViewDelegate {
public:
    explicit DropDelegate(QNAddMoreScanLocationsViewController* owner) : owner_(owner) {}
    std::vector<FileUrl> acceptableDropURLs(QNDropAcceptorView&, std::vector<FileUrl> urls) override {
        auto phase = owner_ ? owner_->model() : nullptr;
        // An empty answer means that none of the dragged files is acceptable.
        if (!phase || !phase->router()) return {};
        return phase->router()->acceptableURLsFromScanLocationURLs(urls, false);
    }
    void didDropURLs(QNDropAcceptorView&, const std::vector<FileUrl>& urls) override {
        auto phase = owner_ ? owner_->model() : nullptr;
        // The new rows are not added here: they show up when the phase's changed list is observed.
        if (phase && phase->router()) phase->router()->addScanLocationURLs(urls, ScanLocationsSource(ScanLocationsSourceOutsideApplication::dragAndDrop));
    }

private:
    QPointer<QNAddMoreScanLocationsViewController> owner_;
};

// The drop delegate just stores the pointer it is given here, so it can be made before the
// construction is complete.
QNAddMoreScanLocationsViewController::QNAddMoreScanLocationsViewController(std::shared_ptr<layers::Animator> animator, QObject* parent)
    : QNBasePhaseViewController(std::move(animator), parent), dropDelegate_(std::make_shared<DropDelegate>(this)) {}

QNAddMoreScanLocationsViewController::~QNAddMoreScanLocationsViewController() = default;

// Null without a phase and also for a phase of another class, so callers test the result before
// use.
std::shared_ptr<LocationsSelectionPhase> QNAddMoreScanLocationsViewController::model() const {
    return std::dynamic_pointer_cast<LocationsSelectionPhase>(currentPhase());
}

std::vector<QNScanLocationViewModelPtr> QNAddMoreScanLocationsViewController::scanLocations() const {
    auto phase = model();
    return phase ? phase->scanLocations() : std::vector<QNScanLocationViewModelPtr>();
}

namespace {
constexpr int kMaximumListHeight = 360;
}

// Fewer locations get taller rows. One to four rows come to 160, 240, 300 and 400, so the fourth
// is the first to exceed kMaximumListHeight. An empty list uses 100 as well.
int QNAddMoreScanLocationsViewController::rowHeightForLocationCount(std::size_t count) {
    if (count == 1) return 160;
    if (count == 2) return 120;
    return 100;
}

QNBasePhaseViewController::PhasePtr QNAddMoreScanLocationsViewController::locationsSelectionPhaseOf(const FrontendPtr& frontend) {
    if (!frontend) return nullptr;
    // A missing value or one of another type becomes null rather than an error.
    return frontend->valueForKey("locationsSelectionPhase").as<PhasePtr>().value_or(nullptr);
}

QNBasePhaseViewController::PhasePtr QNAddMoreScanLocationsViewController::phaseFromPresentationFrontend(const FrontendPtr& frontend) {
    return locationsSelectionPhaseOf(frontend);
}

// The scan button is the initial view although the key order begins at the add button and ends at
// the scan button.
QWidget* QNAddMoreScanLocationsViewController::initialView() const { return scanButton_; }
QWidget* QNAddMoreScanLocationsViewController::firstKeyView() const { return addButton_; }
QWidget* QNAddMoreScanLocationsViewController::lastKeyView() const { return scanButton_; }

// Builds the widgets by hand, from the texts down to the buttons. The closing reloadData touches
// the table, model, cell, hugging view and scan button, so it has to stay after their creation.
void QNAddMoreScanLocationsViewController::viewDidLoad() {
    QNBasePhaseViewController::viewDidLoad();
    QWidget* root = view();
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 40, 0);
    // The main circle stands in the left half.
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    row->addLayout(column, 1);

    descriptionContainer_ = new QNLayerUpdatingView(animator(), layers::HostFlipping::Flipped, root);
    auto* texts = new QVBoxLayout(descriptionContainer_);
    texts->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(tr("Folders to scan"), descriptionContainer_);
    QFont titleFont = tzThinFont(28);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    title_->setFont(titleFont);
    description_ = new QLabel(tr("Add more folders with the button below or drop them here."), descriptionContainer_);
    description_->setFont(tzLightFont(13));
    description_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(description_);
    // This stretch and its twin after the buttons centre the three blocks vertically.
    column->addStretch(1);
    column->addWidget(descriptionContainer_);

    table_ = new QTableView(root);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // The model has a single column, so stretching the last section makes it fill the table's
    // width.
    table_->horizontalHeader()->setStretchLastSection(true);
    // Fixed rows keep the default section size, which reloadData sets from the number of
    // locations.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setShowGrid(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Keeps the table out of the Tab order.
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends mouse moves only while a button is held, and hovering would go
    // unnoticed.
    table_->viewport()->setMouseTracking(true);
    // A scroll area's mouse events arrive at its viewport, so the filter goes there and not on the
    // table.
    table_->viewport()->installEventFilter(this);
    listModel_ = new ListModel(this);
    // A Qt view owns neither its model nor its delegate; both are children of the controller
    // instead.
    table_->setModel(listModel_);
    cell_ = new ScanLocationCell(this);
    // The row is turned into its location at the moment of the click. A row that no longer exists
    // gives null, which removeScanLocation ignores.
    cell_->setRemoveAction([this](const QModelIndex& index) { removeScanLocation(listModel_->location(index.row())); });
    table_->setItemDelegate(cell_);
    hugging_ = new QNTableViewHuggingView(animator(), root);
    auto* huggingLayout = new QVBoxLayout(hugging_);
    huggingLayout->setContentsMargins(0, 0, 0, 0);
    huggingLayout->addWidget(table_);
    hugging_->setTableViewToHug(table_);
    column->addWidget(hugging_);

    addContainer_ = new QNLayerUpdatingView(animator(), layers::HostFlipping::Flipped, root);
    auto* buttons = new QHBoxLayout(addContainer_);
    buttons->setContentsMargins(0, 0, 0, 0);
    addButton_ = new QPushButton(tr("Add Folders…"), addContainer_);
    scanButton_ = new QPushButton(tr("Scan for Duplicates"), addContainer_);
    for (QPushButton* button : {addButton_.data(), scanButton_.data()}) {
        button->setFocusPolicy(Qt::StrongFocus);
        // Inside a dialog, an auto-default button would react to Return without being chosen for
        // it.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addWidget(addContainer_);
    column->addStretch(1);
    connect(addButton_, &QPushButton::clicked, this, [this] { addMoreScanLocations(RouterActionSender::button); });
    connect(scanButton_, &QPushButton::clicked, this, [this] { startScan(RouterActionSender::button); });

    dropAcceptor_ = new QNDropAcceptorView(root);
    dropAcceptor_->setDelegate(dropDelegate_);
    // The drop view lies over the whole root outside its layout, so nothing sizes it
    // automatically: it is sized here and again by eventFilter on each resize.
    dropAcceptor_->setGeometry(root->rect());
    dropAcceptor_->raise();
    root->installEventFilter(this);

    // Identifiers follow the phase; without one the parts keep plain names.
    const auto* nodes = someScreenNodes(model());
    if (nodes) {
        setupAsAccessibilityGroup(*root, QString::fromStdString(nodes->groupID()));
        setTzAccessibilityIdentifier(*addButton_, QString::fromStdString(nodes->addMoreScanLocationsButton()));
        setTzAccessibilityIdentifier(*table_, QString::fromStdString(nodes->locationsTableView()));
        setTzAccessibilityIdentifier(*title_, QString::fromStdString(nodes->titleLabel()));
        setTzAccessibilityIdentifier(*description_, QString::fromStdString(nodes->descriptionLabel()));
        setTzAccessibilityIdentifier(*scanButton_, QString::fromStdString(nodes->scanForDuplicatesButton()));
    }
    reloadData();
}

// Watches the root for resizing and the table's viewport for hovering. It consumes nothing itself:
// the base class decides the result for every event.
bool QNAddMoreScanLocationsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize && dropAcceptor_) {
        dropAcceptor_->setGeometry(view()->rect());
    } else if (table_ && watched == table_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // Over the empty area below the rows indexAt gives an invalid index, which clears the
            // hover.
            const QModelIndex index = table_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Moves within the same row cause no repaint.
            if (index != cell_->hoveredIndex()) {
                cell_->setHoveredIndex(index);
                table_->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave) {
            // No further move arrives once the pointer is outside, so the hover would otherwise
            // stay on the last row.
            cell_->setHoveredIndex(QModelIndex());
            table_->viewport()->update();
        }
    }
    return QNBasePhaseViewController::eventFilter(watched, event);
}

void QNAddMoreScanLocationsViewController::viewWillAppear() {
    QNBasePhaseViewController::viewWillAppear();
    // Observing starts before the reload, so a change cannot slip in between; the reload picks up
    // what changed while the view was away.
    observeScanLocations();
    reloadData();
}

void QNAddMoreScanLocationsViewController::viewDidDisappear() {
    QNBasePhaseViewController::viewDidDisappear();
    // Assigning an empty subscription ends the observation. didChangeCurrentScreen reads the
    // inactive state and does not start a new one for a view that is away.
    scanLocationsObservation_ = kv::Subscription();
}

void QNAddMoreScanLocationsViewController::didChangeCurrentScreen(const ScreenPtr&, const ScreenPtr&) {
    // The phase may have been replaced: follow the current one's list.
    if (scanLocationsObservation_.isActive()) observeScanLocations();
    if (isViewLoaded()) reloadData();
}

// Drops the old subscription first, so that without a phase none remains on the previous one. Both
// callers reload afterwards, since subscribing here does not refresh the table.
void QNAddMoreScanLocationsViewController::observeScanLocations() {
    scanLocationsObservation_ = kv::Subscription();
    auto phase = model();
    if (!phase) return;
    scanLocationsObservation_ = phase->observe(BaseDuplicatesDetectionPhase::kScanLocationsKey, kv::kObserveNew,
                                               [this](const kv::Change&) { reloadData(); });
}

void QNAddMoreScanLocationsViewController::reloadData() {
    // A screen change can come before the view is loaded, when the widgets do not exist yet;
    // viewDidLoad reloads later.
    if (!isViewLoaded()) return;
    auto locations = scanLocations();
    const auto* nodes = someScreenNodes(model());
    // The count has to be read before the next line moves the list into the model.
    table_->verticalHeader()->setDefaultSectionSize(rowHeightForLocationCount(locations.size()));
    listModel_->reset(std::move(locations), nodes ? std::optional(nodes->locationCell()) : std::nullopt);
    // The hovered index belongs to the rows from before the reset; the next mouse move finds the
    // new one.
    cell_->setHoveredIndex(QModelIndex());
    scanButton_->setEnabled(hasScanLocations());
    // The hugging view has to forget its earlier measurement before its intrinsic size is read for
    // the new rows.
    hugging_->invalidate();
    // As tall as its rows up to what the screen has room for; beyond that the table scrolls.
    hugging_->setFixedHeight(std::min(hugging_->intrinsicSize().height(), kMaximumListHeight));
}

// Permission is asked at the click itself, so a panel opens only if the router allows it at that
// moment.
void QNAddMoreScanLocationsViewController::addMoreScanLocations(RouterActionSender sender) {
    auto phase = model();
    if (!phase || !phase->router() || !isEnabled(phase->router()->validationOfAddScanLocations())) return;
    phase->router()->launchAddScanLocationsPanel(sender);
}

void QNAddMoreScanLocationsViewController::removeScanLocation(const QNScanLocationViewModelPtr& location) {
    auto phase = model();
    if (!location || !phase || !phase->router()) return;
    auto& router = *phase->router();
    // The router validates the underlying scan location but removes by view model. The row goes
    // when the phase reports its changed list.
    if (!isEnabled(router.validateRemoveScanLocations({location->scanLocation()}))) return;
    router.removeScanLocations({location});
}

void QNAddMoreScanLocationsViewController::startScan(RouterActionSender sender) {
    auto phase = model();
    // The button's enabled state comes from the last reload, so the list and the router's
    // validation are checked again before starting.
    if (!hasScanLocations() || !phase || !phase->router() || !isEnabled(phase->router()->validationOfStartScan())) return;
    phase->router()->startScan(sender);
}

namespace {
// The layer takes its final opacity at once and the animation plays over it, so the value holds
// when the animation ends. The start is given explicitly because the layer no longer has it.
void fadeBlock(layers::Layer& motion, double from, double to) {
    layers::BasicAnimation fade("opacity");
    fade.from = from;
    fade.to = to;
    motion.setOpacity(to);
    motion.add(fade, "opacity");
}
}  // namespace

// Whatever came before, the list fades in and its blocks spring in from the right, one main-loop
// turn after their start positions are drawn.
void QNAddMoreScanLocationsViewController::animatePresentationFromViewController(QNBasePhaseViewController*) {
    using namespace scanlocationblocks;
    // Removes any effect on the view as a whole, leaving the blocks to animate by themselves.
    view()->setGraphicsEffect(nullptr);
    // The work runs in later callbacks, and the controller may be gone by then, so each step tests
    // the weak pointer again.
    enqueueLayerUpdate([self = QPointer(this)](QNLayerUpdatingView&, layers::Layer&) {
        if (!self) return;
        {
            // The inner scope closes this transaction before the next turn is posted, keeping the
            // start positions apart from the animation that leaves them.
            layers::Transaction transaction(*self->animator());
            motionOf(*self->hugging_, self->animator()).setOpacity(0);
            placeBlock(motionOf(*self->addContainer_, self->animator()), awayTransform(kAddButtonShift));
            placeBlock(motionOf(*self->descriptionContainer_, self->animator()), awayTransform(kDescriptionShift));
        }
        self->animator()->post([self] {
            if (!self) return;
            self->enqueueLayerUpdate([self](QNLayerUpdatingView&, layers::Layer&) {
                if (!self) return;
                layers::Transaction transaction(*self->animator());
                fadeBlock(motionOf(*self->hugging_, self->animator()), 0, 1);
                for (QWidget* block : {static_cast<QWidget*>(self->addContainer_), static_cast<QWidget*>(self->descriptionContainer_)}) {
                    auto& motion = motionOf(*block, self->animator());
                    // The spring starts from the transform read back from the layer and ends at a
                    // default one, with no stop handler because nothing waits for it.
                    springBlock(motion, shownTransform(motion), layers::Transform3D(), nullptr);
                }
            });
        });
    });
}

void QNAddMoreScanLocationsViewController::animateDismissalToViewController(QNBasePhaseViewController* to) {
    using namespace scanlocationblocks;
    // A second click while the screen goes would start a second scan.
    addButton_->setEnabled(false);
    scanButton_->setEnabled(false);
    // Going back to the first locations screen moves the blocks out separately. Any other target,
    // a null one included, takes the base class's dismissal.
    if (!dynamic_cast<QNAddScanLocationsViewController*>(to)) {
        // The scan starts: the view goes as a whole.
        dropEffects({hugging_, addContainer_, descriptionContainer_});
        QNBasePhaseViewController::animateDismissalToViewController(to);
        return;
    }
    view()->setGraphicsEffect(nullptr);
    // The stop handler is obtained now, while the dismissal is being set up, and not when the
    // queued callback runs.
    enqueueLayerUpdate([self = QPointer(this), onStop = dismissalStopHandler()](QNLayerUpdatingView&, layers::Layer&) {
        if (!self) return;
        layers::Transaction transaction(*self->animator());
        fadeBlock(motionOf(*self->hugging_, self->animator()), 1, 0);
        // The same shifts as in the presentation, so each block leaves towards the place it came
        // from.
        const std::pair<QWidget*, double> blocks[] = {{self->addContainer_, kAddButtonShift}, {self->descriptionContainer_, kDescriptionShift}};
        for (const auto& [block, shift] : blocks) {
            auto& motion = motionOf(*block, self->animator());
            // Both springs carry the stop handler while the fade has none, so the list's fading
            // does not report an end to the dismissal.
            springBlock(motion, shownTransform(motion), awayTransform(shift), onStop);
        }
    });
}

}  // namespace quorin
