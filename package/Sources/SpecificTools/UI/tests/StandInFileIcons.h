#pragma once
// File-type icons for the tests, benchmarks and galleries of the shared views, drawn instead of
// read from an icon theme: a blue folder for folders, a white page with a corner in a colour of
// its type for files. Counts the pictures it was asked for, so a test sees what a cache spared.

#include <QColor>
#include <QImage>
#include <QMimeType>
#include <QPainter>
#include <QPainterPath>

#include <atomic>

#include "SpecificTools/Sources/Previews/FileIconProvider.h"

namespace quorin::uitest {

class StandInFileIcons final : public FileIconProvider {
public:
    QImage icon(const QMimeType& type, int pixelSize) const override {
        ++requests;
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = pixelSize;
        if (type.name() == QStringLiteral("inode/directory")) {
            QPainterPath folder;
            folder.addRoundedRect(QRectF(0.05 * s, 0.22 * s, 0.9 * s, 0.66 * s), 0.08 * s, 0.08 * s);
            folder.addRoundedRect(QRectF(0.05 * s, 0.14 * s, 0.4 * s, 0.2 * s), 0.06 * s, 0.06 * s);
            p.fillPath(folder.simplified(), QColor(0x4A, 0x90, 0xD9));
        } else {
            const QRectF page(0.18 * s, 0.06 * s, 0.64 * s, 0.88 * s);
            p.setPen(QPen(QColor(0x9A, 0x9A, 0x9A), std::max(1.0, s / 16)));
            p.setBrush(Qt::white);
            p.drawRect(page);
            const QColor mark = QColor::fromHsv(int(qHash(type.name()) % 360), 160, 210);
            p.fillRect(QRectF(page.left(), page.bottom() - 0.3 * s, page.width(), 0.3 * s), mark);
        }
        return image;
    }

    mutable std::atomic<int> requests{0};
};

}  // namespace quorin::uitest
