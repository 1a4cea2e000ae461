// libFuzzer target over the image entry point: open any bytes as an image, read its properties,
// make the hashable thumbnail and hash it. Whatever the input, the process must live, stay within
// the decode limits and never read out of bounds.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EquivalenceAccumulation/Sources/QNImageHashCalculation.h"
#include "platform/image/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin;
    image::DecodeLimits limits;
    // Small limits keep each run fast and well below the fuzzer's memory ceiling.
    limits.maxPixelCount = std::int64_t{1} << 22;
    limits.maxDecodedBytes = std::int64_t{64} << 20;
    auto source = image::ImageSource::openData(std::vector<std::uint8_t>(data, data + size), limits);
    if (!source) return 0;
    const auto& properties = source->properties();
    if (properties.gps) (void)image::numberValue(*properties.gps, image::key::kGPSLatitude);
    const auto stored = image::orientedSize(source->storedSize(), source->orientation());
    if (auto thumbnail = TZCreateHashableThumbnailFromImageSource(*source, stored.width, stored.height)) {
        PerceptualHashes hashes{};
        (void)TZImageHashForImage(*thumbnail, hashes);
    }
    return 0;
}
