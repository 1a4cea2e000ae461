// libFuzzer target: a document parsed with a run of another reads exactly as it reads alone. The
// input is two bytes choosing the run's elements, two choosing a byte to change, and a document;
// the run is taken from the document and the document is parsed again with one byte changed,
// with and without the run. Any difference between the two trees, a crash or a sanitizer report is
// a bug.
//
// Run with scripts/fuzz.sh ParsedRun.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/archive/CborTree.h"

namespace {

using quorin::archive::Bytes;
using quorin::archive::CborTree;

constexpr std::size_t kDepth = 12;

void require(bool condition) {
    if (!condition) std::abort();
}

void requireSameTrees(const CborTree& a, const CborTree& b) {
    require(a.at(CborTree::root()).end == b.at(CborTree::root()).end);
    for (CborTree::Index i = 0; i < a.at(CborTree::root()).end; ++i) {
        const auto& x = a.at(i);
        const auto& y = b.at(i);
        require(x.kind == y.kind && x.boolean == y.boolean && x.start == y.start && x.end == y.end && x.size == y.size);
        if (x.kind == CborTree::Kind::map) {
            const auto xs = a.entries(i);
            const auto ys = b.entries(i);
            for (std::size_t e = 0; e < xs.size(); ++e) require(xs[e].key == ys[e].key && xs[e].value == ys[e].value);
        } else if (x.kind == CborTree::Kind::text) {
            require(a.text(i) == b.text(i));
        } else if (x.kind == CborTree::Kind::bytes) {
            const auto xb = a.bytes(i);
            const auto yb = b.bytes(i);
            require(std::vector<std::uint8_t>(xb.begin(), xb.end()) == std::vector<std::uint8_t>(yb.begin(), yb.end()));
        } else {
            require(x.number == y.number);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::size_t first = data[0] % 8;
    const std::size_t last = first + data[1] % 4;
    const std::size_t changedAt = (std::size_t{data[2]} << 8 | data[3]);
    const Bytes document(data + 4, data + size);
    const auto recorded = CborTree::parse(document, kDepth);
    if (!recorded.ok()) return 0;
    std::vector<CborTree::ParsedRun> runs;
    if (auto run = recorded->runOf("$objects", first, last)) runs.push_back(std::move(*run));
    if (runs.empty()) return 0;

    const Bytes changed = [&] {
        Bytes bytes = document;
        if (changedAt < bytes.size()) bytes[changedAt] = static_cast<std::uint8_t>(bytes[changedAt] + 1);
        return bytes;
    }();
    for (const Bytes* parsed : {&document, &changed}) {
        const auto alone = CborTree::parse(*parsed, kDepth);
        const auto withRun = CborTree::parse(*parsed, kDepth, runs);
        require(alone.ok() == withRun.ok());
        if (!alone.ok()) {
            require(alone.error().code() == withRun.error().code());
            continue;
        }
        requireSameTrees(*alone, *withRun);
    }
    return 0;
}
