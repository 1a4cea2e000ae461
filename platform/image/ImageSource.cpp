/*
 * Turns a file or a byte buffer into an ImageSource in two stages: opening reads the layout, and
 * pixels are decoded only on request. Both factories build an Impl, set its limits and run
 * readLayout, which sniffs the format, loads the codecs and fills in the stored size, the
 * properties and any embedded thumbnail. An Impl reaches a caller only after readLayout succeeds,
 * so the const decode methods can rely on codecs, and for HEIF on heif, being set. Thumbnails try
 * the embedded JPEG first and fall back to the main image.
 */
#include "platform/image/ImageSource.h"

#include <array>

#include "platform/image/ChunkStructures.h"
#include "platform/image/HeifTransforms.h"
#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageGeometry.h"
#include "platform/image/JpegStructure.h"

namespace quorin::image {
namespace {

// EXIF blocks are small; a larger one is damaged or hostile and is skipped, not read.
constexpr std::int64_t kMaxExifBlockBytes = 4 << 20;
// A TIFF file is its own EXIF block, so its metadata is read only when the whole file is this small.
constexpr std::int64_t kMaxTiffMetadataFileBytes = 32 << 20;

std::optional<ExifFacts> readExifSpan(const ImageCodecs& codecs, const ByteSource& source,
                                      const std::optional<ByteSpan>& span) {
    // The length is bounded before the cast and the read. A failure here yields no facts, which
    // leaves the open itself successful.
    if (!span || span->length <= 0 || span->length > kMaxExifBlockBytes) return std::nullopt;
    auto bytes = source.readRange(span->offset, static_cast<std::size_t>(span->length));
    if (!bytes) return std::nullopt;
    return codecs.readExifPayload(bytes->data(), bytes->size());
}

// Without its decoders no image can be read: the file is an invalid image to its callers, with
// the reason the codecs are missing beneath.
Error unreadableWithoutCodecs(const Error& cause) {
    Error error = imageError(kInvalidImage, "The image decoders could not be loaded.");
    error.setUnderlying(cause);
    return error;
}

Error withPath(Error error, const std::filesystem::path& path) {
    error.setInfo(Error::kFilePathKey, path);
    return error;
}

}  // namespace

// The value is taken to lie in 1 to 8; an absent one counts as unturned.
bool orientationSwapsSides(std::optional<std::int64_t> orientation) { return orientation && *orientation > 4; }

// For example, 4000 × 3000 with orientation 6 becomes 3000 × 4000, while orientation 3, a half
// turn, leaves it as stored.
PixelSize orientedSize(PixelSize stored, std::optional<std::int64_t> orientation) {
    return orientationSwapsSides(orientation) ? PixelSize{stored.height, stored.width} : stored;
}

struct ImageSource::Impl {
    ByteSource bytes;
    const ImageCodecs* codecs = nullptr;  // set once the data is known to be an image
    DecodeLimits limits;
    ImageFormat format = ImageFormat::jpeg;
    PixelSize stored;
    ImageProperties properties;
    // JPEG bytes from the EXIF block, still compressed; empty when there are none.
    std::vector<std::uint8_t> embeddedThumbnail;
    // Set only when format is heif; decode relies on that pairing.
    std::unique_ptr<HeifFile> heif;

    explicit Impl(ByteSource source) : bytes(std::move(source)) {}

    Result<void> readLayout();
    void takeExif(std::optional<ExifFacts> facts);
    std::optional<Bitmap> decodeEmbeddedThumbnail(int maxPixelSize) const;
    Result<Bitmap> decode(int maxPixelSize) const;
};

Result<void> ImageSource::Impl::readLayout() {
    std::array<std::uint8_t, 64> header{};
    auto got = bytes.readAt(0, header.data(), header.size());
    if (!got) return got.error();
    // The count read, not the buffer size, goes to the sniffer, so a file under 64 bytes is not
    // judged by the zero padding.
    const auto sniffed = sniffFormat(header.data(), *got);
    if (!sniffed) return imageError(kInvalidImage, "The data is no image of a known format.");
    format = *sniffed;
    // Loaded only now: data that is no image never costs the process its decoders.
    const auto& loaded = imageCodecs();
    if (!loaded) return unreadableWithoutCodecs(loaded.error());
    codecs = *loaded;

    switch (format) {
    case ImageFormat::jpeg: {
        auto structure = readJpegStructure(bytes);
        if (!structure) return structure.error();
        stored = {structure->width, structure->height};
        takeExif(readExifSpan(*codecs, bytes, structure->exifBlock));
        break;
    }
    case ImageFormat::png: {
        auto structure = readPngStructure(bytes);
        if (!structure) return structure.error();
        stored = {structure->width, structure->height};
        takeExif(readExifSpan(*codecs, bytes, structure->exifBlock));
        break;
    }
    case ImageFormat::webp: {
        // The structure supplies the EXIF span and can fail the open; the size comes from the Qt
        // facts.
        auto structure = readWebpStructure(bytes);
        if (!structure) return structure.error();
        auto facts = codecs->readQtImageFacts(bytes, format);
        if (!facts) return facts.error();
        stored = {facts->width, facts->height};
        takeExif(readExifSpan(*codecs, bytes, structure->exifBlock));
        break;
    }
    case ImageFormat::heif: {
        // The opened HEIF object is kept, because decode later asks it for pixels instead of going
        // through the codecs.
        auto file = codecs->openHeif(bytes, limits);
        if (!file) return file.error();
        heif = std::move(file).value();
        stored = {heif->storedWidth(), heif->storedHeight()};
        const auto& payload = heif->exifPayload();
        // Runs before the orientation below is written, so that the value from the transforms is
        // the one that stays.
        takeExif(codecs->readExifPayload(payload.data(), payload.size()));
        // The file's transforms decide how it is shown, whatever its EXIF block says.
        if (auto orientation = readHeifOrientation(bytes)) properties.values[key::kOrientation] = *orientation;
        break;
    }
    case ImageFormat::tiff: {
        auto facts = codecs->readQtImageFacts(bytes, format);
        if (!facts) return facts.error();
        stored = {facts->width, facts->height};
        if (bytes.size() <= kMaxTiffMetadataFileBytes) {
            takeExif(readExifSpan(*codecs, bytes, ByteSpan{0, bytes.size()}));
        }
        break;
    }
    case ImageFormat::gif:
    case ImageFormat::bmp: {
        auto facts = codecs->readQtImageFacts(bytes, format);
        if (!facts) return facts.error();
        stored = {facts->width, facts->height};
        break;
    }
    }
    // Written after any EXIF merge, so these two keys hold the size found in the layout.
    properties.values[key::kPixelWidth] = stored.width;
    properties.values[key::kPixelHeight] = stored.height;
    return {};
}

void ImageSource::Impl::takeExif(std::optional<ExifFacts> facts) {
    if (!facts) return;
    // The thumbnail is moved out first, because the next line gives the rest of the facts away.
    embeddedThumbnail = std::move(facts->jpegThumbnail);
    mergeExifFacts(std::move(*facts), properties);
}

// An empty result means "use the main image": a damaged, ill-proportioned or undecodable thumbnail
// costs the shortcut, not the request.
std::optional<Bitmap> ImageSource::Impl::decodeEmbeddedThumbnail(int maxPixelSize) const {
    if (embeddedThumbnail.empty()) return std::nullopt;
    const ByteSource thumbnail = ByteSource::fromBytes(embeddedThumbnail);
    // The thumbnail's own frame header gives its size, so its shape is compared before any of its
    // pixels are decoded.
    auto structure = readJpegStructure(thumbnail);
    if (!structure || !thumbnailAspectMatches(structure->width, structure->height, stored.width, stored.height)) {
        return std::nullopt;
    }
    auto image = codecs->decodeJpeg(thumbnail, maxPixelSize, limits);
    if (!image) return std::nullopt;
    return std::move(image).value();
}

Result<Bitmap> ImageSource::Impl::decode(int maxPixelSize) const {
    switch (format) {
    case ImageFormat::jpeg:
        return codecs->decodeJpeg(bytes, maxPixelSize, limits);
    case ImageFormat::heif:
        // A size of 0 asks for the full image, which for HEIF is a separate call.
        return maxPixelSize > 0 ? heif->decodeThumbnail(maxPixelSize) : heif->decodeImage(0);
    default:
        return codecs->decodeWithQt(bytes, format, maxPixelSize, limits);
    }
}

ImageSource::ImageSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here because Impl must be complete where its
// unique_ptr deletes it. A moved-from source holds no Impl, so it may only be assigned to or
// destroyed.
ImageSource::ImageSource(ImageSource&&) noexcept = default;
ImageSource& ImageSource::operator=(ImageSource&&) noexcept = default;
ImageSource::~ImageSource() = default;

Result<ImageSource> ImageSource::open(const std::filesystem::path& path, const DecodeLimits& limits,
                                      const std::optional<FileIdentity>& expected) {
    auto bytes = ByteSource::openFile(path, expected);
    if (!bytes) return bytes.error();
    auto impl = std::make_unique<Impl>(std::move(bytes).value());
    // The limits go in before readLayout, which passes them to the HEIF reader; set later, that
    // reader would have been opened with the defaults.
    impl->limits = limits;
    // Layout errors gain the path here, since readLayout sees only bytes. An error from openFile
    // is returned as it came.
    if (auto layout = impl->readLayout(); !layout) return withPath(layout.error(), path);
    return ImageSource(std::move(impl));
}

Result<ImageSource> ImageSource::openData(std::vector<std::uint8_t> data, const DecodeLimits& limits) {
    auto impl = std::make_unique<Impl>(ByteSource::fromBytes(std::move(data)));
    impl->limits = limits;
    if (auto layout = impl->readLayout(); !layout) return layout.error();
    return ImageSource(std::move(impl));
}

ImageFormat ImageSource::format() const { return impl_->format; }
PixelSize ImageSource::storedSize() const { return impl_->stored; }
const ImageProperties& ImageSource::properties() const { return impl_->properties; }
bool ImageSource::hasEmbeddedThumbnail() const { return !impl_->embeddedThumbnail.empty(); }

std::optional<std::int64_t> ImageSource::orientation() const {
    return integerValue(impl_->properties.values, key::kOrientation);
}

Result<Bitmap> ImageSource::createThumbnail(int maxPixelSize) const {
    // Zero and negative sizes become a full decode, so the embedded thumbnail is never returned
    // for them.
    if (maxPixelSize <= 0) return createImage();
    // Only the shape is matched, so a 160 × 120 thumbnail can answer a request for 1000 and come
    // out smaller than asked.
    if (auto embedded = impl_->decodeEmbeddedThumbnail(maxPixelSize)) return std::move(*embedded);
    return impl_->decode(maxPixelSize);
}

Result<Bitmap> ImageSource::createImage() const { return impl_->decode(0); }

}  // namespace quorin::image
