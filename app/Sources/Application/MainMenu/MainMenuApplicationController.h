#pragma once
// The application controller as the main menu sees it: it carries out the application-level
// items and says whether the introduction tutorial is running (its window is visible), which hides
// the newsletter item. Main thread only.

#include "app/Sources/Application/MainMenu/MainMenuCommands.h"

namespace quorin::app {

class MainMenuApplicationController {
public:
    virtual ~MainMenuApplicationController() = default;

    virtual void performMenuCommand(ApplicationMenuCommand command) = 0;
    virtual bool tutorialIsActive() const = 0;
};

}  // namespace quorin::app
