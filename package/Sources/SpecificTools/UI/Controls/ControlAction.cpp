/*
 * Sends a named action to its target or up the responder chain, and returns whether it was
 * answered.
 */
#include "SpecificTools/UI/Controls/ControlAction.h"

#include <QWidget>

#include "SpecificTools/UI/Responder/ResponderChain.h"

namespace quorin {

bool ControlAction::send(QWidget& sender) const {
    if (action_.isEmpty()) return false;
    // A live target is asked directly, without looking at the focus widget.
    if (target_) return ResponderChain::sendAction(action_.constData(), *target_, &sender);
    QWidget* first = sender.window()->focusWidget();
    return ResponderChain(first ? first : &sender).sendAction(action_.constData(), &sender);
}

}  // namespace quorin
