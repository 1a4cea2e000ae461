#pragma once
// QNAddMoreScanLocationsViewController: the locations phase's screen with at least one chosen
// location. It lists the locations (icon and name, a remove button on hover), offers adding more by
// a button or by dropping folders onto the window, removing one location from its row, and starting
// the scan. The list follows the phase's "scanLocations" while the view is shown; rows are 160, 120
// or 100 px high for one, two, or three and more locations. Removing goes through the router, and
// only when its validation allows it; removing takes a location off the list and never touches
// a file. Main thread only.

#include <memory>
#include <vector>

#include <QPointer>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "SpecificTools/UI/Views/QNDropAcceptorView.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNEmbeddedViewControllerProtocols.h"
#include "platform/kv/Subscription.h"

class QLabel;
class QPushButton;
class QTableView;

namespace quorin {

class LocationsSelectionPhase;
class QNTableViewHuggingView;
class ScanLocationCell;

class QNAddMoreScanLocationsViewController : public QNBasePhaseViewController, public QNKeyViewSupportingViewController {
    Q_OBJECT
public:
    explicit QNAddMoreScanLocationsViewController(std::shared_ptr<layers::Animator> animator, QObject* parent = nullptr);
    ~QNAddMoreScanLocationsViewController() override;

    std::shared_ptr<LocationsSelectionPhase> model() const;
    std::vector<QNScanLocationViewModelPtr> scanLocations() const;
    bool hasScanLocations() const { return !scanLocations().empty(); }

    // The frontend's location-selection phase, which both location screens show.
    static PhasePtr locationsSelectionPhaseOf(const FrontendPtr& frontend);
    // Where the blocks fly from and to, to the right of their places.
    static constexpr double kAddButtonShift = 100;
    static constexpr double kDescriptionShift = 200;
    // The row height for that many locations.
    static int rowHeightForLocationCount(std::size_t count);

    // The actions of the view's controls.
    void addMoreScanLocations(RouterActionSender sender);
    void removeScanLocation(const QNScanLocationViewModelPtr& location);
    void startScan(RouterActionSender sender);
    // Shows the phase's locations again.
    void reloadData();

    QWidget* initialView() const override;
    QWidget* firstKeyView() const override;
    QWidget* lastKeyView() const override;

    QTableView* locationsTableView() const { return table_; }
    QNTableViewHuggingView* locationsTableHuggingView() const { return hugging_; }
    ScanLocationCell* locationCell() const { return cell_; }
    QPushButton* addMoreScanLocationsButton() const { return addButton_; }
    QPushButton* scanForDuplicatesButton() const { return scanButton_; }
    QNDropAcceptorView* dropAcceptorView() const { return dropAcceptor_; }
    QNLayerUpdatingView* descriptionContainerView() const { return descriptionContainer_; }
    QNLayerUpdatingView* addMoreLocationsContainerView() const { return addContainer_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;
    void animatePresentationFromViewController(QNBasePhaseViewController* from) override;
    void animateDismissalToViewController(QNBasePhaseViewController* to) override;
    PhasePtr phaseFromPresentationFrontend(const FrontendPtr& frontend) override;
    void didChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ListModel;
    class DropDelegate;

    void observeScanLocations();

    std::shared_ptr<DropDelegate> dropDelegate_;
    ListModel* listModel_ = nullptr;
    QPointer<QTableView> table_;
    QPointer<QNTableViewHuggingView> hugging_;
    ScanLocationCell* cell_ = nullptr;
    QPointer<QPushButton> addButton_;
    QPointer<QPushButton> scanButton_;
    QPointer<QLabel> title_;
    QPointer<QLabel> description_;
    QPointer<QNDropAcceptorView> dropAcceptor_;
    QPointer<QNLayerUpdatingView> descriptionContainer_;
    QPointer<QNLayerUpdatingView> addContainer_;
    kv::Subscription scanLocationsObservation_;
};

}  // namespace quorin
