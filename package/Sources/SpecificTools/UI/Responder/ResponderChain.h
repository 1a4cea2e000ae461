#pragma once
// The objects an action without a target goes to, in order: the focus widget (or the widget given),
// its ancestors (each followed by the view controller whose view it is), up to its window, then the
// application object. The first that answers the action handles it. An object answers an action
// when it has an invokable method or slot of that name taking the sender (a QObject*) or nothing.

#include <vector>

class QObject;
class QWidget;

namespace quorin {

class ResponderChain {
public:
    // From `first`, or from the application's focus widget when it is null.
    explicit ResponderChain(QWidget* first = nullptr);

    const std::vector<QObject*>& responders() const { return responders_; }
    static bool answers(const QObject& responder, const char* action);
    QObject* targetForAction(const char* action) const;
    // Calls the action on its target; false when no responder answers it.
    bool sendAction(const char* action, QObject* sender) const;
    // Calls the action on `target` itself; false when it does not answer it.
    static bool sendAction(const char* action, QObject& target, QObject* sender);

private:
    std::vector<QObject*> responders_;
};

}  // namespace quorin
