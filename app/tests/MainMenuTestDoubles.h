/*
 * Records what the menu sends and answers its questions from public fields that a test sets
 * beforehand or changes midway. The fakes keep no link to one another, and the two window fakes
 * are real widgets, so they can be shown and become the active window.
 */
#pragma once
// Stand-ins for what the main menu talks to: the application controller, the newsletter's state,
// a detection window and a window with an undo manager of its own.

#include <map>
#include <vector>

#include <QWidget>

#include "app/Sources/Application/MainMenu/DetectionWindowMenuTarget.h"
#include "app/Sources/Application/MainMenu/MainMenuApplicationController.h"
#include "app/Sources/Application/MainMenu/NewsletterSubscriptionStatus.h"
#include "app/Sources/Application/MainMenu/WindowUndoManaging.h"

namespace quorin::app::menutest {

class FakeApplicationController final : public MainMenuApplicationController {
public:
    // Commands are kept in order and with repeats, so a test can compare the whole history.
    std::vector<ApplicationMenuCommand> performed;
    bool tutorial = false;

    void performMenuCommand(ApplicationMenuCommand command) override { performed.push_back(command); }
    bool tutorialIsActive() const override { return tutorial; }
};

class FakeNewsletter final : public NewsletterSubscriptionStatus {
public:
    bool isSubscribed = false;
    bool subscribed() const override { return isSubscribed; }
};

// Answers enabled unless told otherwise.
class FakeDetectionWindow final : public QWidget, public DetectionWindowMenuTarget {
public:
    std::map<DetectionMenuCommand, RouterValidationResult> answers;
    std::map<DetectionMenuCommand, QString> titles;
    std::vector<DetectionMenuCommand> performed;

    RouterValidationResult validateMenuCommand(DetectionMenuCommand command) const override {
        const auto found = answers.find(command);
        return found == answers.end() ? RouterValidationResult::enabled : found->second;
    }
    void performMenuCommand(DetectionMenuCommand command) override { performed.push_back(command); }
    // No entry means no title of the window's own, which leaves the item's text as it is.
    std::optional<QString> titleOfMenuCommand(DetectionMenuCommand command) const override {
        const auto found = titles.find(command);
        if (found == titles.end()) return std::nullopt;
        return found->second;
    }
};

// Starts with one step to undo and none to redo. After one undo the counts are 0 steps, 1 undo, 0
// redos: canUndo is false and canRedo true; a redo reverses both. undo() and redo() do not check
// for themselves, so a caller that skips canUndo shows in the counts.
class FakeUndoWindow final : public QWidget, public WindowUndoManaging {
public:
    int undoSteps = 1;
    int undos = 0;
    int redos = 0;

    bool canUndo() const override { return undoSteps > 0; }
    bool canRedo() const override { return undos > redos; }
    void undo() override {
        --undoSteps;
        ++undos;
    }
    void redo() override {
        ++undoSteps;
        ++redos;
    }
};

}  // namespace quorin::app::menutest
