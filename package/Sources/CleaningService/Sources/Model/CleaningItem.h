#pragma once
// The per-file working records of a clean (CleaningItem) and of a put back (RevertingItem): made
// from the results store on the working queue of the task's context, changed there by the actions.
//
// A cleaning item carries what the checks before touching a file need: the identity the scan saw of
// the copy and of its link target (FileIdentity.h), and the group's other kept copies, so that a
// copy is never removed unless a kept copy still exists.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningError.h"
#include "CleaningService/Sources/Model/FileIdentity.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin {

class CleaningSucceededNote;

// What an action needs of an item.
class CleanableItem {
public:
    virtual ~CleanableItem() = default;
    virtual const QNBaseNodePtr& node() const = 0;
    virtual const QNBaseNodePtr& updatedNode() const = 0;
    virtual void setUpdatedNode(QNBaseNodePtr node) = 0;
    // Where the file was when the clean began.
    virtual const FileUrl& sourceURL() const = 0;
};

// The folder of the scan location the node was found in; none without one.
std::optional<std::filesystem::path> scanLocationPath(const QNBaseNode& node);

// A kept copy of the group: its identifier, where it is, what it was when scanned and the folder
// of the scan location it was found in (what it is opened beneath).
struct KeptCopy {
    std::int64_t identifier = 0;
    FileUrl url;
    std::optional<FileIdentity> identity;
    std::optional<std::filesystem::path> location;
};

class CleaningItem final : public CleanableItem {
public:
    struct Succeeded {
        CleaningActions actions;
    };
    struct Failed {
        Error error;
        // What undoing the item's earlier actions could not undo: those actions still stand (a
        // copy left in the Trash), and the item's failure note keeps them on record.
        CleaningActions actionsInEffect = {};
    };
    using State = std::variant<Succeeded, Failed>;

    CleaningItem(QNBaseNodePtr node, EquivalenceKind equivalenceKind, objectstore::ObjectID duplicateID,
                 objectstore::ObjectID equivalenceID, std::optional<KeptCopy> original, FileUrl sourceURL,
                 std::vector<KeptCopy> keptCopies);

    const QNBaseNodePtr& node() const override { return node_; }
    EquivalenceKind equivalenceKind() const { return equivalenceKind_; }
    const QNBaseNodePtr& updatedNode() const override { return updatedNode_; }
    void setUpdatedNode(QNBaseNodePtr node) override { updatedNode_ = std::move(node); }
    const objectstore::ObjectID& duplicateID() const { return duplicateID_; }
    const objectstore::ObjectID& equivalenceID() const { return equivalenceID_; }
    // The link target: a kept copy of the group on the same mount and device; none when none fits.
    const std::optional<KeptCopy>& original() const { return original_; }
    const FileUrl& sourceURL() const override { return sourceURL_; }
    // What the scan saw of this copy; none when the node recorded no file identifier.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // The copies of the group that stay (not selected, not removed before), in group order.
    const std::vector<KeptCopy>& keptCopies() const { return keptCopies_; }

    const State& state() const { return state_; }
    void setState(State state) { state_ = std::move(state); }
    bool hasFailed() const { return std::holds_alternative<Failed>(state_); }
    // The actions done so far; empty for a failed item.
    CleaningActions actions() const;

private:
    QNBaseNodePtr node_;
    EquivalenceKind equivalenceKind_;
    QNBaseNodePtr updatedNode_;
    objectstore::ObjectID duplicateID_;
    objectstore::ObjectID equivalenceID_;
    std::optional<KeptCopy> original_;
    FileUrl sourceURL_;
    std::optional<FileIdentity> identity_;
    std::vector<KeptCopy> keptCopies_;
    State state_ = Succeeded{};
};

class RevertingItem final : public CleanableItem {
public:
    using State = std::optional<CleaningError>;  // none: success so far

    RevertingItem(std::shared_ptr<const CleaningSucceededNote> cleaningNote, QNBaseNodePtr node,
                  objectstore::ObjectID duplicateID, FileUrl sourceURL)
        : cleaningNote_(std::move(cleaningNote)), node_(std::move(node)), duplicateID_(std::move(duplicateID)),
          sourceURL_(std::move(sourceURL)) {}

    const std::shared_ptr<const CleaningSucceededNote>& cleaningNote() const { return cleaningNote_; }
    const QNBaseNodePtr& node() const override { return node_; }
    const QNBaseNodePtr& updatedNode() const override { return updatedNode_; }
    void setUpdatedNode(QNBaseNodePtr node) override { updatedNode_ = std::move(node); }
    const objectstore::ObjectID& duplicateID() const { return duplicateID_; }
    const FileUrl& sourceURL() const override { return sourceURL_; }
    const State& state() const { return state_; }
    void setState(State state) { state_ = state; }
    // After a failed put back, the actions of the note that still stand (the failing one and those
    // before it); empty otherwise.
    const CleaningActions& actionsInEffect() const { return actionsInEffect_; }
    void setActionsInEffect(CleaningActions actions) { actionsInEffect_ = std::move(actions); }

private:
    std::shared_ptr<const CleaningSucceededNote> cleaningNote_;
    CleaningActions actionsInEffect_;
    QNBaseNodePtr node_;
    QNBaseNodePtr updatedNode_;
    objectstore::ObjectID duplicateID_;
    FileUrl sourceURL_;
    State state_;
};

using CleaningItemPtr = std::shared_ptr<CleaningItem>;
using RevertingItemPtr = std::shared_ptr<RevertingItem>;

}  // namespace quorin
