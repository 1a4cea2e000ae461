#pragma once
// What a copy's view model asks of its group's view model: whether the group is still there, a
// selection change of one copy as one undoable step, the group's warning detection (which writes
// the warning of each of its copies), whether "select all within folder" applies, and the group's
// builder of shortened paths.

#include <memory>

namespace quorin {

class DuplicateViewModel;
class ShorthandPathBuilder;

class EquivalenceViewModelInterface {
public:
    virtual ~EquivalenceViewModelInterface() = default;

    // The group's entity is present (not a fault, not deleted).
    virtual bool hasModel() const = 0;
    virtual void manuallySetSelected(bool selected, bool isUndoEnabled, DuplicateViewModel& duplicate) = 0;
    virtual void detectWarnings() = 0;
    // After a change of the group's selection: detects again unless the last detection already saw
    // this selection of these copies (the setter detects at once; the change notice comes after).
    virtual void detectWarningsAfterSelectionChange() { detectWarnings(); }
    virtual bool allowsSelectAllWithinFolder() const = 0;
    // None while the group has no files to build it from.
    virtual std::shared_ptr<const ShorthandPathBuilder> shorthandPathBuilder() = 0;
};

}  // namespace quorin
