/*
 * Checks that the disk size read straight from archived bytes agrees with the node those bytes
 * decode to. The helpers build archives, some from real nodes and some written key by key to hold
 * mismatched contents, and one table pairs each archive with the size expected. Where a size comes
 * back, the bytes are also decoded in full and the node is asked for its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/Node/ArchivedNodeSize.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "platform/archive/Encoder.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::NodeFixture;
using filemodeltest::nodeParts;

namespace {

// A failure to archive is recorded as a test failure and yields empty bytes, so a failed result is
// never dereferenced.
archive::Bytes archived(const archive::CodablePtr& root) {
    filemodeltest::registerClasses();
    auto bytes = archive::archive(root);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : archive::Bytes{};
}

archive::Bytes archivedNode(const QNBaseNode& node) {
    filemodeltest::registerClasses();
    auto bytes = archiveNode(node);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : archive::Bytes{};
}

// A node of class `className` with `attributes` under its attributes key.
archive::Bytes nodeWithAttributes(const std::string& className, const archive::CodablePtr& attributes) {
    // Only the class name and attributes vary between calls; the other keys are filled in alike,
    // so a case's result turns on the two arguments.
    const auto parts = nodeParts();
    return archived(std::make_shared<HandWritten>(className, [parts, attributes](archive::Encoder& encoder) {
        encoder.encodeObject(QNBaseNode::kLocationKey, parts.location);
        encoder.encodeObject(QNBaseNode::kAttributesKey, attributes);
        encoder.encodeObject(QNBaseNode::kContentKey, parts.content);
        encoder.encodeString(QNBaseNode::kTypeKey, "audio");
    }));
}

// Carries the class name of real attributes but leaves the keys to the caller, so a case can store
// diskSize with the wrong kind or range.
archive::CodablePtr attributesWriting(HandWritten::Writer write) {
    return std::make_shared<HandWritten>(NodeAttributes::kArchiveClassName, std::move(write));
}

NodeFixture sized(std::int64_t size) {
    NodeFixture fixture;
    fixture.diskSize = size;
    // One more than the disk size, so reading the wrong field would show: 4097 in place of 4096.
    fixture.exactSize = size + 1;
    return fixture;
}

}  // namespace

// The size read from the bytes is the size of the node they decode to, or none where only the node
// can tell; never a size the node would not have.
TEST(ArchivedNodeSizeTests, TheSizeIsTheDecodedNodesOrNone) {
    NodeFixture folder = sized(8192);
    folder.relative = {"Pictures"};
    folder.type = NodeType::other;
    struct Case {
        const char* name;
        archive::Bytes data;
        std::optional<std::int64_t> size;
    };
    // 5 << 40 is 5497558138880, well past 2^32, so a size cut to 32 bits would not match. The
    // unsigned value with all 64 bits set is above the largest std::int64_t and must give no size.
    const Case cases[] = {
        {"a file node", archivedNode(QNFileNode(nodeParts(sized(4096)))), 4096},
        {"a folder node", archivedNode(QNDirectoryNode(nodeParts(folder), nullptr)), 8192},
        {"a size past 32 bits", archivedNode(QNFileNode(nodeParts(sized(std::int64_t{5} << 40)))), std::int64_t{5} << 40},
        {"no node", {}, std::nullopt},
        {"not CBOR", {0xff, 0x00}, std::nullopt},
        {"CBOR that is no archive", {0xa1}, std::nullopt},
        {"attributes at the root", archived(nodeParts().attributes), std::nullopt},
        // A library item answers its size from its files, not from its attributes.
        {"a library item", nodeWithAttributes("QNPhotosLibraryItemNode", nodeParts().attributes), std::nullopt},
        {"attributes of another class",
         nodeWithAttributes(QNFileNode::kArchiveClassName,
                            std::make_shared<HandWritten>("ScanLocation", [](archive::Encoder& e) { e.encodeInt64("diskSize", 5); })),
         std::nullopt},
        {"a size of another kind",
         nodeWithAttributes(QNFileNode::kArchiveClassName, attributesWriting([](archive::Encoder& e) { e.encodeString("diskSize", "5"); })),
         std::nullopt},
        {"a size past 64 bits",
         nodeWithAttributes(QNFileNode::kArchiveClassName,
                            attributesWriting([](archive::Encoder& e) { e.encodeUInt64("diskSize", ~std::uint64_t{0}); })),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = archivedDiskSize(c.data);
        EXPECT_EQ(size, c.size);
        // Without a size there is nothing to compare, and some of these inputs are not nodes at
        // all.
        if (!size) continue;
        auto node = unarchiveNode(c.data);
        // Ends the test on failure, as the next line dereferences the node.
        ASSERT_TRUE(node.ok() && *node);
        EXPECT_EQ((*node)->diskSize(), *size);
    }
}
