// Node-kind detection runs once for every enumerated item: the cost per item with an extension in
// the tables, and with one that is not (the type identifier then decides, through cached
// conformance answers).

#include <benchmark/benchmark.h>

#include "FileModel/Sources/Node/NodeType.h"

namespace {

using quorin::NodeType;
using quorin::VNodeType;

void detect(benchmark::State& state, NodeType::Attributes attributes) {
    NodeType::detectTypeOfNodeWithAttributes(attributes);  // builds the tables and warms the answers
    for (auto _ : state) {
        benchmark::DoNotOptimize(NodeType::detectTypeOfNodeWithAttributes(attributes));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// An extension in the tables: one lookup, no conformance test.
BENCHMARK_CAPTURE(detect, extensionKnown_mov, NodeType::Attributes{"mov", false, "com.apple.quicktime-movie", VNodeType::regular});
BENCHMARK_CAPTURE(detect, extensionKnown_zipLastKind, NodeType::Attributes{"zip", false, "public.zip-archive", VNodeType::regular});
// Extensions outside the tables: the identifier decides.
BENCHMARK_CAPTURE(detect, extensionUnknown_jpegImage, NodeType::Attributes{"jpg", false, "public.jpeg", VNodeType::regular});
BENCHMARK_CAPTURE(detect, extensionUnknown_plainTextDocument, NodeType::Attributes{"txt", false, "public.plain-text", VNodeType::regular});
BENCHMARK_CAPTURE(detect, extensionUnknown_dataIsOther, NodeType::Attributes{"bin", false, "public.data", VNodeType::regular});
BENCHMARK_CAPTURE(detect, extensionUnknown_folder, NodeType::Attributes{"d", true, "public.folder", VNodeType::directory, false, false});
BENCHMARK_CAPTURE(detect, noExtensionNoIdentifier, NodeType::Attributes{std::nullopt, false, std::nullopt, VNodeType::regular});

BENCHMARK_MAIN();
