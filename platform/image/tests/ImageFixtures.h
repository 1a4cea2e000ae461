#pragma once
// Small images made in code for the tests: JPEG through TurboJPEG, EXIF blocks through exiv2,
// HEIF through libheif's encoder, other formats through Qt's writers.

#include <turbojpeg.h>
#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QImageWriter>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/Bitmap.h"

namespace quorin::image::fixtures {

using Bytes = std::vector<std::uint8_t>;

// Any picture as the engine holds decoded pixels: ARGB32, its colours converted to sRGB when it
// carries another colour space.
inline Bitmap bitmapOf(const QImage& picture) {
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const QColorSpace colorSpace = picture.colorSpace();
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        argb.convertToColorSpace(QColorSpace::SRgb);
        argb = argb.convertToFormat(QImage::Format_ARGB32);
    }
    Bitmap bitmap(argb.width(), argb.height());
    for (int y = 0; y < bitmap.height(); ++y) {
        std::memcpy(bitmap.row(y), argb.constScanLine(y), static_cast<std::size_t>(bitmap.width()) * 4);
    }
    return bitmap;
}

inline QSize sizeOf(const Bitmap& bitmap) { return {bitmap.width(), bitmap.height()}; }

// A smooth picture with some structure, so hashes and colours mean something.
inline QImage pattern(int width, int height, unsigned seed = 1) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.28);
    const double a = phase(random), b = phase(random), c = phase(random);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            const int r = static_cast<int>(127.5 + 127.5 * std::sin(6.0 * u + a) * std::cos(4.0 * v + b));
            const int g = static_cast<int>(127.5 + 127.5 * std::sin(3.0 * u * v * 5.0 + c));
            const int bl = static_cast<int>(255.0 * (u > 0.3 && u < 0.6 && v > 0.2 && v < 0.5 ? 0.9 : 0.2 * v));
            image.setPixel(x, y, qRgb(r, g, bl));
        }
    }
    return image;
}

inline QImage solid(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// pixelFormat TJPF_RGBX (from the image), TJPF_GRAY or TJPF_CMYK (from `raw`).
inline Bytes encodeJpegRaw(const std::uint8_t* pixels, int width, int height, int pixelFormat, int subsampling,
                           int quality = 90) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int pitch = width * tjPixelSize[pixelFormat];
    if (tjCompress2(handle, pixels, width, pitch, height, pixelFormat, &out, &size, subsampling, quality, 0) != 0) {
        tjDestroy(handle);
        throw std::runtime_error("tjCompress2 failed");
    }
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

inline Bytes encodeJpeg(const QImage& image, int quality = 90) {
    const QImage rgbx = image.convertToFormat(QImage::Format_RGBX8888);
    Bytes pixels(static_cast<std::size_t>(rgbx.width()) * rgbx.height() * 4);
    for (int y = 0; y < rgbx.height(); ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgbx.width() * 4, rgbx.constScanLine(y),
                    static_cast<std::size_t>(rgbx.width()) * 4);
    }
    return encodeJpegRaw(pixels.data(), rgbx.width(), rgbx.height(), TJPF_RGBX, TJSAMP_420, quality);
}

// A TIFF-structured EXIF block made by exiv2 from the given settings.
inline Bytes exifBlock(const std::function<void(Exiv2::ExifData&)>& fill, const Bytes& jpegThumbnail = {}) {
    Exiv2::ExifData data;
    fill(data);
    if (!jpegThumbnail.empty()) {
        Exiv2::ExifThumb(data).setJpegThumbnail(jpegThumbnail.data(), static_cast<long>(jpegThumbnail.size()));
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return Bytes(blob.begin(), blob.end());
}

// The JPEG with an APP1 "Exif" segment holding `block` right after its start-of-image marker.
inline Bytes withExif(const Bytes& jpeg, const Bytes& block) {
    const std::size_t length = 2 + 6 + block.size();
    if (length > 0xFFFF) throw std::runtime_error("EXIF block too large for APP1");
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline Bytes encodeWithQt(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) throw std::runtime_error(std::string("cannot write ") + format);
    return Bytes(data.begin(), data.end());
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24); p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8); p[3] = static_cast<std::uint8_t>(v);
}

// A PNG whose header claims another size, with a valid checksum so readers believe it.
inline Bytes pngClaimingSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ...; CRC after the 13 data bytes.
    putBigEndian32(png.data() + 16, width);
    putBigEndian32(png.data() + 20, height);
    putBigEndian32(png.data() + 33, crc32(png.data() + 12, 17));
    return png;
}

// The JPEG with an ICC profile in one APP2 "ICC_PROFILE" segment after its start-of-image marker.
inline Bytes withIccProfile(const Bytes& jpeg, const QByteArray& profile) {
    const std::size_t length = 2 + 12 + 2 + static_cast<std::size_t>(profile.size());
    if (length > 0xFFFF) throw std::runtime_error("profile too large for one APP2");
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
    const char tag[] = "ICC_PROFILE";
    out.insert(out.end(), tag, tag + sizeof tag);  // with its terminating zero
    out.insert(out.end(), {1, 1});                 // segment 1 of 1
    out.insert(out.end(), profile.begin(), profile.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A JPEG whose frame header claims another size.
inline Bytes jpegClaimingSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8); jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8); jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

// HEIF encoded by libheif (x265), optionally with a thumbnail of that largest side, an EXIF block
// and an orientation written as irot/imir transforms.
inline Bytes encodeHeic(const QImage& source, int thumbnailSize = 0, const Bytes& exif = {},
                        heif_orientation orientation = heif_orientation_normal) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        throw std::runtime_error("no HEVC encoder");
    }
    heif_encoder_set_lossy_quality(encoder, 85);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y) std::memcpy(plane + y * stride, rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 3);
    heif_image_handle* handle = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    heif_context_encode_image(context, image, encoder, options, &handle);
    heif_encoding_options_free(options);
    if (thumbnailSize > 0) {
        heif_image_handle* thumbnail = nullptr;
        heif_context_encode_thumbnail(context, image, handle, encoder, nullptr, thumbnailSize, &thumbnail);
        if (thumbnail) heif_image_handle_release(thumbnail);
    }
    if (!exif.empty()) heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()));
    Bytes out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        auto* bytes = static_cast<Bytes*>(userdata);
        bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &out);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    // libheif 1.15 writes the turned size into ispe; the format defines it as the coded size, which is
    // what cameras write. Put that back (quarter turns are only made here without a thumbnail).
    if (orientation >= heif_orientation_rotate_90_cw_then_flip_horizontally) {
        if (thumbnailSize > 0) throw std::runtime_error("no thumbnail with a turned fixture");
        for (std::size_t i = 4; i + 16 <= out.size(); ++i) {
            if (std::memcmp(out.data() + i, "ispe", 4) == 0) {
                putBigEndian32(out.data() + i + 8, static_cast<std::uint32_t>(rgb.width()));
                putBigEndian32(out.data() + i + 12, static_cast<std::uint32_t>(rgb.height()));
            }
        }
    }
    return out;
}

inline Bytes truncated(const Bytes& bytes, double fraction) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(bytes.size()) * fraction));
}

}  // namespace quorin::image::fixtures
