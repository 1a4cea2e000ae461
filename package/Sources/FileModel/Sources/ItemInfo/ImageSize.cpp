/*
 * Compares, hashes and converts pixel sizes, both as plain values and as boxes. The box hands its
 * JSON work to the plain size, so the two share one format, while its archive form writes the two
 * integers directly. Neither import nor decode calls isWithinImageLimits, so a caller that needs
 * the limits must test them itself.
 */
#include "FileModel/Sources/ItemInfo/ImageSize.h"

#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// Mixing in the shifted seed makes the order count, so that 3 × 5 and 5 × 3 normally hash
// differently.
std::size_t combineHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Two 64-bit factors always fit 128 bits.
__extension__ using WideProduct = __int128;

// The cast must apply to a factor, not to the product: 4294967296 × 4294967296 is 2^64 and would
// overflow in 64 bits before being widened.
WideProduct area(const ImageSize& size) { return static_cast<WideProduct>(size.width) * size.height; }

}  // namespace

bool ImageSize::isWithinImageLimits() const {
    return width >= 0 && height >= 0 && width <= kMaximumImageDimension && height <= kMaximumImageDimension;
}

// This is no ordering and cannot serve as a sort predicate: 100 × 300 and 200 × 200 are each
// lesser than the other, one by width and one by height.
bool ImageSize::isAnyDimentionLesser(const ImageSize& first, const ImageSize& second) {
    return first.height < second.height || first.width < second.width;
}

// Both tests are strict, so 100 × 200 is not lesser than 150 × 200.
bool ImageSize::isAllDimentionsLesser(const ImageSize& first, const ImageSize& second) {
    return first.height < second.height && first.width < second.width;
}

bool ImageSize::isAreaLesser(const ImageSize& first, const ImageSize& second) { return area(first) < area(second); }

Result<JSONObject> ImageSize::exportJSONObject() const {
    JSONObject object;
    object.set(kWidthKey, width).set(kHeightKey, height);
    return object;
}

Result<ImageSize> ImageSize::importJSONObject(const JSONObject& object) {
    auto width = importValue<ImageSize, std::int64_t>(object, kWidthKey);
    if (!width) return width.error();
    auto height = importValue<ImageSize, std::int64_t>(object, kHeightKey);
    if (!height) return height.error();
    return ImageSize(*width, *height);
}

std::size_t ImageSize::hash() const {
    return combineHash(combineHash(0, std::hash<std::int64_t>()(width)), std::hash<std::int64_t>()(height));
}

const ImageSizeBoxPtr& ImageSizeBox::defaultBox() {
    // Built on the first call, which the language makes safe across threads; later calls return a
    // reference to the same pointer.
    static const ImageSizeBoxPtr box = std::make_shared<const ImageSizeBox>(512, 512);
    return box;
}

Result<JSONObject> ImageSizeBox::exportJSONObject() const { return boxed_.exportJSONObject(); }

Result<ImageSizeBox> ImageSizeBox::importJSONObject(const JSONObject& object) {
    auto size = ImageSize::importJSONObject(object);
    if (!size) return size.error();
    return ImageSizeBox(*size);
}

Result<void> ImageSizeBox::encode(archive::Encoder& encoder) const {
    encoder.encodeInt64(ImageSize::kWidthKey, boxed_.width);
    encoder.encodeInt64(ImageSize::kHeightKey, boxed_.height);
    return {};
}

Result<std::shared_ptr<ImageSizeBox>> ImageSizeBox::decode(archive::Decoder& decoder) {
    auto width = decoder.decodeInt64(ImageSize::kWidthKey);
    if (!width) return width.error();
    auto height = decoder.decodeInt64(ImageSize::kHeightKey);
    if (!height) return height.error();
    return std::make_shared<ImageSizeBox>(*width, *height);
}

}  // namespace quorin
