#pragma once
// A detection window as the main menu sees it: the menu asks the active one whether an item may be
// used now (its router's validation) and, only when the answer is enabled, asks it to carry the
// item out. The window's router checks nothing itself, so the menu never sends an item whose
// validation is hidden or disabled. A window that is one implements this interface beside QWidget.
// Main thread only.

#include <optional>

#include <QString>

#include "Tools/Sources/RouterActionSender.h"
#include "Tools/Sources/RouterValidationResult.h"
#include "app/Sources/Application/MainMenu/MainMenuCommands.h"

namespace quorin::app {

class DetectionWindowMenuTarget {
public:
    virtual ~DetectionWindowMenuTarget() = default;

    virtual RouterValidationResult validateMenuCommand(DetectionMenuCommand command) const = 0;
    virtual void performMenuCommand(DetectionMenuCommand command) = 0;
    // With the kind of control that chose it (a menu item or a key press); by default as above.
    virtual void performMenuCommand(DetectionMenuCommand command, RouterActionSender) { performMenuCommand(command); }
    // A title that replaces the item's own while this window is active (a stop that names what
    // it stops); none keeps the item's.
    virtual std::optional<QString> titleOfMenuCommand(DetectionMenuCommand) const { return std::nullopt; }
};

}  // namespace quorin::app
