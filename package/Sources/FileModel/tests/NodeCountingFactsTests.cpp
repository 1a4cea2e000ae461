/*
 * Checks that the facts stored beside a duplicate's node bytes answer as the node itself would,
 * and without decoding it. Most store tests turn a NodeFixture into a node, put it into a copy
 * through savedCopy(), read countingFacts() back and compare that with NodeCountingFacts::of() on
 * a live node. The coder installed in SetUp() counts decodes, so a test can tell a stored answer
 * from one worked out again. The layout tests need no store: they write facts with storedWith()
 * and show what makes readStored() and readStoredPath() refuse them.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileModel/tests/EntityTestSupport.h"
#include "FileModel/tests/NodeTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;

namespace {

// The folder flag alone picks the node class in nodeOf(); fixture.type has no say in it. That is
// why the application bundle, typed macApplication, still has to carry true to be built as a
// QNDirectoryNode.
struct NodeKind {
    const char* name;
    NodeFixture fixture;
    bool folder = false;
};

// Starts from a default fixture and applies the change to it, so a table row names just the fields
// in which it differs from the plain audio file.
NodeFixture fixtureWith(const std::function<void(NodeFixture&)>& change) {
    NodeFixture fixture;
    change(fixture);
    return fixture;
}

// Built on the first call and shared by the tests that walk it. It is handed out as const because
// a change made in one test would reach the next.
const std::vector<NodeKind>& nodeKinds() {
    static const std::vector<NodeKind> kinds = {
        {"audio file", NodeFixture{}},
        {"empty image", fixtureWith([](NodeFixture& f) {
             f.relative = {"Pictures", "empty.png"};
             f.type = NodeType::image;
             f.diskSize = 0;
             f.exactSize = 0;
         })},
        {"file with three links", fixtureWith([](NodeFixture& f) {
             // Three links and an identifier: hardLinkIdentity() must answer these 16 bytes,
             // because the link count reaches 2.
             f.hardlinks = 3;
             f.fileResourceID = archive::Bytes(16, 0x5a);
         })},
        {"linked file without a resource identifier", fixtureWith([](NodeFixture& f) {
             // Two links would call for an identity, but there is no identifier to give, so the
             // expected answer is none.
             f.hardlinks = 2;
             f.fileResourceID.reset();
         })},
        {"folder", fixtureWith([](NodeFixture& f) {
             f.relative = {};
             f.type = NodeType::other;
             // The two sizes differ, 1048576 against 524288, so facts that mixed them up would not
             // compare equal.
             f.diskSize = 1 << 20;
             f.exactSize = 1 << 19;
         }),
         true},
        {"application bundle", fixtureWith([](NodeFixture& f) {
             f.relative = {"Applications", "Tool.app"};
             f.type = NodeType::macApplication;
             f.hasBundle = true;
         }),
         true},
    };
    return kinds;
}

std::shared_ptr<QNBaseNode> nodeOf(const NodeKind& kind) {
    if (kind.folder) return std::make_shared<QNDirectoryNode>(nodeParts(kind.fixture), nullptr);
    return std::make_shared<QNFileNode>(nodeParts(kind.fixture));
}

// Keeps the exact size one below the disk size, so 4096 gives 4096 and 4095, and a mix-up of the
// two shows. Pass at least 1, or the exact size turns negative.
std::shared_ptr<QNBaseNode> fileOfSize(std::int64_t size) {
    NodeFixture fixture;
    fixture.diskSize = size;
    fixture.exactSize = size - 1;
    return std::make_shared<QNFileNode>(nodeParts(fixture));
}

// Reports a failure with EXPECT and then returns empty bytes, since gtest's ASSERT macros cannot
// be used in a function that returns a value.
objectstore::Bytes archived(const QNBaseNode& node) {
    auto bytes = archiveNode(node);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : objectstore::Bytes();
}

// The file model's own coder, counting its decodes.
class NodeCountingFactsTests : public filemodeltest::EntityStore {
protected:
    // The base store is set up first; then the real coder is fetched, its decode wrapped, and the
    // result installed for the copies to use.
    void SetUp() override {
        EntityStore::SetUp();
        filemodeltest::registerClasses();
        auto coder = storedNodeCoder();
        // The capture takes the present decode before the assignment replaces it, so the wrapper
        // calls the real one and not itself. The counter is captured as a shared pointer, which
        // keeps it valid for as long as the installed coder holds this lambda.
        coder.decode = [decode = coder.decode, decodes = decodes_](const QNDuplicate& duplicate) {
            ++*decodes;
            return decode(duplicate);
        };
        setDuplicateNodeCoder(std::move(coder));
    }
    // Puts an empty coder in place of the counting one, so that no later test goes on counting
    // into this fixture.
    void TearDown() override { setDuplicateNodeCoder({}); }

    int decodes() const { return *decodes_; }
    // Call it right before the stretch to be measured: setting up and saving a copy may have
    // decoded already.
    void forgetDecodes() { *decodes_ = 0; }

    // Makes a group with one member, gives it the node and saves. Each call uses group 1 and
    // member 1 again, so a loop has to delete the previous group first.
    std::shared_ptr<QNDuplicate> savedCopy(const std::shared_ptr<QNBaseNode>& node) {
        auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
        auto copy = member(g, 1);
        // Undo is off only while the node is set. The first undo a test makes therefore takes back
        // the test's own change and not this one.
        undo->disableUndoRegistration();
        EXPECT_TRUE(copy->setNode(node).ok());
        undo->enableUndoRegistration();
        EXPECT_TRUE(context->save().ok());
        endTurn();
        return copy;
    }

private:
    std::shared_ptr<int> decodes_ = std::make_shared<int>(0);
};

}  // namespace

TEST_F(NodeCountingFactsTests, StoredFactsAnswerAsTheNodeWithoutDecodingIt) {
    for (const auto& kind : nodeKinds()) {
        SCOPED_TRACE(kind.name);
        const auto node = nodeOf(kind);
        const auto expected = NodeCountingFacts::of(*node);
        auto copy = savedCopy(node);
        ASSERT_NE(copy->countingFacts(), nullptr);
        EXPECT_EQ(*copy->countingFacts(), expected);

        // Read again from the store, as a later session reads it.
        context->refresh(copy, false);
        // Reset after the refresh, so the zero expected below covers exactly the read of the facts
        // from the store.
        forgetDecodes();
        ASSERT_NE(copy->countingFacts(), nullptr);
        EXPECT_EQ(*copy->countingFacts(), expected);
        EXPECT_EQ(decodes(), 0);
        // Decodes the stored bytes directly, after the count has been checked, to show that the
        // archived node and the stored facts say the same.
        auto decoded = unarchiveNode(copy->nodeData());
        ASSERT_TRUE(decoded.ok() && *decoded);
        EXPECT_EQ(NodeCountingFacts::of(**decoded), expected);

        EXPECT_EQ(expected.hasBundle, kind.fixture.hasBundle);
        // Below two links the answer is none even when the fixture has an identifier; from two on
        // it is whatever identifier the fixture has, which may be none.
        EXPECT_EQ(expected.hardLinkIdentity(), kind.fixture.hardlinks >= 2 ? kind.fixture.fileResourceID : std::nullopt);
        (void)context->deleteObject(copy->equivalence());
        // Saves the deletion before the next round, in which savedCopy() makes group 1 again.
        ASSERT_TRUE(context->save().ok());
    }
}

// Stored facts count only for the bytes they were made with. When either side changes on its own,
// countingFacts() has to fall back on the node, and answers null when the bytes give no node.
TEST_F(NodeCountingFactsTests, BytesTheFactsWereNotMadeWithAnswerAsTheirNode) {
    const auto written = fileOfSize(4096);
    const auto other = fileOfSize(9000);
    struct Replacement {
        const char* name;
        std::function<void(QNDuplicate&)> replace;
        // None where the replaced bytes hold no readable node. The sizes 4096 and 9000 differ, so
        // facts left over from the written node could not pass for the other's.
        std::optional<NodeCountingFacts> expected;
    };
    const std::vector<Replacement> replacements = {
        {"another node's bytes", [&](QNDuplicate& copy) { copy.setNodeData(archived(*other)); }, NodeCountingFacts::of(*other)},
        {"damaged bytes", [](QNDuplicate& copy) { copy.setNodeData({0xff, 0x00, 0x01}); }, std::nullopt},
        {"no bytes", [](QNDuplicate& copy) { copy.setNodeData({}); }, std::nullopt},
        {"damaged facts",
         [](QNDuplicate& copy) {
             // Only the facts lose a byte here; the node bytes stay whole, so the written node's
             // facts must still come back.
             auto facts = std::get<objectstore::Bytes>(copy.valueReference(QNDuplicate::kNodeFactsKey));
             facts.pop_back();
             copy.setValue(QNDuplicate::kNodeFactsKey, facts);
         },
         NodeCountingFacts::of(*written)},
    };
    for (const auto& replacement : replacements) {
        SCOPED_TRACE(replacement.name);
        auto copy = savedCopy(written);
        replacement.replace(*copy);
        ASSERT_TRUE(context->save().ok());
        // The first pass asks the object as it is in memory, the second after it has been read
        // again from the store. The flag is printed on failure to tell the two apart.
        for (bool fault : {false, true}) {
            if (fault) context->refresh(copy, false);
            const auto* facts = copy->countingFacts();
            // The pointer becomes an optional so that a null answer compares with the expected
            // none.
            EXPECT_EQ(facts ? std::optional<NodeCountingFacts>(*facts) : std::nullopt, replacement.expected) << fault;
        }
        (void)context->deleteObject(copy->equivalence());
        ASSERT_TRUE(context->save().ok());
    }
}

TEST_F(NodeCountingFactsTests, UndoAndRedoOfANewNodeCarryItsFacts) {
    const auto first = fileOfSize(100);
    const auto second = fileOfSize(200);
    auto copy = savedCopy(first);
    ASSERT_TRUE(copy->setNode(second).ok());
    endTurn();
    EXPECT_EQ(copy->countingFacts()->diskSize, 200);

    // One count spans both the undo and the redo. Zero at the end means the facts moved together
    // with the bytes and were not worked out again by decoding.
    forgetDecodes();
    undo->undo();
    EXPECT_EQ(copy->nodeData(), archived(*first));
    ASSERT_NE(copy->countingFacts(), nullptr);
    EXPECT_EQ(*copy->countingFacts(), NodeCountingFacts::of(*first));
    undo->redo();
    ASSERT_NE(copy->countingFacts(), nullptr);
    EXPECT_EQ(*copy->countingFacts(), NodeCountingFacts::of(*second));
    EXPECT_EQ(decodes(), 0);
}

// Two outcomes give null but are remembered differently. Bytes that fail to decode are tried on
// each call, two calls making two decodes, while empty bytes are decoded once and their answer of
// no node is kept.
TEST_F(NodeCountingFactsTests, AFailedDecodingIsTriedAgainAndNoNodeIsKept) {
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
    auto copy = member(g, 1);
    copy->setNodeData({0xff});
    forgetDecodes();
    EXPECT_EQ(copy->countingFacts(), nullptr);
    EXPECT_EQ(copy->countingFacts(), nullptr);
    EXPECT_EQ(decodes(), 2);

    copy->setNodeData({});
    forgetDecodes();
    EXPECT_EQ(copy->countingFacts(), nullptr);
    EXPECT_EQ(copy->countingFacts(), nullptr);
    EXPECT_EQ(decodes(), 1);
}

TEST(NodeCountingFactsLayoutTests, FactsReadBackOnlyWithTheirOwnBytesAndStamp) {
    NodeCountingFacts facts{5000, 4999, 2, archive::Bytes{9, 8, 7}, NodeType::video, false};
    objectstore::Bytes archive(300);
    // Multiplying by 7 gives neighbouring bytes different values: 0, 7, 14, and at index 37 the
    // product 259 wraps to 3.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<std::uint8_t>(i * 7);
    // The facts are bound to the archive and to the stamp 42. Reading with the same archive and 43
    // must give nothing.
    const auto stored = facts.storedWith(archive, 42);
    ASSERT_TRUE(stored);
    EXPECT_EQ(NodeCountingFacts::readStored(*stored, archive, 42), facts);
    EXPECT_EQ(NodeCountingFacts::readStored(*stored, archive, 43), std::nullopt);
    // Every byte of the archive, and every length short of it, is part of the check.
    for (std::size_t i = 0; i < archive.size(); ++i) {
        auto changed = archive;
        changed[i] ^= 0x01;
        EXPECT_EQ(NodeCountingFacts::readStored(*stored, changed, 42), std::nullopt) << i;
        EXPECT_EQ(NodeCountingFacts::readStored(*stored, std::span(archive).first(i), 42), std::nullopt) << i;
    }
    // Facts cut short, grown or of another layout are no facts.
    for (std::size_t length : {std::size_t(0), std::size_t(51), stored->size() - 1, stored->size() + 1}) {
        auto resized = *stored;
        resized.resize(length);
        EXPECT_EQ(NodeCountingFacts::readStored(resized, archive, 42), std::nullopt) << length;
    }
    auto otherLayout = *stored;
    // Changing the first byte alone is enough for the facts to be refused.
    otherLayout[0] = 3;
    EXPECT_EQ(NodeCountingFacts::readStored(otherLayout, archive, 42), std::nullopt);
    // None means that no path was stored. It is not the same as an empty path, which the next test
    // stores and gets back as an empty string.
    EXPECT_EQ(NodeCountingFacts::readStoredPath(*stored, hashOfArchive(archive), 42), std::nullopt) << "stored without a path";

    // An identifier of 256 bytes cannot be stored. storedWith() then answers none, so a caller
    // must be ready to have no facts to keep.
    facts.fileResourceID = archive::Bytes(256, 1);
    EXPECT_EQ(facts.storedWith(archive, 42), std::nullopt);
}

TEST(NodeCountingFactsLayoutTests, APathStoredWithTheFactsIsReadBackOnlyWhileTheyHold) {
    const NodeCountingFacts facts{5000, 4999, 2, archive::Bytes{9, 8, 7}, NodeType::video, false};
    const objectstore::Bytes archive(120, 0x33);
    const auto hash = hashOfArchive(archive);
    // Path bytes are kept as they are: a name need not be UTF-8.
    for (const std::string& path : {std::string("/Volumes/Data/Movies/clip.mov"), std::string("/home/u/caf\xE9/x"), std::string()}) {
        SCOPED_TRACE(path);
        const auto stored = facts.storedWith(archive, 42, path);
        ASSERT_TRUE(stored);
        EXPECT_EQ(NodeCountingFacts::readStored(*stored, archive, 42), facts);
        // For the empty path this expects an optional holding an empty string, so a path of no
        // length must not be taken for a missing one.
        EXPECT_EQ(NodeCountingFacts::readStoredPath(*stored, hash, 42), path);
        EXPECT_EQ(NodeCountingFacts::readStoredPath(*stored, hash, 43), std::nullopt);
        // One flipped bit in the archive's hash is enough to refuse the path.
        EXPECT_EQ(NodeCountingFacts::readStoredPath(*stored, hash ^ 1, 42), std::nullopt);
        for (std::size_t length : {stored->size() - 1, stored->size() + 1, std::size_t(55)}) {
            auto resized = *stored;
            resized.resize(length);
            EXPECT_EQ(NodeCountingFacts::readStoredPath(resized, hash, 42), std::nullopt) << length;
            // This form of readStored() takes the archive's hash in place of its bytes and must
            // refuse the same damaged lengths as the path does.
            EXPECT_EQ(NodeCountingFacts::readStored(resized, hash, 42), std::nullopt) << length;
        }
    }
}

TEST_F(NodeCountingFactsTests, ACopysStoredPathIsItsNodesAndIsReadWithoutDecoding) {
    for (const auto& kind : nodeKinds()) {
        SCOPED_TRACE(kind.name);
        const auto node = nodeOf(kind);
        const auto url = node->url();
        ASSERT_TRUE(url);
        auto copy = savedCopy(node);
        context->refresh(copy, false);
        forgetDecodes();
        // Compared with the URL's native text, so the stored path has to match it byte for byte.
        EXPECT_EQ(copy->storedNodePath(), url->native());
        EXPECT_EQ(decodes(), 0);
        // Bytes the facts were not made with: no stored path, the node tells.
        copy->setNodeData(archived(*fileOfSize(10)));
        EXPECT_EQ(copy->storedNodePath(), std::nullopt);
        (void)context->deleteObject(copy->equivalence());
        ASSERT_TRUE(context->save().ok());
    }
}
