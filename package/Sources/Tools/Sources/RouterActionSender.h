#pragma once
// How the user triggered an action: the routers pass it along with each action and the analytics
// report it as the event source. The interface layer describes the sender in a RouterSenderInfo
// (there is no global "current event" below the window layer).

#include <cstdint>
#include <optional>

namespace quorin {

enum class RouterActionSender : int {
    automatic = 0,  // no sender: the program started the action
    button = 1,     // any other sender, in particular a control outside the Touch Bar
    menuItem = 2,   // a menu item chosen with the mouse
    shortcut = 3,   // a key press
    touchbar = 4,   // a control marked as a Touch Bar item
};

// The tag the application gives the controls it places in the Touch Bar.
inline constexpr std::uint64_t kRouterActionSenderTouchbarTag = 3503078058u;  // 0xD0CCBAAA

std::optional<RouterActionSender> routerActionSenderFromRawValue(int rawValue);

// What the interface layer knows about the object that sent an action.
struct RouterSenderInfo {
    enum class Kind { menuItem, control, other };
    Kind kind = Kind::other;
    std::optional<std::uint64_t> tag;  // the control's tag
    // The virtual key code of the key-down event being handled when the action was sent, if any.
    // Codes use the numbering of the keyboard adapter: 3 (F), 32 (U) and 36 (Return) press the
    // focused control and so classify by the sender.
    std::optional<int> keyDownKeyCode;
};

// First match wins: no sender → automatic; a key-down (other than codes 3, 32, 36) → shortcut; a
// menu item → menuItem; a control tagged with the Touch Bar tag → touchbar; otherwise button.
RouterActionSender routerActionSenderFor(const std::optional<RouterSenderInfo>& sender);

// The routers' mapping of a sender to its kind (the same rule).
inline RouterActionSender senderForSenderObject(const std::optional<RouterSenderInfo>& sender) {
    return routerActionSenderFor(sender);
}

}  // namespace quorin
