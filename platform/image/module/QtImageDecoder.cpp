/*
 * Reads image sizes and pixels with Qt's image plugins, feeding them from a ByteSource wrapped as
 * a QIODevice. Both functions build a fresh device and reader for each call, so no read position
 * carries over between them. Decoding checks the declared size against the limits first, then lets
 * the plugin scale where it can.
 */
#include "platform/image/module/QtImageDecoder.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>

#include "platform/image/ImageError.h"
#include "platform/image/ImageGeometry.h"
#include "platform/image/module/ImageFinishing.h"

namespace quorin::image {
namespace {

class ByteSourceDevice final : public QIODevice {
public:
    explicit ByteSourceDevice(const ByteSource& source) : source_(source) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return source_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Reads at the device's own position, which QIODevice advances, so no second offset is
        // kept here.
        auto got = source_.readAt(pos(), data, static_cast<std::size_t>(std::max<qint64>(maxSize, 0)));
        return got ? static_cast<qint64>(*got) : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Only a reference: the source must outlive the device, which here lives for one function
    // call.
    const ByteSource& source_;
};

// Qt picks the plugin by this name instead of guessing from the content.
QByteArray qtFormatName(ImageFormat format) {
    return QByteArray(format == ImageFormat::tiff ? "tiff" : formatName(format));
}

}  // namespace

Result<QtImageFacts> readQtImageFacts(const ByteSource& source, ImageFormat format) {
    ByteSourceDevice device(source);
    QImageReader reader(&device, qtFormatName(format));
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        return imageError(kInvalidImage, "The image cannot be read: " + reader.errorString().toStdString());
    }
    return QtImageFacts{size.width(), size.height()};
}

Result<QImage> decodeWithQt(const ByteSource& source, ImageFormat format, int maxPixelSize, const DecodeLimits& limits) {
    ByteSourceDevice device(source);
    QImageReader reader(&device, qtFormatName(format));
    // Qt counts the limit in MiB, hence the shift: 268,435,456 bytes become 256.
    reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(limits.maxDecodedBytes >> 20, 1 << 30)));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return imageError(kInvalidImage, "The image has no size.");
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    if (pixels > limits.maxPixelCount || pixels * 4 > limits.maxDecodedBytes) {
        return imageError(kImageTooLarge, "The image would need more memory than allowed.");
    }
    std::int64_t width = size.width();
    std::int64_t height = size.height();
    fitIntoLargestSide(width, height, maxPixelSize);
    // Plugins without this option decode at full size, and finishDecodedImage does the scaling.
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && (width != size.width() || height != size.height())) {
        reader.setScaledSize(QSize(static_cast<int>(width), static_cast<int>(height)));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return imageError(kInvalidImage, "The image cannot be decoded: " + reader.errorString().toStdString());
    }
    return finishDecodedImage(std::move(image), {}, maxPixelSize);
}

}  // namespace quorin::image
