/*
 * Draws a string inside the layer's bounds from the presented values. drawContents sizes the font
 * for the device, turns the alignment into Qt flags, wraps or elides the text, and sets the
 * painter upright before drawing. Truncation applies only to unwrapped text.
 */
#include "platform/layers/TextLayer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace quorin::layers {

namespace {

const SchemaPtr& textSchema() {
    constexpr unsigned kContent = kAnimatable | kAffectsContent;
    static const SchemaPtr schema = std::make_shared<const PropertySchema>(
        *Layer::baseSchema(), std::vector<PropertySpec>{
                                  {"string", QString(), kAffectsContent},
                                  {"font", FontRef(), kAffectsContent},
                                  {"fontSize", 36.0, kContent},
                                  {"foregroundColor", QColor(Qt::white), kContent},
                                  {"alignmentMode", int(TextLayer::Alignment::Natural), kAffectsContent},
                                  {"wrapped", false, kAffectsContent},
                                  {"truncationMode", int(TextLayer::Truncation::None), kAffectsContent},
                              });
    return schema;
}

}  // namespace

TextLayer::TextLayer(std::shared_ptr<Animator> animator) : Layer(std::move(animator), textSchema()) {}

void TextLayer::drawContents(QPainter& painter, const PresentedView& v, bool flipped) const {
    QString text = v.get<QString>(Property::String);
    if (text.isEmpty()) return;
    const QRectF b = v.get<QRectF>(LayerProperty::Bounds);
    const auto& fontRef = v.get<FontRef>(Property::Font);
    QFont font = fontRef ? *fontRef : QFont();
    // Layer units are points of 1/72 in at the device's logical resolution.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // At 96 dpi a fontSize of 36 becomes 36 × 72 / 96 = 27 points, which Qt renders as 36 logical
    // pixels again. The floor of 0.1 is there because QFont requires a size above zero.
    font.setPointSizeF(std::max(0.1, v.number(Property::FontSize) * 72.0 / (dpi > 0 ? dpi : 72)));
    int flags = Qt::AlignTop;
    switch (Alignment(v.get<int>(Property::AlignmentMode))) {
        case Alignment::Right: flags |= Qt::AlignRight; break;
        case Alignment::Center: flags |= Qt::AlignHCenter; break;
        case Alignment::Justified: flags |= Qt::AlignJustify; break;
        // Natural is drawn as Left.
        default: flags |= Qt::AlignLeft; break;
    }
    if (v.get<bool>(Property::Wrapped)) {
        flags |= Qt::TextWordWrap;
    } else {
        const auto truncation = Truncation(v.get<int>(Property::Truncation));
        if (truncation != Truncation::None) {
            // Indexed by Truncation, so both must keep the same order: Start elides at the left,
            // End at the right.
            static constexpr Qt::TextElideMode kModes[] = {Qt::ElideNone, Qt::ElideLeft, Qt::ElideRight, Qt::ElideMiddle};
            // Measured for the painter's own device, so that the width matches what drawText will
            // produce there.
            text = QFontMetricsF(font, painter.device()).elidedText(text, kModes[int(truncation)], b.width());
        }
    }
    painter.save();
    if (!flipped) {
        // Text reads top down: mirror the bounds back where y grows upwards.
        painter.translate(0, b.top() + b.bottom());
        // A y now lands at top + bottom − y: with bounds from 10 to 30, 10 goes to 30 and 30 to
        // 10, so the text still fills the same rectangle.
        painter.scale(1, -1);
    }
    painter.setFont(font);
    painter.setPen(v.get<QColor>(Property::ForegroundColor));
    painter.drawText(b, flags, text);
    painter.restore();
}

}  // namespace quorin::layers
