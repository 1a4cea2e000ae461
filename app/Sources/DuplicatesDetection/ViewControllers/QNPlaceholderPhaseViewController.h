#pragma once
// QNPlaceholderPhaseViewController: what the detection window embeds for a phase whose own screen
// is not built yet. It follows the phase of its slot like any phase controller and shows the
// presented screen's name with its two buttons, which perform the screen's main and secondary
// actions (a button the screen hides does nothing: the screen logs and ignores the call). Main
// thread only.

#include <QPointer>
#include <QString>

#include "app/Sources/DuplicatesDetection/ViewControllers/QNBasePhaseViewController.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNEmbeddedViewControllerProtocols.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributeTypes.h"

class QLabel;
class QPushButton;

namespace quorin {

class QNPlaceholderPhaseViewController : public QNBasePhaseViewController, public QNKeyViewSupportingViewController {
    Q_OBJECT
public:
    QNPlaceholderPhaseViewController(QNEmbeddedPhaseViewController slot, std::shared_ptr<layers::Animator> animator, QObject* parent = nullptr);

    QNEmbeddedPhaseViewController slot() const { return slot_; }
    // "loadingState", "addScanLocations", …: the slot's name, also the view's object name.
    static QString slotName(QNEmbeddedPhaseViewController slot);
    // The frontend's key of the phase a slot shows ("scanResultsPhase"); empty for none.
    static const char* phaseKeyOfSlot(QNEmbeddedPhaseViewController slot);

    QWidget* initialView() const override;
    QWidget* firstKeyView() const override;
    QWidget* lastKeyView() const override;

protected:
    void viewDidLoad() override;
    PhasePtr phaseFromPresentationFrontend(const FrontendPtr& frontend) override;
    void didChangeCurrentScreen(const ScreenPtr& from, const ScreenPtr& to) override;

private:
    void showScreen();

    const QNEmbeddedPhaseViewController slot_;
    QPointer<QLabel> title_;
    QPointer<QPushButton> mainButton_;
    QPointer<QPushButton> secondaryButton_;
};

}  // namespace quorin
