// Every duplicate of a results store keeps its node as an archive of its own: the cost of writing
// and reading back 100,000 file nodes one archive each, and the bytes one node takes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <QTimeZone>

#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"

namespace {

using namespace quorin;

// All nodes share one scan location object, while each gets its own node location, attributes and
// content. A node's file name, dates, sizes and resource id follow from its index, so two runs
// build the same nodes.
std::vector<std::shared_ptr<QNFileNode>> makeFileNodes(std::int64_t count) {
    const auto scan = std::make_shared<const ScanLocation>(FileUrl("/home/user/Pictures", true), archive::Bytes(420, 7),
                                                           "~/Pictures");
    std::vector<std::shared_ptr<QNFileNode>> nodes;
    nodes.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        char name[32];
        // Six digits are a minimum width, so index 7 gives IMG_000007.JPG and a larger index
        // simply grows longer. Even a 19-digit index needs 28 bytes with its terminator and fits
        // the buffer.
        std::snprintf(name, sizeof name, "IMG_%06lld.JPG", static_cast<long long>(i));
        NodeAttributes::Fields fields;
        fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i, QTimeZone::utc());
        fields.dateOfModification = fields.dateOfCreation;
        fields.diskSize = 4'194'304 + i;
        fields.exactSize = 4'190'000 + i;
        // The cast keeps the low byte of the index, so ids repeat every 256 nodes: nodes 1 and 257
        // both get sixteen bytes of value 1.
        fields.fileResourceID = archive::Bytes(16, static_cast<std::uint8_t>(i));
        fields.UTIType = "public.jpeg";
        fields.wasReadable = true;
        fields.wasWritable = true;
        // Seconds become nanoseconds: node 1 gets 1,600,000,001,000,000,000, which still fits a
        // signed 64-bit integer.
        fields.modificationTime = (1'600'000'000 + i) * 1'000'000'000LL;
        fields.statusChangeTime = fields.modificationTime;
        QNBaseNode::Parts parts;
        parts.location = std::make_shared<const NodeLocation>(
            scan, NodeLocation::Components{"2023", "Trip", name}, NodeLocation::Components{"~", "Pictures", "2023", "Trip", name});
        parts.attributes = std::make_shared<NodeAttributes>(fields);
        parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, archive::Bytes(20, 0xab));
        parts.type = NodeType::image;
        nodes.push_back(std::make_shared<QNFileNode>(std::move(parts)));
    }
    return nodes;
}

void encodeFileNodes(benchmark::State& state) {
    // Both benchmarks register the classes themselves, since a filter can run either one alone.
    registerFileModelArchiveClasses();
    const auto nodes = makeFileNodes(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Starting again at zero in each pass makes the counter below describe one pass, not the
        // sum of all passes.
        bytes = 0;
        for (const auto& node : nodes) {
            auto data = archiveNode(*node);
            if (!data) return state.SkipWithError("a node did not encode");
            bytes += data->size();
            benchmark::DoNotOptimize(data->data());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytesPerNode"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

void decodeFileNodes(benchmark::State& state) {
    registerFileModelArchiveClasses();
    std::vector<archive::Bytes> archives;
    std::size_t bytes = 0;
    // The archives are made before the timed loop, so the loop measures reading only. Their sizes
    // are summed once here, so no reset is needed as in the encoding benchmark.
    for (const auto& node : makeFileNodes(state.range(0))) {
        archives.push_back(*archiveNode(*node));
        bytes += archives.back().size();
    }
    for (auto _ : state) {
        for (const auto& data : archives) {
            auto node = unarchiveNode(data);
            // Two things are tested: that decoding gave a result, and that the node pointer inside
            // it is not null.
            if (!node || !*node) return state.SkipWithError("a node did not decode");
            benchmark::DoNotOptimize(node->get());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytesPerNode"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(encodeFileNodes)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeFileNodes)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
