/*
 * Checks how a duplicate keeps its file or folder node as bytes and gets it back. In the round
 * trip setNode() fills the node data, the context saves and refreshes the duplicate, and node()
 * decodes what was saved. Other tests call archiveNode() and unarchiveNode() directly to show that
 * a root which is not a node is refused. The node coder is a setting outside any one store, so the
 * fixture installs it before each test and the last test puts it back.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/EntityTestSupport.h"
#include "FileModel/tests/NodeTestSupport.h"

using namespace quorin;
using filemodeltest::configuration;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;

namespace {

class StoredNodeCoderTests : public filemodeltest::EntityStore {
protected:
    void SetUp() override {
        EntityStore::SetUp();
        // Set anew each time because the coder outlives a test and may have been replaced by an
        // earlier one.
        setDuplicateNodeCoder(storedNodeCoder());
    }
};

}  // namespace

TEST_F(StoredNodeCoderTests, ADuplicatesNodeRoundTripsThroughItsNodeData) {
    auto g = group(1, {1, 2}, configuration(SelectionStrategy::older, 1, {}));
    NodeFixture folderFixture;
    folderFixture.relative = {"Pictures"};
    folderFixture.type = NodeType::other;
    const std::vector<std::shared_ptr<QNBaseNode>> written = {
        std::make_shared<QNFileNode>(nodeParts()),
        std::make_shared<QNDirectoryNode>(nodeParts(folderFixture), nullptr),
    };
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The group was made with members 1 and 2, so written[0] goes to member 1 and written[1]
        // to member 2.
        auto duplicate = member(g, static_cast<std::int64_t>(i + 1));
        ASSERT_TRUE(duplicate->setNode(written[i]).ok());
        EXPECT_FALSE(duplicate->nodeData().empty());
    }
    ASSERT_TRUE(context->save().ok());

    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        auto duplicate = member(g, static_cast<std::int64_t>(i + 1));
        // Makes node() work from the saved bytes. The pointer check below confirms that a new
        // object comes back and not the one given to setNode().
        context->refresh(duplicate, false);
        auto decoded = duplicate->node();
        ASSERT_TRUE(decoded);
        EXPECT_NE(decoded, written[i]);
        // The nodes are dereferenced first because typeid gives the dynamic type only for a
        // polymorphic object; on the pointers it would compare just the pointer type.
        const auto& decodedNode = *decoded;
        const auto& writtenNode = *written[i];
        EXPECT_EQ(typeid(decodedNode), typeid(writtenNode));
        EXPECT_EQ(decoded->path(), written[i]->path());
        EXPECT_EQ(decoded->type(), written[i]->type());
    }
}

TEST_F(StoredNodeCoderTests, EmptyOrDamagedNodeDataGivesNoNode) {
    auto g = group(1, {1}, configuration(SelectionStrategy::older, 1, {}));
    auto duplicate = member(g, 1);
    // No data gives a null node, the same answer as for the undecodable bytes below.
    EXPECT_EQ(duplicate->node(), nullptr);

    for (const auto& data : std::vector<objectstore::Bytes>{{0xff, 0x00}, {0xa1}}) {
        duplicate->setNodeData(data);
        ASSERT_TRUE(context->save().ok());
        context->refresh(duplicate, false);
        EXPECT_EQ(duplicate->node(), nullptr);
    }

    // An archive of another class at the root is refused, not read as a node.
    filemodeltest::registerClasses();
    auto notANode = archive::archive(nodeParts().attributes);
    ASSERT_TRUE(notANode.ok());
    EXPECT_FALSE(unarchiveNode(*notANode).ok());
}

TEST_F(StoredNodeCoderTests, TheRootIsAlwaysANodeKindWhateverTheOptionsAllowAndTheirHookRuns) {
    filemodeltest::registerClasses();
    auto node = archiveNode(QNFileNode(nodeParts()));
    ASSERT_TRUE(node.ok());
    auto notANode = archive::archive(nodeParts().attributes);
    ASSERT_TRUE(notANode.ok());
    // The sets admit nothing, only the class of the archive that must be refused, and the node
    // kinds. The outcome has to be the same for all three: the node decodes and the other archive
    // fails, so allowedClasses neither narrows nor widens what the root may be.
    const struct {
        const char* name;
        archive::AllowedClasses allowed;
    } cases[] = {
        {"none", {}},
        {"another class only", {nodeParts().attributes->archiveClassName()}},
        {"the node kinds", QNBaseNode::nodeClassNames()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        archive::DecodeOptions options;
        options.allowedClasses = c.allowed;
        std::size_t substituted = 0;
        // Counts its calls and returns the object unchanged, which shows that the caller's hook
        // still runs although the allowed root is fixed.
        options.substitute = [&substituted](const archive::CodablePtr& object) -> Result<archive::CodablePtr> {
            ++substituted;
            return object;
        };
        auto decoded = unarchiveNode(*node, options);
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        ASSERT_TRUE(*decoded);
        const auto& decodedNode = **decoded;
        EXPECT_EQ(typeid(decodedNode), typeid(QNFileNode));
        EXPECT_GT(substituted, 0u);
        EXPECT_FALSE(unarchiveNode(*notANode, options).ok());
    }
}

TEST(StoredNodeCoderModuleTests, TheModuleRegistersTheNodeCoderUnlessOneIsSet) {
    // Comes first so that any registration done while creating the module is over before the coder
    // is cleared; after that only the explicit call can fill it.
    FileModelModule::instance();
    setDuplicateNodeCoder({});
    registerStoredNodeCoder();
    EXPECT_TRUE(duplicateNodeCoder().decode);
    EXPECT_TRUE(duplicateNodeCoder().encode);

    // A store's own coder, registered first, is kept.
    DuplicateNodeCoder own;
    // Has decode but no encode. If encode is still empty after registering, the coder was neither
    // replaced nor topped up.
    own.decode = [](const QNDuplicate&) -> Result<std::shared_ptr<QNBaseNode>> { return std::shared_ptr<QNBaseNode>(); };
    setDuplicateNodeCoder(own);
    registerStoredNodeCoder();
    EXPECT_FALSE(duplicateNodeCoder().encode);
    // Puts the stored coder back for tests that run later in the same process.
    setDuplicateNodeCoder(storedNodeCoder());
}
