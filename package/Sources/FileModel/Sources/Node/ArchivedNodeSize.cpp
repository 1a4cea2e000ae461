/*
 * Follows one path through a parsed CBOR tree: envelope, object table, root node, attributes, disk
 * size. Objects name each other by their position in the table, so referencedObject() serves
 * twice, for the root node and then for the attributes that node refers to. Each step answers none
 * when the shape is not the one it expects, and archivedDiskSize() passes that none on to its
 * caller.
 */
#include "FileModel/Sources/Node/ArchivedNodeSize.h"

#include <string_view>
#include <utility>

#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "platform/archive/CborTree.h"
#include "platform/archive/WireFormat.h"

namespace quorin {

namespace {

using archive::CborTree;
using Kind = CborTree::Kind;

// The key NodeAttributes archives its disk size under (its round trip through archivedDiskSize is
// tested).
constexpr std::string_view kAttributesDiskSizeKey = "diskSize";

// The index has meaning only in the tree it was read from, and the name is a view that owns no
// text.
struct ArchivedObject {
    std::string_view className;
    CborTree::Index keys;
};

// The object a `{"$ref": n}` value names, when it is shaped as the archive reader requires.
std::optional<ArchivedObject> referencedObject(const CborTree& tree, CborTree::Index objects, CborTree::Index value) {
    if (tree.kind(value) != Kind::map) return std::nullopt;
    const auto entries = tree.entries(value);
    if (entries.size() != 1 || entries.front().key != archive::wire::kRefKey) return std::nullopt;
    const auto reference = entries.front().value;
    // The bound is checked before the walk below, which therefore stays inside the table: with
    // three objects, references 0 to 2 pass and 3 answers none.
    if (tree.kind(reference) != Kind::unsignedInteger || tree.at(reference).number >= tree.at(objects).size) return std::nullopt;
    CborTree::Index object = tree.firstElement(objects);
    // Elements are reached by stepping from the first, so reference 2 takes two steps.
    for (std::uint64_t i = 0; i < tree.at(reference).number; ++i) object = tree.nextElement(object);
    // With exactly two entries, finding both the class and the keys below also rules out a stray
    // third key.
    if (tree.kind(object) != Kind::map || tree.at(object).size != 2) return std::nullopt;
    const auto className = tree.find(object, archive::wire::kClassKey);
    const auto keys = tree.find(object, archive::wire::kKeysKey);
    if (!className || tree.kind(*className) != Kind::text || !keys || tree.kind(*keys) != Kind::map) return std::nullopt;
    return ArchivedObject{tree.text(*className), *keys};
}

// The envelope checks of the archive reader: its archiver, a version it reads, an object table.
std::optional<CborTree::Index> objectTable(const CborTree& tree, const archive::Limits& limits) {
    const auto top = CborTree::root();
    if (tree.kind(top) != Kind::map) return std::nullopt;
    const auto archiver = tree.find(top, archive::wire::kArchiverKey);
    if (!archiver || tree.kind(*archiver) != Kind::text || tree.text(*archiver) != archive::wire::kArchiverName) return std::nullopt;
    const auto version = tree.find(top, archive::wire::kVersionKey);
    if (!version || !tree.isInteger(*version) || tree.signedValue(*version) < 1 || tree.signedValue(*version) > archive::wire::kVersion) {
        return std::nullopt;
    }
    const auto objects = tree.find(top, archive::wire::kObjectsKey);
    if (!objects || tree.kind(*objects) != Kind::array || tree.at(*objects).size > limits.maxObjects) return std::nullopt;
    return objects;
}

// What Decoder::decodeInt64 reads: absent or nil is 0; a number of another kind or range does not
// decode.
std::optional<std::int64_t> int64Under(const CborTree& tree, CborTree::Index keys, std::string_view key) {
    const auto value = tree.find(keys, key);
    if (!value || tree.kind(*value) == Kind::null) return 0;
    if (tree.kind(*value) == Kind::negativeInteger) return tree.signedValue(*value);
    // A CBOR unsigned integer can reach 2^64-1. One above 2^63-1 answers none here, because the
    // cast below would turn it into a negative size.
    if (tree.kind(*value) != Kind::unsignedInteger || !std::in_range<std::int64_t>(tree.at(*value).number)) return std::nullopt;
    return static_cast<std::int64_t>(tree.at(*value).number);
}

}  // namespace

std::optional<std::int64_t> archivedDiskSize(const archive::Bytes& data) {
    const archive::Limits limits;
    if (data.empty() || data.size() > limits.maxBytes) return std::nullopt;
    // The depth limit is widened by the envelope's own levels, which the tree contains around the
    // archived objects.
    const auto tree = CborTree::parse(data, limits.maxDepth + archive::wire::kEnvelopeDepth);
    if (!tree.ok()) return std::nullopt;
    const auto objects = objectTable(*tree, limits);
    const auto top = objects ? tree->find(CborTree::root(), archive::wire::kTopKey) : std::nullopt;
    // `top` is set only when `objects` is, so this one test covers both dereferences.
    const auto node = top ? referencedObject(*tree, *objects, *top) : std::nullopt;
    if (!node || (node->className != QNFileNode::kArchiveClassName && node->className != QNDirectoryNode::kArchiveClassName)) {
        return std::nullopt;
    }
    const auto attributesValue = tree->find(node->keys, QNBaseNode::kAttributesKey);
    const auto attributes = attributesValue ? referencedObject(*tree, *objects, *attributesValue) : std::nullopt;
    if (!attributes || attributes->className != NodeAttributes::kArchiveClassName) return std::nullopt;
    return int64Under(*tree, attributes->keys, kAttributesDiskSizeKey);
}

}  // namespace quorin
