#pragma once
// A window whose own changes can be undone: Undo and Redo reach it when the focus widget does not
// take them itself. A window that has one implements this interface beside QWidget. Main thread.

namespace quorin::app {

class WindowUndoManaging {
public:
    virtual ~WindowUndoManaging() = default;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

}  // namespace quorin::app
