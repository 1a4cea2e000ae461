#pragma once
// One found copy of a group: its identifier within the group, its group, the archived node, the
// cleaning note, the ignore flag and the cleaning run that took it. Stored under the entity
// "Duplicate" of the file model.
//
// Whether the copy is selected is not stored here: `selected` asks the group's current selection
// configuration, `wasAutoselected` its first available configuration of strategy automatic. A copy
// without a group, or whose group holds no decodable configuration, is neither.
//
// Key-value keys: "identifier", "equivalence", "cleanID", "ignored", "selected", "wasAutoselected",
// "model" (the duplicate itself). "selected" depends on "equivalence.currentSelectionConfiguration"
// and "wasAutoselected" on "equivalence.availableSelectionConfigurations": observers of them hear
// when the group's configurations are replaced (also by undo and redo) and when the copy moves to
// another group.
//
// Cache slots for other subsystems (differences, view model, node, cleaning note) empty whenever
// the object turns into a fault, inside one grouped notice of "differences", "viewModel", "node"
// and "cleaningNote". The node and the cleaning note also empty whenever `nodeData` or
// `cleaningNoteData` changes by any path (a setter, undo, a merge of another context's save, a
// refresh), so they never outlive the bytes they came from; observers of "node" and
// "cleaningNote" are told when the context next posts its changes (the notice carries no old
// value: read it again). The view model is held weakly: the copy never keeps it alive.
//
// `nodeFacts` holds what counting reads of the node (NodeCountingFacts.h), written with the node
// by setNode and tied to the bytes of `nodeData` it was written with: facts that do not match the
// current bytes are never answered. Their cache empties with the node's, without a notice.
// `cleaningNoteFacts` likewise holds the outcome of the note in `cleaningNoteData`
// (CleaningNoteFacts.h), written with the note's bytes and answered only against them.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FileModel/Sources/CoreData/CleaningNoteFacts.h"
#include "FileModel/Sources/CoreData/ManagedObjectViewModel.h"
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"
#include "FileModel/Sources/CoreData/ObservableManagedObject.h"
#include "Tools/Sources/FetchableValue.h"
#include "platform/archive/Archive.h"

namespace quorin {

class QNBaseNode;
class QNEquivalence;
class QNRecentDuplicate;
struct NodeFactsCheck;

class QNDuplicate : public ObservableManagedObject {
public:
    static constexpr const char* className = "QNDuplicate";
    static constexpr const char* kIdentifierKey = "identifier";
    static constexpr const char* kEquivalenceKey = "equivalence";
    static constexpr const char* kRecentDuplicateKey = "recentDuplicate";
    static constexpr const char* kNodeDataKey = "nodeData";
    static constexpr const char* kNodeFactsKey = "nodeFacts";
    static constexpr const char* kCleaningNoteDataKey = "cleaningNoteData";
    static constexpr const char* kPrivateEquivalenceKindKey = "privateEquivalenceKind";
    static constexpr const char* kCleanIDKey = "cleanID";
    static constexpr const char* kIgnoredKey = "ignored";
    static constexpr const char* kSelectedKey = "selected";
    static constexpr const char* kWasAutoselectedKey = "wasAutoselected";
    static constexpr const char* kModelKey = "model";

    const kv::PropertyTable& propertyTable() const override;
    // The stored key paths a derived key depends on; empty for every other key.
    static std::set<std::string> keyPathsForValuesAffectingValue(std::string_view key);
    // The keys of a duplicate that depend on `key` of its group.
    static std::vector<std::string> keysAffectedByEquivalenceKey(std::string_view key);

    std::int64_t identifier() const;
    void setIdentifier(std::int64_t identifier);
    std::shared_ptr<QNEquivalence> equivalence() const;
    // Moves the copy to `equivalence` (none: out of any group), with notices for "equivalence" here
    // and "duplicates" of the old and the new group.
    void setEquivalence(const std::shared_ptr<QNEquivalence>& equivalence);
    std::shared_ptr<QNRecentDuplicate> recentDuplicate() const;
    objectstore::Bytes nodeData() const;
    void setNodeData(const objectstore::Bytes& data);
    std::optional<objectstore::Bytes> cleaningNoteData() const;
    // Replaces the note's bytes; facts kept for the bytes before are removed.
    void setCleaningNoteData(const std::optional<objectstore::Bytes>& data);
    // Replaces the note's bytes and, with an outcome, keeps its facts in the same change. The caller
    // vouches that `data` decodes to a note of `decodedOutcome`.
    void setCleaningNoteData(const std::optional<objectstore::Bytes>& data, std::optional<CleaningNoteOutcome> decodedOutcome);
    // The outcome in `cleaningNoteFacts` when the facts were made with the bytes in
    // `cleaningNoteData`; none otherwise (no note, no facts, facts of other bytes, damaged facts).
    // Kept until either attribute changes, so reading it again hashes no bytes.
    std::optional<CleaningNoteOutcome> storedCleaningNoteOutcome();
    std::optional<std::string> privateEquivalenceKind() const;
    void setPrivateEquivalenceKind(const std::optional<std::string>& rawValue);
    std::int64_t cleanID() const;
    void setCleanID(std::int64_t cleanID);
    bool ignored() const;
    void setIgnored(bool ignored);

    bool selected() const;
    bool wasAutoselected() const;
    std::shared_ptr<QNDuplicate> model() const;

    // The node decoded from `nodeData` through the registered coder (DuplicateNodeCoder), at most
    // once between faults; none without a coder or when `nodeData` holds no node.
    std::shared_ptr<QNBaseNode> node();
    // Archives the node into `nodeData`, its counting facts into `nodeFacts` (when the coder makes
    // them) and caches both; an error (no coder, a failed encoding) leaves everything as it was.
    Result<void> setNode(const std::shared_ptr<QNBaseNode>& node);
    // As setNode, with the bytes the registered coder's detached encoder made of `node` for this
    // copy's context (DuplicateNodeCoder.h) instead of archiving it again.
    void setNode(const std::shared_ptr<QNBaseNode>& node, objectstore::Bytes archived);
    // What counting reads of the node in `nodeData`: the stored facts when they were made with
    // these very bytes, else the decoded node's (so a store written before the facts existed, or
    // bytes set through setNodeData, answer as their node does); none when no node decodes. Kept
    // like the node; a failed decoding is tried again at the next read.
    const NodeCountingFacts* countingFacts();
    // As countingFacts(), checking stored facts with `check` when it was taken of this copy's
    // context (a walk over many copies takes one check for all: DuplicateNodeCoder.h).
    const NodeCountingFacts* countingFacts(const NodeFactsCheck& check);

    // The node's path (its URL's path bytes) stored with its counting facts, read from them
    // without decoding the node and not kept; none when the facts hold no path or not for the
    // bytes in `nodeData` (a store written before paths were stored: decode the node instead).
    std::optional<std::string> storedNodePath() const;
    // As storedNodePath(), checking the facts with `check` when it was taken of this copy's context
    // (a walk over many copies takes one check for all: DuplicateNodeCoder.h).
    std::optional<std::string> storedNodePath(const NodeFactsCheck& check) const;

    // Cache slots, filled and read by the subsystems that own them.
    const std::any& privateDifferences() const { return privateDifferences_; }
    void setPrivateDifferences(std::any differences) { privateDifferences_ = std::move(differences); }
    std::shared_ptr<ManagedObjectViewModel> privateViewModel() const { return privateViewModel_.lock(); }
    void setPrivateViewModel(const std::shared_ptr<ManagedObjectViewModel>& viewModel) { privateViewModel_ = viewModel; }
    FetchableValue<std::shared_ptr<QNBaseNode>>& privateNode() { return privateNode_; }
    FetchableValue<archive::CodablePtr>& privateCleaningNote() { return privateCleaningNote_; }

protected:
    void willTurnIntoFault() override;
    void didTurnIntoFault() override;
    void storedValueDidChange(const std::string& key) override;
    void postChangesMadeElsewhere() override;

private:
    friend class QNEquivalence;
    // setEquivalence, leaving the notice of `announcedGroup`'s "duplicates" to the caller, who
    // sends one around many moves.
    void moveToGroup(const std::shared_ptr<QNEquivalence>& equivalence, const QNEquivalence* announcedGroup);
    // countingFacts, checking stored facts with `walkCheck` when it is one of this copy's context.
    const NodeCountingFacts* readCountingFacts(const NodeFactsCheck* walkCheck);
    // The facts in `nodeFacts` when they were made with the bytes in `nodeData` under the stamp of
    // this copy's context: `walkCheck`'s when it is one of this context, else one taken now (only
    // when there are stored facts to check).
    std::optional<NodeCountingFacts> storedCountingFacts(const NodeFactsCheck* walkCheck) const;
    // The stored facts' bytes, the stamp to check them with (`walkCheck`'s when it is one of this
    // context, else one taken now) and the hash of the archive in `nodeData`; none without facts
    // or a stamp.
    struct StoredFactsToCheck {
        const objectstore::Bytes* stored = nullptr;
        std::uint64_t stamp = 0;
        std::uint64_t archiveHash = 0;
    };
    std::optional<StoredFactsToCheck> storedFactsToCheck(const NodeFactsCheck* walkCheck) const;
    std::optional<std::string> readStoredNodePath(const NodeFactsCheck* walkCheck) const;

    std::any privateDifferences_;
    std::weak_ptr<ManagedObjectViewModel> privateViewModel_;
    FetchableValue<std::shared_ptr<QNBaseNode>> privateNode_;
    FetchableValue<archive::CodablePtr> privateCleaningNote_;
    FetchableValue<NodeCountingFacts> privateCountingFacts_;
    // What storedCleaningNoteOutcome() answered, once read.
    std::optional<std::optional<CleaningNoteOutcome>> storedNoteOutcome_;
    // Cache keys emptied by a change of their bytes, to announce when the context posts it.
    std::vector<std::string> emptiedCacheKeys_;
};

}  // namespace quorin
