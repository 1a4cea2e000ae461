// Feeds arbitrary bytes to the payload locator. Besides memory errors, it stops on any answer that
// breaks the locator's promises: ranges out of order, empty, or outside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/AudioPayloadLocator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::audio;
    MemoryReader reader(std::as_bytes(std::span(data, size)));
    auto location = AudioPayloadLocator::locate(reader);
    if (!location.ok()) return 0;
    if (location->ranges.has_value() != hasTagInvariantPayload(location->container)) std::abort();
    if (!location->ranges) return 0;
    if (location->ranges->empty()) std::abort();
    std::uint64_t previousEnd = 0;
    for (const auto& range : *location->ranges) {
        if (range.length == 0 || range.offset < previousEnd || range.offset > size || range.length > size - range.offset) {
            std::abort();
        }
        previousEnd = range.end();
    }
    return 0;
}
