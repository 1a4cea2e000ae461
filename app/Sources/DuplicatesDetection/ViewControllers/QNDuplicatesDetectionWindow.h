#pragma once
// QNDuplicatesDetectionWindow: the detection window. Its title is always the application's name,
// whatever sets another. It is the main menu's detection window (the menu's router items go to its
// controller while it is active) and the undo window of the Edit menu (the content's undo
// manager). Closing is negotiated: close() asks the controller, which may answer later by
// approving the close it deferred; a window that is already closed ignores further close
// requests, so the controller hears willClose once per showing. Activation and exposure are
// passed on. Main thread only.

#include <QMainWindow>
#include <QPointer>

#include "app/Sources/Application/MainMenu/DetectionWindowMenuTarget.h"
#include "app/Sources/Application/MainMenu/WindowUndoManaging.h"

namespace quorin {

class QNDuplicatesDetectionWindowController;

class QNDuplicatesDetectionWindow final : public QMainWindow, public app::DetectionWindowMenuTarget, public app::WindowUndoManaging {
    Q_OBJECT
public:
    explicit QNDuplicatesDetectionWindow(QNDuplicatesDetectionWindowController& controller);
    ~QNDuplicatesDetectionWindow() override;

    // Closes the window without asking again, for a close the controller deferred and now allows.
    void closeApproved();
    bool isClosed() const { return closed_; }

    // A badge's press, up the responder chain: the sender names its page by "tdsLinkName".
    Q_INVOKABLE void openSpecificationLabelInfo(QObject* sender);

    RouterValidationResult validateMenuCommand(app::DetectionMenuCommand command) const override;
    void performMenuCommand(app::DetectionMenuCommand command) override;
    void performMenuCommand(app::DetectionMenuCommand command, RouterActionSender sender) override;
    std::optional<QString> titleOfMenuCommand(app::DetectionMenuCommand command) const override;
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepApplicationTitle();

    QPointer<QNDuplicatesDetectionWindowController> controller_;
    bool closed_ = false;
    bool approved_ = false;
    bool watchesExposure_ = false;
};

}  // namespace quorin
