/*
 * Decodes a JPEG from a ByteSource through libjpeg, with its own source and error managers.
 * decodeJpeg allocates a DecodeState, wires the callbacks into it and calls runDecode, which reads
 * the header, checks the limits, chooses a scale and reads the rows. Fatal errors jump back to the
 * setjmp in runDecode, while warnings only set flags that are checked after the last row. Whatever
 * the outcome, decodeJpeg then destroys the libjpeg object, and finishes the image if there is
 * one.
 */
#include "platform/image/module/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <QByteArray>

#include "platform/image/ImageError.h"
#include "platform/image/ImageGeometry.h"
#include "platform/image/module/ImageFinishing.h"

namespace quorin::image {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;

// pub must stay the first member: the callbacks get a pointer to it and cast it back to the whole
// ErrorManager. The two flags tell truncated data from corrupt data once decoding has stopped.
struct ErrorManager {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool dataEnded = false;
    bool corrupt = false;
};

// pub comes first for the same cast as in ErrorManager. offset is the place in the source just
// behind the buffered bytes, where the next read starts.
struct SourceManager {
    jpeg_source_mgr pub{};
    const ByteSource* source = nullptr;
    std::int64_t offset = 0;
    JOCTET buffer[kInputBufferSize] = {};
};

// Everything one decode owns. libjpeg leaves through longjmp, so nothing with a destructor may be
// created between setjmp and the end of the libjpeg calls: it all lives here, made beforehand.
struct DecodeState {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    SourceManager input;
    int maxPixelSize = 0;
    DecodeLimits limits;
    QImage image;
    QByteArray iccProfile;
    std::vector<JSAMPLE> cmykRow;
    ImageErrorCode failure = kDecodingFailed;
    // May point into errors.message, so it must be used while the state is alive.
    const char* failureText = nullptr;
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, and
// msg_code stays set for runDecode to inspect.
[[noreturn]] void exitWithError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void recordMessage(j_common_ptr info, int level) {
    // Negative levels are warnings; trace messages start at 0.
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    // Warnings about the entropy-coded data mean libjpeg fills the rest with grey: the image is
    // damaged, and a damaged image must not pass as a good one.
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
        errors->dataEnded = true;
        break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        errors->corrupt = true;
        break;
    default:
        break;
    }
    info->err->num_warnings++;
}

// Nothing to prepare: the zeroed source manager has no buffered bytes, so the first access calls
// fillInput.
void initSource(j_decompress_ptr) {}

// 0 at the end of the data and on a read error; a plain value, as fillInput may leave by longjmp.
std::size_t readInput(SourceManager& input) {
    auto got = input.source->readAt(input.offset, input.buffer, kInputBufferSize);
    return got ? *got : 0;
}

boolean fillInput(j_decompress_ptr info) {
    auto* input = reinterpret_cast<SourceManager*>(info->src);
    const std::size_t got = readInput(*input);
    if (got == 0) {
        // Set before error_exit, which does not come back; runDecode looks at this flag first and
        // reports incomplete data.
        reinterpret_cast<ErrorManager*>(info->err)->dataEnded = true;
        info->err->msg_code = JERR_INPUT_EOF;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    input->offset += static_cast<std::int64_t>(got);
    input->pub.next_input_byte = input->buffer;
    input->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    auto* input = reinterpret_cast<SourceManager*>(info->src);
    if (count <= 0) return;
    if (static_cast<std::size_t>(count) <= input->pub.bytes_in_buffer) {
        input->pub.next_input_byte += count;
        input->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
        return;
    }
    // The buffered rest is already counted in offset, so only the remainder is added. Skipping
    // 1500 bytes with 1000 buffered moves offset on by 500, and the emptied buffer makes libjpeg
    // call fillInput there.
    input->offset += count - static_cast<long>(input->pub.bytes_in_buffer);
    input->pub.bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr) {}

// The smallest DCT scaling (n/8) whose output still covers the wanted largest side, so the final
// smooth scaling only ever shrinks.
int scaleNumerator(const jpeg_decompress_struct& info, int maxPixelSize) {
    const long largest = std::max<long>(info.image_width, info.image_height);
    if (maxPixelSize <= 0 || largest <= maxPixelSize) return 8;
    for (int numerator = 1; numerator < 8; ++numerator) {
        // Rounds up as libjpeg does. For a largest side of 4000 and a wanted 1000, 1/8 gives 500,
        // which is too small, and 2/8 gives 1000, so the result is 2.
        if ((largest * numerator + 7) / 8 >= maxPixelSize) return numerator;
    }
    return 8;
}

bool refuse(DecodeState& state, ImageErrorCode code, const char* text) {
    state.failure = code;
    state.failureText = text;
    return false;
}

// Turns a CMYK row into opaque RGB by multiplying each colour with black. The formula needs
// inverted values, where 255 means no ink: c = 200 and k = 128 give a red of 200 * 128 / 255 =
// 100. Rows that are not stored inverted are flipped first.
void storeCmykRow(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width, bool adobeInverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!adobeInverted) {
            c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Runs every libjpeg step that may jump. False means failure and failureText are set. Results are
// kept in state, not in locals, because they must survive a longjmp.
bool runDecode(DecodeState& state) {
    jpeg_decompress_struct& info = state.info;
    // Reached a second time, with a nonzero value, when exitWithError jumps. Truncation is tested
    // first because it is known from a flag, whatever the message code says.
    if (setjmp(state.errors.jump) != 0) {
        const auto code = info.err->msg_code;
        if (state.errors.dataEnded) return refuse(state, kInvalidImage, "The JPEG data is incomplete.");
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) {
            return refuse(state, kImageTooLarge, "The JPEG image needs more memory than allowed.");
        }
        return refuse(state, kDecodingFailed, state.errors.message);
    }

    // Must come before the header is read: libjpeg drops APP2 segments unless told to keep them,
    // and the ICC profile is carried there.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return refuse(state, kInvalidImage, "No JPEG image.");
    const std::int64_t storedPixels = std::int64_t{info.image_width} * info.image_height;
    if (storedPixels > state.limits.maxPixelCount) {
        return refuse(state, kImageTooLarge, "The JPEG image has more pixels than allowed.");
    }

    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&info, &icc, &iccLength) && icc != nullptr) {
        state.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), static_cast<int>(iccLength));
    }
    // libjpeg allocates the profile with malloc and leaves it to the caller; free accepts the null
    // left when there is none.
    std::free(icc);

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (cmyk) {
        info.out_color_space = JCS_CMYK;
    } else if (grey) {
        info.out_color_space = JCS_GRAYSCALE;
    } else {
        // Gives the byte order that a QRgb of ARGB32 has in memory, so rows can be written
        // straight into the QImage.
        info.out_color_space = (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    info.scale_num = static_cast<unsigned int>(scaleNumerator(info, state.maxPixelSize));
    info.scale_denom = 8;
    // Computes the output size from the scale set above without starting the decompression, so the
    // limit is checked before the pixels are allocated.
    jpeg_calc_output_dimensions(&info);
    const std::int64_t outputBytes = std::int64_t{info.output_width} * info.output_height * 4;
    if (outputBytes > state.limits.maxDecodedBytes) {
        return refuse(state, kImageTooLarge, "The decoded JPEG image would need more memory than allowed.");
    }
    // Coefficient buffers of progressive images count against this; beyond it libjpeg fails.
    info.mem->max_memory_to_use = static_cast<long>(state.limits.maxDecodedBytes);

    state.image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                         grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    if (state.image.isNull()) return refuse(state, kImageTooLarge, "No memory for the decoded JPEG image.");
    if (cmyk) state.cmykRow.resize(std::size_t{info.output_width} * 4);

    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        // CMYK rows go through a side buffer and are converted below; the others are decoded in
        // place.
        JSAMPROW row = cmyk ? state.cmykRow.data() : reinterpret_cast<JSAMPROW>(state.image.scanLine(y));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        if (cmyk) {
            storeCmykRow(row, reinterpret_cast<QRgb*>(state.image.scanLine(y)), info.output_width,
                         info.saw_Adobe_marker);
        }
    }
    jpeg_finish_decompress(&info);
    // Warnings do not stop libjpeg, so a full set of rows may still be damaged; the flags decide.
    if (state.errors.dataEnded) return refuse(state, kInvalidImage, "The JPEG data is incomplete.");
    if (state.errors.corrupt) return refuse(state, kDecodingFailed, "The JPEG data is corrupt.");
    return true;
}

}  // namespace

Result<QImage> decodeJpeg(const ByteSource& source, int maxPixelSize, const DecodeLimits& limits) {
    auto state = std::make_unique<DecodeState>();
    state->maxPixelSize = maxPixelSize;
    state->limits = limits;
    // jpeg_std_error fills in all the default handlers, so the two replacements must follow it.
    state->info.err = jpeg_std_error(&state->errors.pub);
    state->errors.pub.error_exit = exitWithError;
    state->errors.pub.emit_message = recordMessage;
    // Clears the struct except for its error manager, so err is set before this call and src after
    // it.
    jpeg_create_decompress(&state->info);
    state->input.source = &source;
    state->input.pub.init_source = initSource;
    state->input.pub.fill_input_buffer = fillInput;
    state->input.pub.skip_input_data = skipInput;
    state->input.pub.resync_to_restart = jpeg_resync_to_restart;
    state->input.pub.term_source = termSource;
    state->info.src = &state->input.pub;

    const bool decoded = runDecode(*state);
    // Runs after success and failure alike, and releases all memory libjpeg took for this image.
    jpeg_destroy_decompress(&state->info);
    if (!decoded) {
        return imageError(state->failure, state->failureText ? state->failureText : "The JPEG image cannot be decoded.");
    }
    return finishDecodedImage(std::move(state->image), state->iccProfile, maxPixelSize);
}

}  // namespace quorin::image
