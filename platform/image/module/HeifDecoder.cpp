/*
 * Reads a HEIF file through libheif and turns its primary image, or that image's own thumbnail,
 * into a finished QImage or Bitmap. openHeifFile builds one object that holds the reader state,
 * the libheif context and the primary handle, and fills in the stored size and the Exif bytes;
 * pixels wait for a decode call. libheif fetches its data through the callbacks, which share one
 * file position, so the reader state must live as long as the context. Both decode paths meet in
 * decode(), which checks the limits, decodes and finishes the colours.
 */
#include "platform/image/module/HeifDecoder.h"

#include <libheif/heif.h>

#include <QByteArray>

#include <cstring>

#include "platform/image/ImageError.h"
#include "platform/image/ImageGeometry.h"
#include "platform/image/module/ImageFinishing.h"

namespace quorin::image {
namespace {

// 4 MiB. The file itself declares how large its ICC profile and Exif block are, so the size is
// checked against this before a buffer is allocated.
constexpr std::size_t kMaxMetadataBytes = 4 << 20;
// Decoding holds the YCbCr planes and the interleaved RGBA copy.
constexpr std::int64_t kDecodeBytesPerPixel = 6;

// The userdata of the callbacks below: its own ByteSource object and the offset that libheif moves
// by reading and seeking.
struct ReaderState {
    ByteSource source;
    std::int64_t position = 0;
};

std::int64_t readerPosition(void* userdata) { return static_cast<ReaderState*>(userdata)->position; }

int readerRead(void* data, size_t size, void* userdata) {
    auto* state = static_cast<ReaderState*>(userdata);
    auto got = state->source.readAt(state->position, data, size);
    // libheif expects exactly `size` bytes, so a short read counts as a failure, and the position
    // then stays where it was.
    if (!got || *got != size) return 1;
    state->position += static_cast<std::int64_t>(size);
    return 0;
}

int readerSeek(std::int64_t position, void* userdata) {
    auto* state = static_cast<ReaderState*>(userdata);
    // The end itself is a valid position; only an offset beyond it is refused.
    if (position < 0 || position > state->source.size()) return 1;
    state->position = position;
    return 0;
}

// The whole source is available from the start, so there is nothing to wait for: a target size is
// either within the source or beyond its end.
heif_reader_grow_status readerWait(std::int64_t targetSize, void* userdata) {
    const auto* state = static_cast<ReaderState*>(userdata);
    return targetSize <= state->source.size() ? heif_reader_grow_status_size_reached
                                              : heif_reader_grow_status_size_beyond_eof;
}

// The leading 1 is the version of libheif's reader interface, the one made up of these four
// callbacks.
const heif_reader kReader = {1, readerPosition, readerRead, readerSeek, readerWait};

// Sorts libheif's errors into the module's codes. The first test wins: invalid input whose subcode
// is an exceeded security limit is reported as too large, not as invalid. The message is copied
// into the result, so it does not depend on libheif's memory.
Error heifError(const heif_error& error, const char* context) {
    ImageErrorCode code = kDecodingFailed;
    if (error.code == heif_error_Memory_allocation_error || error.subcode == heif_suberror_Security_limit_exceeded) {
        code = kImageTooLarge;
    } else if (error.subcode == heif_suberror_End_of_data || error.code == heif_error_Invalid_input) {
        code = kInvalidImage;
    }
    return imageError(code, std::string(context) + ": " + (error.message ? error.message : "libheif error"));
}

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;

// Returns the raw ICC profile, or an empty array when the handle has none, describes its colours
// in another way, or the read fails. Empty is not an error: finishDecodedImage then treats the
// values as sRGB.
QByteArray iccProfileOf(const heif_image_handle* handle) {
    const auto type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_rICC && type != heif_color_profile_type_prof) return {};
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > kMaxMetadataBytes) return {};
    QByteArray profile(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
    return profile;
}

// Returns the first Exif block from its TIFF header on, or nothing when it is missing, too short,
// too large or unreadable.
std::vector<std::uint8_t> exifPayloadOf(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > kMaxMetadataBytes) return {};
    std::vector<std::uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    // The block starts with the offset of the TIFF header behind a 4-byte field.
    const std::uint32_t offset = (std::uint32_t{block[0]} << 24) | (std::uint32_t{block[1]} << 16) |
                                 (std::uint32_t{block[2]} << 8) | block[3];
    // size is at least 4 here, so the subtraction cannot wrap. With an offset field of 6, as when
    // "Exif\0\0" precedes the header, the payload starts at byte 10 of the block.
    if (offset > size - 4) return {};
    return std::vector<std::uint8_t>(block.begin() + 4 + offset, block.end());
}

class LibHeifFile final : public HeifFile {
public:
    std::int64_t storedWidth() const override { return width; }
    std::int64_t storedHeight() const override { return height; }
    const std::vector<std::uint8_t>& exifPayload() const override { return exif; }
    Result<Bitmap> decodeThumbnail(int maxPixelSize) const override {
        return bitmapResult(decodeThumbnailImage(maxPixelSize));
    }
    Result<Bitmap> decodeImage(int maxPixelSize) const override { return bitmapResult(decodeFullImage(maxPixelSize)); }
    Result<QImage> decodeThumbnailImage(int maxPixelSize) const;
    Result<QImage> decodeFullImage(int maxPixelSize) const;

    // Members are destroyed in reverse order: the primary handle is released first, then the
    // context is freed, then the reader it reads through goes. Keep this declaration order.
    std::unique_ptr<ReaderState> reader;
    std::unique_ptr<heif_context, ContextDeleter> context;
    HandlePtr primary;
    // Kept from opening, because the limits are applied again at each decode.
    DecodeLimits limits;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> exif;

    // Decodes one handle, the primary image or a thumbnail, at its full stored size and then
    // shrinks it to maxPixelSize. profileSource lends its ICC profile when the handle has none;
    // null means there is no second place to look.
    Result<QImage> decode(const heif_image_handle* handle, const heif_image_handle* profileSource, int maxPixelSize) const {
        const std::int64_t w = heif_image_handle_get_ispe_width(handle) > 0 ? heif_image_handle_get_ispe_width(handle)
                                                                            : heif_image_handle_get_width(handle);
        const std::int64_t h = heif_image_handle_get_ispe_height(handle) > 0 ? heif_image_handle_get_ispe_height(handle)
                                                                             : heif_image_handle_get_height(handle);
        if (w <= 0 || h <= 0) return imageError(kInvalidImage, "The HEIF image has no size.");
        // Tested before libheif allocates any pixels. An image of 4000 x 3000 has 12,000,000
        // pixels and is counted as 72,000,000 bytes.
        if (w * h > limits.maxPixelCount || w * h * kDecodeBytesPerPixel > limits.maxDecodedBytes) {
            return imageError(kImageTooLarge, "The HEIF image would need more memory than allowed.");
        }
        std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
        options->ignore_transformations = 1;
        // The QImage formats used below hold one byte per channel, so deeper images have to be
        // reduced here.
        options->convert_hdr_to_8bit = 1;
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        heif_image* decoded = nullptr;
        const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                                   alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                                   options.get());
        // Takes ownership before the error check, so the image is released on every way out.
        std::unique_ptr<heif_image, ImageDeleter> image(decoded);
        if (error.code != heif_error_Ok || !image) return heifError(error, "The HEIF image cannot be decoded");

        int stride = 0;
        // The stride is the length of a row in bytes and may include padding beyond the pixels.
        const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        const int planeWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int planeHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
        if (pixels == nullptr || planeWidth <= 0 || planeHeight <= 0) {
            return imageError(kDecodingFailed, "The HEIF image has no pixels.");
        }
        // The view only borrows libheif's pixels, so `image` must outlive it. The format has to
        // match the chroma requested above, and the stride must be passed because QImage would
        // otherwise assume rows aligned to 4 bytes.
        const QImage view(pixels, planeWidth, planeHeight, stride,
                          alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QByteArray profile = iccProfileOf(handle);
        // Without this, a thumbnail lacking a profile would be read as sRGB and could differ in
        // colour from the full image.
        if (profile.isEmpty() && profileSource != nullptr) profile = iccProfileOf(profileSource);
        // finishDecodedImage makes its own copy before the libheif image is released.
        QImage finished = finishDecodedImage(view, profile, maxPixelSize);
        if (finished.isNull()) return imageError(kImageTooLarge, "No memory for the decoded HEIF image.");
        return finished;
    }
};

// Tries the first thumbnail and falls back to the full image when there is none, its handle cannot
// be had, its shape does not match or its decoding fails. A thumbnail error is therefore not
// reported to the caller.
Result<QImage> LibHeifFile::decodeThumbnailImage(int maxPixelSize) const {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), &id, 1) == 1) {
        heif_image_handle* thumbnail = nullptr;
        const heif_error error = heif_image_handle_get_thumbnail(primary.get(), id, &thumbnail);
        HandlePtr handle(thumbnail);
        if (error.code == heif_error_Ok && handle) {
            const std::int64_t tw = heif_image_handle_get_ispe_width(thumbnail);
            const std::int64_t th = heif_image_handle_get_ispe_height(thumbnail);
            // Compares the thumbnail's ispe with the stored size of the primary image, so that a
            // rotation applied to only one of them does not swap the sides.
            if (thumbnailAspectMatches(tw, th, width, height)) {
                auto image = decode(thumbnail, primary.get(), maxPixelSize);
                if (image) return image;
            }
        }
    }
    return decodeFullImage(maxPixelSize);
}

Result<QImage> LibHeifFile::decodeFullImage(int maxPixelSize) const {
    return decode(primary.get(), nullptr, maxPixelSize);
}

}  // namespace

// Opens the file in a fixed order: reader state, context, primary handle, size, Exif. An early
// return destroys the partly built object, which releases whatever it already owns.
Result<std::unique_ptr<HeifFile>> openHeifFile(const ByteSource& source, const DecodeLimits& limits) {
    auto impl = std::make_unique<LibHeifFile>();
    impl->limits = limits;
    impl->reader = std::make_unique<ReaderState>(ReaderState{source, 0});
    impl->context.reset(heif_context_alloc());
    if (!impl->context) return imageError(kImageTooLarge, "No memory for a HEIF reader.");
    heif_context_set_max_decoding_threads(impl->context.get(), limits.heifDecodingThreads);
    // The context keeps the addresses of kReader and the reader state and reads through them again
    // while decoding. That is why the state sits on the heap inside the object, where moving the
    // owning pointer does not change its address.
    heif_error error = heif_context_read_from_reader(impl->context.get(), &kReader, impl->reader.get(), nullptr);
    if (error.code != heif_error_Ok) return heifError(error, "The HEIF file cannot be read");
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(impl->context.get(), &primary);
    // Handed over before the error check so that it is released on failure; the raw pointer stays
    // usable below because impl owns the handle.
    impl->primary.reset(primary);
    if (error.code != heif_error_Ok || !impl->primary) return heifError(error, "The HEIF file has no image");

    // Depending on the libheif version the handle's size may have the transforms applied; ispe never has.
    const std::int64_t ispeWidth = heif_image_handle_get_ispe_width(primary);
    const std::int64_t ispeHeight = heif_image_handle_get_ispe_height(primary);
    impl->width = ispeWidth > 0 ? ispeWidth : heif_image_handle_get_width(primary);
    impl->height = ispeHeight > 0 ? ispeHeight : heif_image_handle_get_height(primary);
    if (impl->width <= 0 || impl->height <= 0) return imageError(kInvalidImage, "The HEIF image has no size.");
    // Copied once at opening, so exifPayload() can return a reference that holds as long as the
    // object. A missing or damaged block leaves it empty and does not fail the opening.
    impl->exif = exifPayloadOf(primary);
    return std::unique_ptr<HeifFile>(std::move(impl));
}

}  // namespace quorin::image
