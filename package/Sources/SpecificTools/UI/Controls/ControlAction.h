#pragma once
// ControlAction: what a control sends when it is used: an action by name to a target, or, without a
// target, up the responder chain (ResponderChain.h) from the focus widget of the control's window
// (the control itself when its window has none). An action is a slot or invokable method taking the
// sender (a QObject*) or nothing. A target that has gone makes the action go up the chain.

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quorin {

class ControlAction {
public:
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const QByteArray& action() const { return action_; }
    void setAction(const QByteArray& action) { action_ = action; }

    // False when there is no action or nothing answers it.
    bool send(QWidget& sender) const;

private:
    QPointer<QObject> target_;
    QByteArray action_;
};

}  // namespace quorin
