/*
 * Keeps one stored copy's attributes together with the objects worked out from them: node,
 * counting facts, cleaning note and note outcome. A read goes from the cache slot to the stored
 * facts, checked by hash and stamp, and only then to decoding the archive. A write goes through
 * setValue, and storedValueDidChange empties the slots that came from the changed bytes, so a
 * setter that knows the new contents fills its slots after its last write. Keys emptied this way
 * are collected and announced later by postChangesMadeElsewhere, while turning into a fault
 * empties the slots inside one notice of its own.
 */
#include "FileModel/Sources/CoreData/QNDuplicate.h"

#include <algorithm>
#include <map>
#include <utility>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

// Derived key → the stored key paths it depends on.
const std::map<std::string, std::set<std::string>, std::less<>>& duplicateDependentKeyPaths() {
    // Each path has to begin with the relationship's key and be spelled in full: propertyTable()
    // uses the first link alone, while keysAffectedByEquivalenceKey() rebuilds the whole path and
    // looks for an exact match.
    static const std::map<std::string, std::set<std::string>, std::less<>> table = {
        {QNDuplicate::kSelectedKey, {"equivalence.currentSelectionConfiguration"}},
        {QNDuplicate::kWasAutoselectedKey, {"equivalence.availableSelectionConfigurations"}},
    };
    return table;
}

// The keys announced when the copy turns into a fault. Counting facts and the note's outcome are
// emptied at the same time but have no key here, so nobody is notified of them.
const std::vector<std::string> kCacheKeys = {"differences", "viewModel", "node", "cleaningNote"};

}  // namespace

// Built once, on the first call, and shared by all duplicates. The last three computed keys are
// given no setter: their values come from the group or from the object itself.
const kv::PropertyTable& QNDuplicate::propertyTable() const {
    static const kv::PropertyTable table = [] {
        kv::PropertyTableBuilder<QNDuplicate> builder;
        builder.computed<std::int64_t>(kIdentifierKey, &QNDuplicate::identifier, &QNDuplicate::setIdentifier)
            .computed<std::shared_ptr<QNEquivalence>>(kEquivalenceKey, &QNDuplicate::equivalence,
                                                      [](QNDuplicate& self, std::shared_ptr<QNEquivalence> group) { self.setEquivalence(group); })
            .computed<std::int64_t>(kCleanIDKey, &QNDuplicate::cleanID, &QNDuplicate::setCleanID)
            .computed<bool>(kIgnoredKey, &QNDuplicate::ignored, &QNDuplicate::setIgnored)
            .computed<bool>(kSelectedKey, &QNDuplicate::selected)
            .computed<bool>(kWasAutoselectedKey, &QNDuplicate::wasAutoselected)
            .computed<std::shared_ptr<QNDuplicate>>(kModelKey, &QNDuplicate::model);
        // Within the duplicate, a derived key changes with the first link of each path it depends
        // on; the group forwards changes of the rest of the path (keysAffectedByEquivalenceKey).
        for (const auto& [key, paths] : duplicateDependentKeyPaths()) {
            // For "selected" the path "equivalence.currentSelectionConfiguration" splits into two
            // links and "equivalence" is kept, so moving the copy to another group also notifies
            // observers of "selected".
            std::vector<std::string> firstLinks;
            for (const auto& path : paths) firstLinks.push_back(kv::splitKeyPath(path).front());
            builder.dependent(key, firstLinks);
        }
        return builder.build();
    }();
    return table;
}

// A key that is not in the table gives an empty set, so this can be asked about stored keys too.
// The transparent comparator lets the string_view be looked up without building a string.
std::set<std::string> QNDuplicate::keyPathsForValuesAffectingValue(std::string_view key) {
    const auto& table = duplicateDependentKeyPaths();
    auto it = table.find(key);
    return it == table.end() ? std::set<std::string>() : it->second;
}

// Goes through the table backwards: "currentSelectionConfiguration" becomes
// "equivalence.currentSelectionConfiguration", which is found under "selected", so the answer is
// {"selected"}. A group key on which nothing depends gives an empty list.
std::vector<std::string> QNDuplicate::keysAffectedByEquivalenceKey(std::string_view key) {
    const std::string path = std::string(kEquivalenceKey) + "." + std::string(key);
    std::vector<std::string> keys;
    for (const auto& [dependent, paths] : duplicateDependentKeyPaths()) {
        if (paths.count(path)) keys.push_back(dependent);
    }
    return keys;
}

// An absent value reads as 0, so callers cannot tell it from a stored 0. The same holds for
// cleanID(), and for false in ignored().
std::int64_t QNDuplicate::identifier() const { return get<std::int64_t>(kIdentifierKey).value_or(0); }

void QNDuplicate::setIdentifier(std::int64_t identifier) { setObservedValue(kIdentifierKey, identifier); }

std::shared_ptr<QNEquivalence> QNDuplicate::equivalence() const {
    return std::dynamic_pointer_cast<QNEquivalence>(toOne(kEquivalenceKey));
}

void QNDuplicate::setEquivalence(const std::shared_ptr<QNEquivalence>& equivalence) { moveToGroup(equivalence, nullptr); }

// Does nothing when the object takes no changes or is already in that group, so such a call sends
// no notice and registers no undo step.
void QNDuplicate::moveToGroup(const std::shared_ptr<QNEquivalence>& equivalence, const QNEquivalence* announcedGroup) {
    if (!takesChanges()) return;
    auto old = this->equivalence();
    if (old == equivalence) return;
    KeysOfObjects groups;
    // Either side may be null: a copy that joins its first group has only the new group to
    // announce. The group named by the caller is left out because the caller sends that notice
    // itself.
    for (const auto& group : {old, equivalence}) {
        if (group && group.get() != announcedGroup) groups.push_back({group, QNEquivalence::kDuplicatesKey});
    }
    changeOwnValue(kEquivalenceKey, groups, [&] {
        // The context's own undo is kept out of this write because the action registered below
        // reverses the move; with both, one move would be recorded twice.
        withoutContextUndo([&] { setToOne(kEquivalenceKey, equivalence); });
        // Both groups look up copies by identifier, and membership has just changed, so each drops
        // its lookup before the enclosing change ends.
        if (old) old->invalidateDuplicatesByID();
        if (equivalence) equivalence->invalidateDuplicatesByID();
        // The undo action holds the old group weakly and so does not keep it alive. If the group
        // is gone by then, lock() gives null and undo takes the copy out of any group. Undo runs
        // through setEquivalence, which registers the opposite move in turn and announces both
        // groups, even if the first move left one to its caller.
        std::weak_ptr<QNEquivalence> weakOld = old;
        registerUndoAction<QNDuplicate>([weakOld](QNDuplicate& self) { self.setEquivalence(weakOld.lock()); });
    });
}

std::shared_ptr<QNRecentDuplicate> QNDuplicate::recentDuplicate() const {
    return std::dynamic_pointer_cast<QNRecentDuplicate>(toOne(kRecentDuplicateKey));
}

// Absent bytes and empty bytes read the same here, unlike in cleaningNoteData(), which keeps "no
// note" apart from an empty one.
objectstore::Bytes QNDuplicate::nodeData() const { return get<objectstore::Bytes>(kNodeDataKey).value_or(objectstore::Bytes()); }

void QNDuplicate::setNodeData(const objectstore::Bytes& data) { setValue(kNodeDataKey, data); }

std::optional<objectstore::Bytes> QNDuplicate::cleaningNoteData() const { return get<objectstore::Bytes>(kCleaningNoteDataKey); }

void QNDuplicate::setCleaningNoteData(const std::optional<objectstore::Bytes>& data) { setCleaningNoteData(data, std::nullopt); }

// Facts are made only when there are both bytes and an outcome; an outcome passed without bytes is
// ignored. In every other case facts left from an earlier note are removed, and the attribute is
// not written at all when it is already null.
void QNDuplicate::setCleaningNoteData(const std::optional<objectstore::Bytes>& data, std::optional<CleaningNoteOutcome> decodedOutcome) {
    std::optional<objectstore::Bytes> facts;
    if (data && decodedOutcome) facts = storedCleaningNoteFacts(*decodedOutcome, *data);
    setValue(kCleaningNoteDataKey, data ? objectstore::Value(*data) : objectstore::Value());
    if (facts) {
        setValue(kCleaningNoteFactsKey, std::move(*facts));
    } else if (!objectstore::isNull(valueReference(kCleaningNoteFactsKey))) {
        // They would no longer match anyway; none keeps the store from holding dead bytes.
        setValue(kCleaningNoteFactsKey, objectstore::Value());
    }
}

std::optional<CleaningNoteOutcome> QNDuplicate::storedCleaningNoteOutcome() {
    // The outer optional says whether the facts were read, the inner one what they answered.
    // "Read, but no match" is therefore remembered too and does not repeat the check.
    if (storedNoteOutcome_) return *storedNoteOutcome_;
    const auto* facts = std::get_if<objectstore::Bytes>(&valueReference(kCleaningNoteFactsKey));
    // The hash the store keeps of the note's archive (the schema names hashOfArchive as its
    // fingerprint): a note the fetch left in its row is neither loaded nor hashed again.
    const auto noteHash = fingerprint(kCleaningNoteDataKey);
    // The conditional yields an optional outcome even in its empty branch, so the outer optional
    // becomes engaged. Assigning a bare std::nullopt would clear the outer one, and the
    // dereference below would then be invalid.
    storedNoteOutcome_ = facts && noteHash ? readStoredCleaningNoteFacts(*facts, *noteHash) : std::nullopt;
    return *storedNoteOutcome_;
}

std::optional<std::string> QNDuplicate::privateEquivalenceKind() const { return get<std::string>(kPrivateEquivalenceKindKey); }

void QNDuplicate::setPrivateEquivalenceKind(const std::optional<std::string>& rawValue) {
    setValue(kPrivateEquivalenceKindKey, rawValue ? objectstore::Value(*rawValue) : objectstore::Value());
}

std::int64_t QNDuplicate::cleanID() const { return get<std::int64_t>(kCleanIDKey).value_or(0); }

void QNDuplicate::setCleanID(std::int64_t cleanID) { setObservedValue(kCleanIDKey, cleanID); }

bool QNDuplicate::ignored() const { return get<bool>(kIgnoredKey).value_or(false); }

void QNDuplicate::setIgnored(bool ignored) { setObservedValue(kIgnoredKey, ignored); }

// Asked afresh on each call, with nothing cached here. A missing group or configuration gives
// false.
bool QNDuplicate::selected() const {
    auto group = equivalence();
    auto configuration = group ? group->currentSelectionConfiguration() : nullptr;
    return configuration && configuration->isSelectedDuplicate(*this);
}

bool QNDuplicate::wasAutoselected() const {
    auto group = equivalence();
    auto configuration = group ? group->configuration(SelectionStrategy::automatic) : nullptr;
    return configuration && configuration->isSelectedDuplicate(*this);
}

std::shared_ptr<QNDuplicate> QNDuplicate::model() const {
    // In a const method shared_from_this() gives a pointer to const, hence the cast. The object
    // must already be owned by a shared_ptr.
    return std::dynamic_pointer_cast<QNDuplicate>(std::const_pointer_cast<ManagedObject>(shared_from_this()));
}

std::shared_ptr<QNBaseNode> QNDuplicate::node() {
    // A node already read (or found missing) answers without the coder: copying the registered
    // coder takes a lock and copies two functions, and the result lists read every copy's node
    // several times per update.
    using State = FetchableValue<std::shared_ptr<QNBaseNode>>::State;
    if (privateNode_.state() == State::fetchSucceeded) return *privateNode_.value();
    if (privateNode_.state() == State::fetchFailed) return nullptr;
    // Both functions are taken out of the coder before the call, so decoding runs on this local
    // copy.
    auto decode = duplicateNodeCoder().decode;
    if (!decode) return privateNode_.flatMap([](const std::shared_ptr<QNBaseNode>& node) { return node; });
    // There are three outcomes: an error is passed on and not kept, so a later read tries again;
    // an empty optional is kept as "no node"; a node is kept and returned.
    auto node = privateNode_.fetchIfNeeded([&]() -> Result<std::optional<std::shared_ptr<QNBaseNode>>> {
        auto decoded = decode(*this);
        if (!decoded) return decoded.error();
        if (!*decoded) return std::optional<std::shared_ptr<QNBaseNode>>();
        return std::optional<std::shared_ptr<QNBaseNode>>(std::move(*decoded));
    });
    if (!node) {
        systemLog("The node of duplicate %lld does not decode: %s", static_cast<long long>(identifier()),
                  describe(node.error()).c_str());
        return nullptr;
    }
    return node->value_or(nullptr);
}

// All checks and the encoding come before the first write, which is why an error leaves the stored
// bytes and the caches untouched.
Result<void> QNDuplicate::setNode(const std::shared_ptr<QNBaseNode>& node) {
    if (!node) return Error("FileModel.QNDuplicate", 1, "A duplicate's node cannot be removed");
    auto encode = duplicateNodeCoder().encode;
    if (!encode) return Error("FileModel.QNDuplicate", 2, "No node coder is registered");
    auto data = encode(*this, *node);
    if (!data) return data.error();
    setNode(node, std::move(*data));
    return {};
}

// The node must not be null, since it is dereferenced to make the facts; the overload above checks
// this before it calls here.
void QNDuplicate::setNode(const std::shared_ptr<QNBaseNode>& node, objectstore::Bytes archived) {
    // The facts are tied to the bytes, so they are made before the bytes move in (a scan stores one
    // archive per copy). The new values empty the caches first; then they hold what the bytes were
    // made from.
    const auto check = nodeFactsCheck(managedObjectContext());
    std::optional<NodeCountingFacts> facts;
    std::optional<objectstore::Bytes> storedFacts;
    if (check.make) {
        facts = check.make(*node);
        // Without a stamp the facts cannot be stored in a form that could be checked later. They
        // still go into the cache below, while the nodeFacts attribute is emptied.
        if (check.stamp) {
            const auto url = node->url();
            storedFacts = facts->storedWith(archived, *check.stamp, url ? std::optional<std::string_view>(url->native()) : std::nullopt);
        }
    }
    setValue(kNodeDataKey, std::move(archived));
    if (storedFacts) {
        setValue(kNodeFactsKey, std::move(*storedFacts));
    } else if (!objectstore::isNull(valueReference(kNodeFactsKey))) {
        // They would no longer match anyway; none keeps the store from holding dead bytes.
        setValue(kNodeFactsKey, objectstore::Value());
    }
    // This has to follow both attribute writes: each of them reaches storedValueDidChange, which
    // would empty slots filled earlier.
    privateNode_ = FetchableValue<std::shared_ptr<QNBaseNode>>::fetchSucceeded(node);
    if (facts) privateCountingFacts_ = FetchableValue<NodeCountingFacts>::fetchSucceeded(std::move(*facts));
}

// The returned struct points into this object's own value of nodeFacts, so it has to be used
// before that attribute changes. Both callers read it at once and return copies.
std::optional<QNDuplicate::StoredFactsToCheck> QNDuplicate::storedFactsToCheck(const NodeFactsCheck* walkCheck) const {
    const auto* stored = std::get_if<objectstore::Bytes>(&valueReference(kNodeFactsKey));
    if (!stored) return std::nullopt;
    // A check taken for another context carries that context's stamp, so it is passed over and a
    // new one is taken. With no stored facts the method has already returned, which spares taking
    // a check for nothing.
    const bool walkChecksThisContext = walkCheck && walkCheck->context == managedObjectContext();
    const auto stamp = walkChecksThisContext ? walkCheck->stamp : nodeFactsCheck(managedObjectContext()).stamp;
    if (!stamp) return std::nullopt;
    // The hash the store keeps of the archive (the schema names hashOfArchive as its fingerprint):
    // an archive the fetch left in its row is neither loaded nor hashed again. No archive is an
    // empty one, as the facts of a node that archives to nothing were made with.
    const auto archiveHash = fingerprint(kNodeDataKey);
    return StoredFactsToCheck{stored, *stamp, archiveHash ? *archiveHash : hashOfArchive({})};
}

std::optional<NodeCountingFacts> QNDuplicate::storedCountingFacts(const NodeFactsCheck* walkCheck) const {
    const auto toCheck = storedFactsToCheck(walkCheck);
    return toCheck ? NodeCountingFacts::readStored(*toCheck->stored, toCheck->archiveHash, toCheck->stamp) : std::nullopt;
}

std::optional<std::string> QNDuplicate::readStoredNodePath(const NodeFactsCheck* walkCheck) const {
    const auto toCheck = storedFactsToCheck(walkCheck);
    return toCheck ? NodeCountingFacts::readStoredPath(*toCheck->stored, toCheck->archiveHash, toCheck->stamp) : std::nullopt;
}

std::optional<std::string> QNDuplicate::storedNodePath() const { return readStoredNodePath(nullptr); }

std::optional<std::string> QNDuplicate::storedNodePath(const NodeFactsCheck& check) const { return readStoredNodePath(&check); }

const NodeCountingFacts* QNDuplicate::countingFacts() { return readCountingFacts(nullptr); }

const NodeCountingFacts* QNDuplicate::countingFacts(const NodeFactsCheck& check) { return readCountingFacts(&check); }

// Tries the kept answer, then the stored facts, then the decoded node. The pointer leads into the
// cache slot, so it is valid only until nodeData or nodeFacts changes or the object turns into a
// fault. Facts worked out from a decoded node are cached but not written to the store, so a read
// never makes a change to save.
const NodeCountingFacts* QNDuplicate::readCountingFacts(const NodeFactsCheck* walkCheck) {
    using State = FetchableValue<NodeCountingFacts>::State;
    if (privateCountingFacts_.state() == State::fetchSucceeded) return &*privateCountingFacts_.value();
    if (privateCountingFacts_.state() == State::fetchFailed) return nullptr;
    if (auto stored = storedCountingFacts(walkCheck)) {
        privateCountingFacts_ = FetchableValue<NodeCountingFacts>::fetchSucceeded(std::move(*stored));
        return &*privateCountingFacts_.value();
    }
    if (auto decoded = node()) {
        privateCountingFacts_ = FetchableValue<NodeCountingFacts>::fetchSucceeded(NodeCountingFacts::of(*decoded));
        return &*privateCountingFacts_.value();
    }
    // No node is an answer kept like the node's; a failed decoding kept nothing, so it is tried again.
    if (privateNode_.state() == FetchableValue<std::shared_ptr<QNBaseNode>>::State::fetchFailed) {
        privateCountingFacts_ = FetchableValue<NodeCountingFacts>::fetchFailed();
    }
    return nullptr;
}

void QNDuplicate::willTurnIntoFault() {
    // The view model is told before the base class goes on and before didTurnIntoFault() drops the
    // reference. Since it is held weakly, there may be none left to tell.
    if (auto viewModel = privateViewModel()) viewModel->willTurnIntoFault(*this);
    ObservableManagedObject::willTurnIntoFault();
}

// Only empties slots and notes their keys; no notice is sent from here. A change of nodeFacts
// alone empties the counting facts but leaves the node, which does not depend on it.
void QNDuplicate::storedValueDidChange(const std::string& key) {
    ObservableManagedObject::storedValueDidChange(key);
    const auto emptied = [this](const std::string& cacheKey) {
        // Each key is noted once: two changes of nodeData before the next post still leave just
        // "node" and "differences".
        if (std::find(emptiedCacheKeys_.begin(), emptiedCacheKeys_.end(), cacheKey) == emptiedCacheKeys_.end()) {
            emptiedCacheKeys_.push_back(cacheKey);
        }
    };
    if (key == kNodeDataKey) {
        privateNode_.reset();
        emptied("node");
        // The differences were worked out from the node before, and so were those of its group:
        // the group's are dropped once the context posts the change (its object is not read here).
        privateDifferences_.reset();
        emptied("differences");
        groupDifferencesAreStale_ = true;
    }
    if (key == kNodeDataKey || key == kNodeFactsKey) privateCountingFacts_.reset();
    if (key == kCleaningNoteDataKey || key == kCleaningNoteFactsKey) storedNoteOutcome_.reset();
    if (key == kCleaningNoteDataKey) {
        privateCleaningNote_.reset();
        emptied("cleaningNote");
    }
}

void QNDuplicate::postChangesMadeElsewhere() {
    // Both members are taken and cleared before the early return, so a fault or an unusable object
    // leaves nothing pending. Changes made by observers during the notice below collect in the
    // fresh list for the next post.
    const bool groupDifferencesAreStale = std::exchange(groupDifferencesAreStale_, false);
    auto keys = std::exchange(emptiedCacheKeys_, {});
    if (keys.empty() || isFault() || !canBeUsed()) return;
    // The group's differences go before the notice, so an observer that reads them in response
    // does not get the ones worked out from the old node.
    if (groupDifferencesAreStale) {
        if (auto group = equivalence()) group->setPrivateDifferencesInfo(std::any());
    }
    // The change block is empty because the slots were already emptied when the bytes changed;
    // only the notice was still due.
    changeValuesForKeys(keys, [] {});
}

void QNDuplicate::didTurnIntoFault() {
    ObservableManagedObject::didTurnIntoFault();
    // The slots are emptied inside the block, between the start and the end of the grouped change.
    // Keys still waiting to be posted are dropped as well, since this notice already names each of
    // them.
    changeValuesForKeys(kCacheKeys, [this] {
        privateDifferences_.reset();
        privateViewModel_.reset();
        privateNode_.reset();
        privateCleaningNote_.reset();
        privateCountingFacts_.reset();
        storedNoteOutcome_.reset();
        emptiedCacheKeys_.clear();
        groupDifferencesAreStale_ = false;
    });
}

}  // namespace quorin
