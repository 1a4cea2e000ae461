// Stand-ins for the named images no bundle or theme provides: flat vector shapes in the manifest's
// colours, drawn at the pixel ratio asked for, so they are crisp at every scale.

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

#include "SpecificTools/UI/Images/NamedImages.h"

namespace quorin {

namespace {

// Draws a darker back with a tab, then a lighter front over it. In a 100 × 100 rect the tab spans
// 5.6 to 28, the back starts at 14 and the front at 28, so the tab ends just where the front
// begins and a dark strip stays visible above it.
void drawFolder(QPainter& p, const QRectF& r, const QColor& color) {
    const double tabWidth = r.width() * 0.4, tabHeight = r.height() * 0.14;
    QPainterPath back;
    back.setFillRule(Qt::WindingFill);  // the tab and the body overlap
    back.addRoundedRect(QRectF(r.left(), r.top() + tabHeight * 0.4, tabWidth, tabHeight * 1.6), r.width() * 0.05, r.width() * 0.05);
    back.addRoundedRect(QRectF(r.left(), r.top() + tabHeight, r.width(), r.height() - tabHeight), r.width() * 0.06, r.width() * 0.06);
    p.fillPath(back, color.darker(115));
    p.fillPath([&] {
        QPainterPath front;
        front.addRoundedRect(QRectF(r.left(), r.top() + tabHeight * 2, r.width(), r.height() - tabHeight * 2), r.width() * 0.06, r.width() * 0.06);
        return front;
    }(), color);
}

void drawDocument(QPainter& p, const QRectF& r, const QColor& color) {
    // A quarter of the shorter side, so the fold fits both tall and wide pages.
    const double fold = std::min(r.width(), r.height()) * 0.25;
    const QRectF page = r.adjusted(r.width() * 0.12, 0, -r.width() * 0.12, 0);
    QPainterPath sheet;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    p.fillPath(sheet, color);
    // The outline grows with the icon but is at least 1 point wide: 1 at a width of 48, 2 at 96.
    p.setPen(QPen(color.darker(140), std::max(1.0, r.width() / 48)));
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    // Painted last, so that the folded corner lies over the sheet's fill and the inner half of its
    // diagonal outline.
    p.fillPath(corner, color.darker(120));
}

// A template gets no tile, as its shape lies in the alpha channel and a filled tile would swallow
// the text; the text itself takes the colour. Otherwise white text goes on a coloured rounded
// tile.
void drawGlyph(QPainter& p, const QRectF& r, const QColor& color, const QString& text, bool isTemplate) {
    const double radius = std::min(r.width(), r.height()) * 0.22;
    QColor ink = Qt::white;
    if (isTemplate) {
        ink = color;
    } else {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    }
    if (text.isEmpty()) return;
    QFont font = p.font();
    font.setBold(true);
    // A single character can be larger than a longer text: in a 32-point box it gets 22, two or
    // more get 16. The floor of 1 is there because QFont needs a pixel size above 0.
    font.setPixelSize(std::max(1, int(std::lround(std::min(r.width(), r.height()) * (text.size() > 1 ? 0.5 : 0.68)))));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, text);
}

void drawStar(QPainter& p, const QRectF& r, const QColor& color) {
    QPolygonF star;
    const QPointF c = r.center();
    const double outer = std::min(r.width(), r.height()) / 2, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, starting straight up because y grows downwards. Even ones
        // lie on the outer radius and odd ones on the inner, which makes five points.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = i % 2 ? inner : outer;
        star << c + QPointF(std::cos(angle), std::sin(angle)) * radius;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(star);
}

void drawChevron(QPainter& p, const QRectF& r, const QColor& color) {
    p.setPen(QPen(color, std::max(1.0, std::min(r.width(), r.height()) / 5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Leaves room for the thick pen and its round ends. In a 20 × 20 rect the pen is 4 wide and
    // the line runs (3, 4), (10, 16), (17, 4), pointing down.
    const QRectF inner = r.adjusted(r.width() * 0.15, r.height() * 0.2, -r.width() * 0.15, -r.height() * 0.2);
    p.drawPolyline(QPolygonF{inner.topLeft(), QPointF(inner.center().x(), inner.bottom()), inner.topRight()});
}

void drawGradient(QPainter& p, const QRectF& r, const QColor& start, const QColor& end) {
    QLinearGradient gradient(r.bottomLeft(), r.topRight());
    gradient.setColorAt(0, start);
    // Without an end colour, the gradient runs to a lighter shade of its start.
    gradient.setColorAt(1, end.isValid() ? end : start.lighter(150));
    p.fillRect(r, gradient);
}

void drawFrame(QPainter& p, const QRectF& r, const QColor& color, const QMargins& caps) {
    // Keeps the rounding within the caps where they are large enough, so stretching the middle
    // does not distort it: caps of 8 give a radius of 6. Small or zero caps still give 2.
    const double radius = std::max(2, std::min({caps.left(), caps.top(), caps.right(), caps.bottom()}) - 2);
    p.setBrush(color);
    p.setPen(QPen(color.darker(125), 1));
    // The half-point inset keeps the 1-point outline inside the rect, where half of it would
    // otherwise be cut off.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void drawEgg(QPainter& p, const QRectF& r, const QColor& color) {
    QPainterPath egg;
    const QPointF c(r.center().x(), r.top() + r.height() * 0.58);
    egg.moveTo(r.center().x(), r.top());
    // Two mirrored curves join the top and bottom centres. Their control points lie on the rect's
    // corners, and such a curve goes three quarters of the way out: in a rect 40 wide it reaches
    // 15 to each side of the centre.
    egg.cubicTo(r.right(), r.top(), r.right(), r.bottom(), c.x(), r.bottom());
    egg.cubicTo(r.left(), r.bottom(), r.left(), r.top(), r.center().x(), r.top());
    p.fillPath(egg, color);
}

void drawDot(QPainter& p, const QRectF& r, const QColor& color) {
    QRadialGradient glow(r.center(), std::min(r.width(), r.height()) / 2);
    glow.setColorAt(0, color);
    // Solid to 70 percent of the radius, then fading to clear: a 20-point dot is full colour out
    // to 7 and gone at 10. The radius comes from the shorter side, so a wide rect still shows a
    // round dot.
    glow.setColorAt(0.7, color);
    glow.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(r);
}

// A radar sweep: bright at 12 o'clock, fading counter-clockwise over a quarter turn, so that it
// leads with its bright edge when it turns clockwise.
void drawSweep(QPainter& p, const QRectF& r, const QColor& color) {
    // Conical gradient angles start at 3 o'clock and run counter-clockwise, so 90 is 12 o'clock
    // and the stop at 0.25 is 9 o'clock. The clear stop at 1 meets the bright one at 0, which
    // makes the hard leading edge.
    QConicalGradient sweep(r.center(), 90);
    sweep.setColorAt(0, color);
    sweep.setColorAt(0.25, QColor(color.red(), color.green(), color.blue(), 0));
    sweep.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(r);
}

// A soft ring of light, clear inside: the colour at three quarters of the radius, the end colour
// fading out towards the edge.
void drawGlow(QPainter& p, const QRectF& r, const QColor& color, const QColor& end) {
    QRadialGradient glow(r.center(), std::min(r.width(), r.height()) / 2);
    const QColor outer = end.isValid() ? end : color;
    glow.setColorAt(0, QColor(color.red(), color.green(), color.blue(), 0));
    // In a 40-point rect the ring is clear out to 12, strongest at 15, at half the end colour's
    // alpha at 17.6 and gone at 20.
    glow.setColorAt(0.6, QColor(color.red(), color.green(), color.blue(), 0));
    glow.setColorAt(0.75, color);
    glow.setColorAt(0.88, QColor(outer.red(), outer.green(), outer.blue(), outer.alpha() / 2));
    glow.setColorAt(1, QColor(outer.red(), outer.green(), outer.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(r);
}

}  // namespace

QImage drawStandInImage(const NamedImageEntry& entry, double pixelRatio) {
    // At least one pixel each way, since a painter cannot draw on an empty image.
    const QSize pixels = (QSizeF(entry.size) * pixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so the shapes are drawn in points: a 16 × 16 entry at ratio 2
    // has 32 × 32 pixels, yet its coordinates run from 0 to 16.
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage holds undefined pixels, and the shapes leave parts of it uncovered.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(entry.size));
    // A 6 percent margin for some of the shapes; the others get the full rect, as a frame or
    // gradient has to reach the edges.
    const QRectF inset = r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06);
    // A template keeps just the alpha of its manifest colour and is drawn in black.
    const QColor color = entry.isTemplate ? QColor(0, 0, 0, entry.color.alpha()) : entry.color;
    if (entry.kind == "folder") {
        drawFolder(p, inset, color);
    } else if (entry.kind == "document") {
        drawDocument(p, inset, color);
    } else if (entry.kind == "star") {
        drawStar(p, r, color);
    } else if (entry.kind == "chevron") {
        drawChevron(p, r, color);
    } else if (entry.kind == "gradient") {
        drawGradient(p, r, color, entry.endColor);
    } else if (entry.kind == "sweep") {
        drawSweep(p, r, color);
    } else if (entry.kind == "glow") {
        drawGlow(p, r, color, entry.endColor);
    } else if (entry.kind == "frame") {
        drawFrame(p, r, color, entry.capInsets);
    } else if (entry.kind == "egg") {
        drawEgg(p, inset, color);
    } else if (entry.kind == "dot") {
        drawDot(p, inset, color);
    } else if (entry.kind == "wordmark") {
        QFont font = p.font();
        font.setBold(true);
        // The text is sized by height alone, 14 for a height of 20, so the entry's width must be
        // enough for it.
        font.setPixelSize(std::max(1, int(r.height() * 0.7)));
        p.setFont(font);
        p.setPen(color);
        p.drawText(r, Qt::AlignCenter, entry.text);
    } else {
        // A kind not matched above, an empty one included, ends up as a glyph tile.
        drawGlyph(p, inset, color, entry.text, entry.isTemplate);
    }
    return image;
}

}  // namespace quorin
