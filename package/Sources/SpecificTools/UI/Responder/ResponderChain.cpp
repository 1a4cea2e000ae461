/*
 * Collects the responders once, at construction, and looks actions up by name in their
 * meta-objects. The list holds plain pointers, so use a chain while its widgets and controllers
 * are alive and build a new one when the focus moves.
 */
#include "SpecificTools/UI/Responder/ResponderChain.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

#include "SpecificTools/UI/Containment/QNViewController.h"

namespace quorin {

namespace {

enum class ActionForm { none, withSender, plain };

// Takes the bare method name: "copy" is looked up as "copy(QObject*)" first and then as "copy()",
// so the form with a sender wins when both exist.
ActionForm actionForm(const QObject& responder, const char* action) {
    const QMetaObject* meta = responder.metaObject();
    const QByteArray name(action);
    if (meta->indexOfMethod(QMetaObject::normalizedSignature(name + "(QObject*)")) >= 0) return ActionForm::withSender;
    if (meta->indexOfMethod(name + "()") >= 0) return ActionForm::plain;
    return ActionForm::none;
}

}  // namespace

ResponderChain::ResponderChain(QWidget* first) {
    QWidget* widget = first ? first : QApplication::focusWidget();
    for (; widget; widget = widget->parentWidget()) {
        responders_.push_back(widget);
        if (auto* controller = QNViewController::controllerOf(widget); controller && controller->isViewLoaded() && controller->view() == widget) {
            responders_.push_back(controller);
        }
        // A dialog's parentWidget() can lie in another window; without this stop the chain would
        // run on into it.
        if (widget->isWindow()) break;
    }
    if (auto* application = QCoreApplication::instance()) responders_.push_back(application);
}

bool ResponderChain::answers(const QObject& responder, const char* action) { return actionForm(responder, action) != ActionForm::none; }

QObject* ResponderChain::targetForAction(const char* action) const {
    for (QObject* responder : responders_) {
        if (answers(*responder, action)) return responder;
    }
    return nullptr;
}

bool ResponderChain::sendAction(const char* action, QObject* sender) const {
    QObject* target = targetForAction(action);
    return target && sendAction(action, *target, sender);
}

bool ResponderChain::sendAction(const char* action, QObject& target, QObject* sender) {
    switch (actionForm(target, action)) {
        // The result says whether the call could be made, not what the action did.
        case ActionForm::withSender: return QMetaObject::invokeMethod(&target, action, Q_ARG(QObject*, sender));
        case ActionForm::plain: return QMetaObject::invokeMethod(&target, action);
        case ActionForm::none: return false;
    }
    return false;
}

}  // namespace quorin
