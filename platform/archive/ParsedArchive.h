#pragma once
// An archive's bytes parsed once, for a reader that looks into the CBOR before it decodes the
// objects (a cleaning note's session is recognised by the form of its archived graph): decoding a
// parsed archive gives exactly what unarchive() gives for the same bytes and options, without
// parsing the bytes a second time.

#include <memory>

#include "platform/archive/Archive.h"
#include "platform/archive/CborTree.h"

namespace quorin::archive {

class ParsedArchive {
public:
    // Parses `data`, which must outlive the result, under `limits` (those of the decode to come);
    // the errors are those unarchive() gives for such bytes. `runs` are copied where their bytes
    // stand (CborTree::parse), which changes nothing parsed.
    static Result<ParsedArchive> parse(const Bytes& data, const Limits& limits, std::span<const CborTree::ParsedRun> runs = {});

    const CborTree& tree() const { return tree_; }

private:
    friend Result<CodablePtr> unarchive(ParsedArchive parsed, const DecodeOptions& options);
    ParsedArchive(const Bytes& data, const Limits& limits, CborTree tree);

    const Bytes* data_;
    Limits limits_;
    CborTree tree_;
};

// Decodes the root object of a parsed archive. Under other size or depth limits than it was parsed
// with, its bytes are parsed again under those of `options`, as unarchive() would.
Result<CodablePtr> unarchive(ParsedArchive parsed, const DecodeOptions& options);

// Typed convenience: the root must be a T (as unarchiveAs for bytes).
template <typename T>
Result<std::shared_ptr<const T>> unarchiveAs(ParsedArchive parsed, const DecodeOptions& options) {
    return rootAs<T>(unarchive(std::move(parsed), options));
}

}  // namespace quorin::archive
