/*
 * Parses archive bytes into a CBOR tree once, then gives an ArchiveReader either that tree or,
 * when the byte or depth limits differ, the original bytes.
 */
#include "platform/archive/ParsedArchive.h"

#include "platform/archive/ArchiveReader.h"

namespace quorin::archive {

namespace {

// The limits the parse itself applies; the object count is checked by the decode.
bool parsesAlike(const Limits& a, const Limits& b) { return a.maxBytes == b.maxBytes && a.maxDepth == b.maxDepth; }

}  // namespace

Result<ParsedArchive> ParsedArchive::parse(const Bytes& data, const Limits& limits, std::span<const CborTree::ParsedRun> runs) {
    auto tree = parseBoundedCbor(data, limits, runs);
    if (!tree.ok()) return tree.error();
    return ParsedArchive(data, limits, std::move(*tree));
}

ParsedArchive::ParsedArchive(const Bytes& data, const Limits& limits, CborTree tree)
    : data_(&data), limits_(limits), tree_(std::move(tree)) {}

Result<CodablePtr> unarchive(ParsedArchive parsed, const DecodeOptions& options) {
    ArchiveReader reader(options);
    // parse() kept only a pointer to the caller's bytes, so they must still be alive when this
    // branch reads them again.
    if (!parsesAlike(parsed.limits_, options.limits)) return reader.read(*parsed.data_);
    return reader.read(std::move(parsed.tree_));
}

}  // namespace quorin::archive
