/*
 * Checks how a copy answers from its group and from its own stored bytes. Whether it is selected
 * or was autoselected is worked out from the group's configurations, so a new configuration, a
 * move or a deleted group has to change the answer. The node is decoded from nodeData by a
 * registered coder and kept until a fault, a merge or an undo. In the calls below, group takes an
 * identifier, the member identifiers, the current configuration and the available ones;
 * configuration takes a strategy, the original's identifier and the selected identifiers.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/tests/EntityTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::NoticeCounter;

namespace {

// The node coder outlives a single test, so it is cleared before and after each one. A coder left
// behind could reach into locals of a finished test, since one of them captures by reference.
class QNDuplicateTests : public filemodeltest::EntityStore {
protected:
    // The module registers its own node coder when it starts; these tests bring theirs.
    void SetUp() override {
        EntityStore::SetUp();
        setDuplicateNodeCoder({});
    }
    void TearDown() override { setDuplicateNodeCoder({}); }
};

// Nodes are opaque to the entity: it only keeps and hands back the pointer the coder gave. The
// stand-in is never used as a node, only compared by identity.
struct NodeStandIn {
    objectstore::Bytes data;
};

// Uses the aliasing constructor: the result shares the count of standIn but points at it under
// another type. When the last owner goes, NodeStandIn is destroyed, not a QNBaseNode.
std::shared_ptr<QNBaseNode> opaqueNode(const std::shared_ptr<NodeStandIn>& standIn) {
    return std::shared_ptr<QNBaseNode>(standIn, reinterpret_cast<QNBaseNode*>(standIn.get()));
}

// Notes which entities announced a fault, in order. The pointers are compared, not followed.
class RecordingViewModel : public ManagedObjectViewModel {
public:
    void willTurnIntoFault(objectstore::ManagedObject& entity) override { told.push_back(&entity); }
    std::vector<objectstore::ManagedObject*> told;
};

}  // namespace

// The current configuration selects {3}, so only copy 3 is selected. The first automatic
// configuration selects {2}; the later automatic one with {3} and the newer one with {1} must not
// count, so only copy 2 was autoselected.
TEST_F(QNDuplicateTests, SelectedAsksTheGroupsCurrentConfigurationOnly) {
    // 1 is the original but not among the selected identifiers; 3 is selected.
    auto g = group(1, {1, 2, 3}, configuration(SelectionStrategy::older, 1, {3}),
                   {configuration(SelectionStrategy::newer, 2, {1}), configuration(SelectionStrategy::automatic, 3, {2}),
                    configuration(SelectionStrategy::automatic, 1, {3})});
    struct Case {
        std::int64_t identifier;
        bool selected;
        bool wasAutoselected;  // by the first automatic configuration
    };
    for (const auto& [identifier, selected, wasAutoselected] : std::vector<Case>{{1, false, false}, {2, false, true}, {3, true, false}}) {
        SCOPED_TRACE(identifier);
        auto duplicate = member(g, identifier);
        EXPECT_EQ(duplicate->selected(), selected);
        EXPECT_EQ(duplicate->wasAutoselected(), wasAutoselected);
        EXPECT_EQ(duplicate->valueForKey(QNDuplicate::kSelectedKey), kv::AnyValue(selected));
    }

    const auto current = g->currentSelectionConfiguration();
    EXPECT_TRUE(current->isOriginalDuplicate(*member(g, 1)));
    EXPECT_FALSE(current->isSelectedDuplicate(*member(g, 1)));
    EXPECT_TRUE(current->isSelectedDuplicate(*member(g, 3)));
    EXPECT_FALSE(current->isOriginalDuplicate(*member(g, 3)));

    // This list selects all three copies but holds no automatic configuration, so none counts as
    // autoselected.
    g->setAvailableSelectionConfigurations({configuration(SelectionStrategy::newer, 2, {1, 2, 3})});
    for (const auto& duplicate : g->duplicates()) EXPECT_FALSE(duplicate->wasAutoselected());

    // A copy outside any group is neither.
    auto loose = context->insertNewObject<QNDuplicate>();
    loose->setIdentifier(3);
    // Identifier 3 is selected in the group above, but a copy without a group has no configuration
    // to ask.
    EXPECT_FALSE(loose->selected());
    EXPECT_FALSE(loose->wasAutoselected());
}

// selected depends on the group's current configuration and wasAutoselected on the available list,
// so a change to one must not notify observers of the other.
TEST_F(QNDuplicateTests, ReplacingTheGroupsConfigurationsNotifiesObservedMembers) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}), {configuration(SelectionStrategy::automatic, 1, {2})});
    NoticeCounter selectedOfFirst(*member(g, 1), QNDuplicate::kSelectedKey);
    NoticeCounter selectedOfSecond(*member(g, 2), QNDuplicate::kSelectedKey);
    NoticeCounter autoselected(*member(g, 2), QNDuplicate::kWasAutoselectedKey);

    // The selection goes from {2} to {1}: copy 1 turns from false to true and copy 2 from true to
    // false, one notice each.
    g->setCurrentSelectionConfiguration(configuration(SelectionStrategy::manual, 2, {1}));
    EXPECT_EQ(selectedOfFirst.count(), 1);
    EXPECT_EQ(selectedOfFirst.last().oldValue, kv::AnyValue(false));
    EXPECT_EQ(selectedOfFirst.last().newValue, kv::AnyValue(true));
    EXPECT_EQ(selectedOfSecond.count(), 1);
    EXPECT_EQ(selectedOfSecond.last().newValue, kv::AnyValue(false));
    EXPECT_EQ(autoselected.count(), 0);

    // Removing the only automatic configuration ends the autoselection; the current configuration
    // is untouched, so selectedOfFirst stays at 1.
    g->setAvailableSelectionConfigurations({});
    EXPECT_EQ(autoselected.count(), 1);
    EXPECT_EQ(autoselected.last().oldValue, kv::AnyValue(true));
    EXPECT_EQ(autoselected.last().newValue, kv::AnyValue(false));
    EXPECT_EQ(selectedOfFirst.count(), 1);

    EXPECT_EQ(QNDuplicate::keyPathsForValuesAffectingValue("selected"),
              (std::set<std::string>{"equivalence.currentSelectionConfiguration"}));
    EXPECT_EQ(QNDuplicate::keyPathsForValuesAffectingValue("wasAutoselected"),
              (std::set<std::string>{"equivalence.availableSelectionConfigurations"}));
    for (const char* key : {"identifier", "node", "equivalence", ""}) EXPECT_TRUE(QNDuplicate::keyPathsForValuesAffectingValue(key).empty());
}

// The first group selects nothing and the second selects identifier 1, so the move itself turns
// selected from false to true.
TEST_F(QNDuplicateTests, KeyPathObserversFollowTheCopyIntoAnotherGroup) {
    auto first = group(1, {1}, configuration(SelectionStrategy::older, 0, {}));
    auto second = group(2, {}, configuration(SelectionStrategy::older, 0, {1}));
    auto duplicate = member(first, 1);
    NoticeCounter selected(*duplicate, QNDuplicate::kSelectedKey);
    NoticeCounter membersOfFirst(*first, QNEquivalence::kDuplicatesKey);

    duplicate->setEquivalence(second);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().newValue, kv::AnyValue(true));
    // The group that loses the copy is told too, though only the copy's side of the relationship
    // was set.
    EXPECT_EQ(membersOfFirst.count(), 1);
    EXPECT_TRUE(first->duplicates().empty());
    EXPECT_EQ(second->duplicateWithIdentifier(1), duplicate);

    // Through the copy's "model" link, as view models observe it.
    NoticeCounter throughModel(*duplicate, "model.selected");
    second->setCurrentSelectionConfiguration(configuration(SelectionStrategy::older, 0, {}));
    EXPECT_EQ(throughModel.count(), 1);
    EXPECT_EQ(throughModel.last().newValue, kv::AnyValue(false));
    EXPECT_EQ(selected.count(), 2);

    // Both changes were made in one turn: one undo takes back both, each with its notice.
    endTurn();
    // Undone in reverse, the configuration comes back first (true), then the copy returns to the
    // first group (false). Two notices on top of the earlier two make 4.
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(duplicate->equivalence(), first);
    EXPECT_EQ(first->duplicateWithIdentifier(1), duplicate);
    EXPECT_EQ(second->duplicateWithIdentifier(1), nullptr);
    EXPECT_EQ(selected.count(), 4);
    EXPECT_EQ(selected.last().newValue, kv::AnyValue(false));
}

// The decoder counts its calls, which shows when a read is answered from the kept node and when
// the bytes are decoded again.
TEST_F(QNDuplicateTests, NodeDecodesOnceBetweenFaultsThroughTheRegisteredCoder) {
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
    auto duplicate = member(g, 1);
    EXPECT_EQ(duplicate->node(), nullptr);  // no coder yet
    // Without a coder a read gives null, but a write reports an error, since the node cannot be
    // turned into bytes.
    EXPECT_FALSE(duplicate->setNode(opaqueNode(std::make_shared<NodeStandIn>())).ok());

    int decodes = 0;
    std::vector<std::shared_ptr<NodeStandIn>> made;
    setDuplicateNodeCoder({
        [&](const QNDuplicate& owner) -> Result<std::shared_ptr<QNBaseNode>> {
            ++decodes;
            // No bytes is a successful answer with a null node, while 0xff below is an error. The
            // entity keeps the first kind of answer and not the second.
            if (owner.nodeData().empty()) return std::shared_ptr<QNBaseNode>();
            if (owner.nodeData() == objectstore::Bytes{0xff}) return Error("Test", 1, "unreadable");
            made.push_back(std::make_shared<NodeStandIn>(NodeStandIn{owner.nodeData()}));
            return opaqueNode(made.back());
        },
        [](const QNDuplicate&, const QNBaseNode& node) -> Result<objectstore::Bytes> {
            return reinterpret_cast<const NodeStandIn&>(node).data;
        },
    });

    // Empty data is no node, and that answer is kept too.
    EXPECT_EQ(duplicate->node(), nullptr);
    EXPECT_EQ(duplicate->node(), nullptr);
    // Two reads, one decoding. The null read before the coder was set was not kept, or this count
    // would be 0.
    EXPECT_EQ(decodes, 1);

    auto written = opaqueNode(std::make_shared<NodeStandIn>(NodeStandIn{{1, 2}}));
    ASSERT_TRUE(duplicate->setNode(written).ok());
    EXPECT_EQ(duplicate->node(), written);
    EXPECT_EQ(duplicate->nodeData(), (objectstore::Bytes{1, 2}));
    // setNode keeps the pointer it was given, so reading it back decodes nothing.
    EXPECT_EQ(decodes, 1);
    // The refresh below drops unsaved values, so the bytes must be stored first.
    ASSERT_TRUE(context->save().ok());

    NoticeCounter node(*duplicate, "node");
    NoticeCounter cleaningNote(*duplicate, "cleaningNote");
    context->refresh(duplicate, false);
    EXPECT_EQ(node.count(), 1);
    EXPECT_EQ(cleaningNote.count(), 1);
    auto decoded = duplicate->node();
    ASSERT_TRUE(decoded);
    // A new pointer shows that the node came from the stored bytes. The next read returns that
    // same one, so the count goes from 1 to 2 only.
    EXPECT_NE(decoded, written);
    EXPECT_EQ(decoded, duplicate->node());
    EXPECT_EQ(decodes, 2);

    // A failed decoding is not kept: the next read tries again.
    duplicate->setNodeData({0xff});
    ASSERT_TRUE(context->save().ok());
    context->refresh(duplicate, false);
    EXPECT_EQ(duplicate->node(), nullptr);
    EXPECT_EQ(duplicate->node(), nullptr);
    // Two failed reads mean two more decodings: 2 + 2 = 4.
    EXPECT_EQ(decodes, 4);
}

// The kept node must go when the bytes under it change without setNode, here by a merge and by an
// undo.
TEST_F(QNDuplicateTests, NodeFollowsDataWrittenByUndoAndByAnotherContext) {
    setDuplicateNodeCoder({
        [](const QNDuplicate& owner) -> Result<std::shared_ptr<QNBaseNode>> {
            return opaqueNode(std::make_shared<NodeStandIn>(NodeStandIn{owner.nodeData()}));
        },
        [](const QNDuplicate&, const QNBaseNode& node) -> Result<objectstore::Bytes> {
            return reinterpret_cast<const NodeStandIn&>(node).data;
        },
    });
    const auto dataOfNode = [](QNDuplicate& copy) {
        auto node = copy.node();
        // No write in this test stores 0xee, so a missing node shows as a mismatch instead of a
        // null dereference.
        return node ? reinterpret_cast<const NodeStandIn&>(*node).data : objectstore::Bytes{0xee};
    };
    context->setAutomaticallyMergesChangesFromStore(true);
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
    auto copy = member(g, 1);
    // This write is kept out of the undo stack, so the undo at the end has just the write of {3}
    // to take back.
    undo->disableUndoRegistration();
    ASSERT_TRUE(copy->setNode(opaqueNode(std::make_shared<NodeStandIn>(NodeStandIn{{1}}))).ok());
    undo->enableUndoRegistration();
    ASSERT_TRUE(context->save().ok());
    endTurn();
    EXPECT_EQ(dataOfNode(*copy), objectstore::Bytes{1});

    // Another context stores a new node (a copy moved elsewhere); the merge keeps the object loaded.
    NoticeCounter nodeNotices(*copy, "node");
    auto other = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
    other->performAndWait([&] {
        auto theirs = std::dynamic_pointer_cast<QNDuplicate>(other->existingObject(copy->objectID()).value());
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(theirs->setNode(opaqueNode(std::make_shared<NodeStandIn>(NodeStandIn{{2}}))).ok());
        ASSERT_TRUE(other->save().ok());
    });
    endTurn();
    // The object did not turn into a fault, so the merge itself has to drop the old node.
    EXPECT_FALSE(copy->isFault());
    EXPECT_EQ(nodeNotices.count(), 1);
    EXPECT_EQ(dataOfNode(*copy), objectstore::Bytes{2});

    // A node written here and undone: the node read back is the one of the bytes put back.
    ASSERT_TRUE(copy->setNode(opaqueNode(std::make_shared<NodeStandIn>(NodeStandIn{{3}}))).ok());
    EXPECT_EQ(dataOfNode(*copy), objectstore::Bytes{3});
    endTurn();
    undo->undo();
    // Back to {2}, the merged value, not to the {1} this context wrote first.
    EXPECT_EQ(copy->nodeData(), objectstore::Bytes{2});
    EXPECT_EQ(dataOfNode(*copy), objectstore::Bytes{2});
}

// The copy and the group share one view model and carry filled caches. The view model must be told
// before its slot is emptied, or there would be nobody left to call.
TEST_F(QNDuplicateTests, AFaultEmptiesTheCachesAndTellsTheViewModelFirst) {
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
    auto duplicate = member(g, 1);
    auto viewModel = std::make_shared<RecordingViewModel>();
    duplicate->setPrivateViewModel(viewModel);
    duplicate->setPrivateDifferences(std::string("differences"));
    // Sets a state other than the one expected later, so shouldFetch after the fault proves a
    // reset.
    duplicate->privateCleaningNote() = FetchableValue<archive::CodablePtr>::fetchFailed();
    g->setPrivateViewModel(viewModel);
    g->setPrivateDifferencesInfo(42);

    context->refresh(duplicate, false);
    context->refresh(g, false);
    EXPECT_EQ(viewModel->told, (std::vector<objectstore::ManagedObject*>{duplicate.get(), g.get()}));
    EXPECT_EQ(duplicate->privateViewModel(), nullptr);
    EXPECT_FALSE(duplicate->privateDifferences().has_value());
    EXPECT_TRUE(duplicate->privateCleaningNote().shouldFetch());
    EXPECT_EQ(g->privateViewModel(), nullptr);
    EXPECT_FALSE(g->privateDifferencesInfo().has_value());

    // The slot does not keep a view model alive.
    duplicate->setPrivateViewModel(viewModel);
    viewModel.reset();
    EXPECT_EQ(duplicate->privateViewModel(), nullptr);
    context->refresh(duplicate, false);
}

TEST_F(QNDuplicateTests, ACopyWhoseGroupWasDeletedIsNotSelected) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {2}), {configuration(SelectionStrategy::automatic, 1, {2})});
    auto duplicate = member(g, 2);
    ASSERT_TRUE(duplicate->selected());
    ASSERT_TRUE(duplicate->wasAutoselected());

    ASSERT_TRUE(context->deleteObject(g).ok());
    // The link is cut at the deletion, before the save.
    EXPECT_EQ(duplicate->equivalence(), nullptr);
    EXPECT_FALSE(duplicate->selected());
    EXPECT_FALSE(duplicate->wasAutoselected());

    ASSERT_TRUE(context->save().ok());
    // After the save the copy can no longer be used, and reading selected by getter or by key
    // still answers false instead of failing.
    EXPECT_FALSE(duplicate->canBeUsed());
    EXPECT_FALSE(duplicate->selected());
    EXPECT_EQ(duplicate->valueForKey(QNDuplicate::kSelectedKey), kv::AnyValue(false));
}
