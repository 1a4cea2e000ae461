#pragma once
// Errors as Qt message boxes: the description as the text, the recovery suggestion as the
// informative text, one button per recovery option (the first is the default), all as plain text
// so an error that quotes a file name never turns into markup. With a window the box is
// window-modal on it, otherwise application-modal; it is opened, never run in a nested loop.

#include <QPointer>
#include <QString>

#include "base/Sources/TZErrorPresentationController.h"

class QMessageBox;

namespace quorin::app {

class MessageBoxErrorPresenter final : public TZErrorAlertPresenter {
public:
    std::function<void()> present(const Error& error, QObject* window, std::function<void(int)> answered) override;

    // The box shown last, while it is open (for tests and for taking it away at quit).
    QMessageBox* lastBox() const { return lastBox_.data(); }

private:
    QPointer<QMessageBox> lastBox_;
};

}  // namespace quorin::app
