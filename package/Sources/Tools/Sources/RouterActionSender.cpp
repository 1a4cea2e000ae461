/*
 * Classifies what triggered an action, and turns a raw number back into that classification,
 * giving none outside 0 to 4.
 */
#include "Tools/Sources/RouterActionSender.h"

namespace quorin {

std::optional<RouterActionSender> routerActionSenderFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<RouterActionSender>(rawValue);
}

RouterActionSender routerActionSenderFor(const std::optional<RouterSenderInfo>& sender) {
    if (!sender) return RouterActionSender::automatic;
    // Tested before the sender's kind, so a menu item sent during key code 0 is a shortcut, while
    // with code 36 it stays menuItem.
    if (auto code = sender->keyDownKeyCode; code && *code != 3 && *code != 32 && *code != 36) {
        return RouterActionSender::shortcut;
    }
    if (sender->kind == RouterSenderInfo::Kind::menuItem) return RouterActionSender::menuItem;
    if (sender->kind == RouterSenderInfo::Kind::control && sender->tag == kRouterActionSenderTouchbarTag) {
        return RouterActionSender::touchbar;
    }
    return RouterActionSender::button;
}

}  // namespace quorin
