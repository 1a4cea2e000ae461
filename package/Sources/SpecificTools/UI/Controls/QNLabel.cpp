/*
 * Draws a text label by building a fresh QTextLayout for each measurement and each paint. The
 * setters keep two sets of state, the stored property values and the attributes applied to the
 * current text; measuring and painting read the applied ones. layOut places the lines and
 * laidOutHeight reads the total height back from their positions, so the two must treat line
 * heights alike. Setters that can change the label's size go through attributesChanged, while
 * those for colour and alignment just ask for a repaint.
 */
#include "SpecificTools/UI/Controls/QNLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// Lays the text out at `width`; the lines keep their positions for drawing.
void layOut(QTextLayout& layout, const QNTextAttributes& attributes, double width, Qt::Alignment alignment = Qt::AlignLeft,
            bool singleLine = false) {
    QTextOption option;
    option.setWrapMode(singleLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    QFont font = layout.font();
    if (attributes.kerning) font.setLetterSpacing(QFont::AbsoluteSpacing, *attributes.kerning);
    layout.setFont(font);
    const QNParagraphStyle paragraph = attributes.paragraph.value_or(QNParagraphStyle{});
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label would make this width negative, so a line gets at least 1.
        line.setLineWidth(std::max(1.0, width));
        const double natural = line.height();
        double height = natural;
        if (paragraph.minimumLineHeight > 0) height = std::max(height, paragraph.minimumLineHeight);
        // The maximum is applied last and so wins over a larger minimum. Cutting a line does not
        // shrink its glyphs; the next line just starts sooner: a natural height of 16 cut to 12
        // puts it 12 lower, plus the spacing.
        if (paragraph.maximumLineHeight > 0) height = std::min(height, paragraph.maximumLineHeight);
        if (!first) y += paragraph.lineSpacing;
        first = false;
        // A taller line box keeps the glyphs on its bottom, as the baseline moves down.
        line.setPosition(QPointF(0, y + std::max(0.0, height - natural)));
        line.setLeadingIncluded(false);
        y += height;
    }
    layout.endLayout();
}

// Finds the bottom of the last line's box. layOut moved a raised line down inside its box, so that
// shift comes off before the box height is added. With a natural height of 16, a minimum of 20 and
// a spacing of 4, two lines sit at y 4 and 28, and the result is 28 - 4 + 20 = 44.
double laidOutHeight(const QTextLayout& layout, const QNTextAttributes& attributes) {
    if (layout.lineCount() == 0) return 0;
    const QNParagraphStyle paragraph = attributes.paragraph.value_or(QNParagraphStyle{});
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    double height = last.height();
    if (paragraph.minimumLineHeight > 0) height = std::max(height, paragraph.minimumLineHeight);
    if (paragraph.maximumLineHeight > 0) height = std::min(height, paragraph.maximumLineHeight);
    return last.y() - std::max(0.0, height - last.height()) + height;
}

// QTextLayout breaks lines only at the line separator.
QString layoutText(QString text) { return text.replace(QLatin1Char('\n'), QChar::LineSeparator); }

}  // namespace

QNLabel::QNLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QNLabel::setText(const QString& text) {
    text_ = text;
    // A new value starts without attributes; the pass gives back what it re-applies.
    applied_ = {};
    if (kerning_ != 0) applied_.kerning = kerning_;
    if (lineSpacing_ != 0) applyParagraph();
    attributesChanged();
}

void QNLabel::setObjectValue(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QString) {
        setText(value.toString());
        return;
    }
    // The stored kerning and line spacing survive this, so the next string value gets them back
    // through setText.
    text_ = value.toString();
    applied_ = {};
    attributesChanged();
}

void QNLabel::setFontKerning(double kerning) {
    if (kerning == 0) return;
    kerning_ = kerning;
    applied_.kerning = kerning;
    attributesChanged();
}

void QNLabel::setLineSpacing(double spacing) {
    if (spacing == 0) return;
    lineSpacing_ = spacing;
    applyParagraph();
    attributesChanged();
}

void QNLabel::setMinimumLineHeight(double height) {
    // The negated comparison turns away NaN as well as 0 and negative values.
    if (!(height > 0)) return;
    minimumLineHeight_ = height;
    applyParagraph();
    attributesChanged();
}

void QNLabel::setMaximumLineHeight(double height) {
    if (!(height > 0)) return;
    maximumLineHeight_ = height;
    applyParagraph();
    attributesChanged();
}

void QNLabel::setHasDarkBackground(bool dark) {
    darkBackground_ = dark;
    update();
}

void QNLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    // Alignment moves lines without changing their heights, so the layout needs no new geometry.
    update();
}

void QNLabel::setSingleLine(bool singleLine) {
    singleLine_ = singleLine;
    attributesChanged();
}

// Replaces the whole paragraph style from the stored values, so a caller must store its new value
// before calling this.
void QNLabel::applyParagraph() {
    applied_.paragraph = QNParagraphStyle{lineSpacing_, minimumLineHeight_ > 0 ? minimumLineHeight_ : 0,
                                          maximumLineHeight_ > 0 ? maximumLineHeight_ : 0};
}

void QNLabel::attributesChanged() {
    // The size hints depend on the applied attributes, so the parent layout has to ask for them
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

std::vector<QRectF> QNLabel::lineRects(double width) const {
    QTextLayout layout(layoutText(text_), font());
    layOut(layout, applied_, width, alignment_, singleLine_);
    // The rects are in the layout's own coordinates: the contents margins and the vertical offset
    // that paintEvent adds are not in them.
    std::vector<QRectF> rects;
    for (int i = 0; i < layout.lineCount(); ++i) rects.push_back(layout.lineAt(i).naturalTextRect());
    return rects;
}

int QNLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextLayout layout(layoutText(text_), font());
    layOut(layout, applied_, width - margins.left() - margins.right(), alignment_, singleLine_);
    // Rounded up so that a fractional height, such as 44.2, still leaves room for the last line.
    return int(std::ceil(laidOutHeight(layout, applied_))) + margins.top() + margins.bottom();
}

// Alignment and single-line mode are left out because neither changes a line's natural width here.
QSize QNLabel::sizeHint() const {
    QTextLayout layout(layoutText(text_), font());
    // Unwrapped: as wide as the longest line.
    layOut(layout, applied_, 1e6);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(width)), int(std::ceil(laidOutHeight(layout, applied_)))) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// The width may shrink to 0, but the height must hold the text at the current width. Before the
// label has a width, the hinted one stands in for it.
QSize QNLabel::minimumSizeHint() const { return QSize(0, heightForWidth(width() > 0 ? width() : sizeHint().width())); }

void QNLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextLayout layout(layoutText(text_), font());
    layOut(layout, applied_, area.width(), alignment_, singleLine_);
    QPointF origin = area.topLeft();
    // For text 44 high in an area of 60, the spare 16 starts centred text 8 lower and
    // bottom-aligned text 16 lower. It is negative when the text is taller, and centred text then
    // runs over both edges equally.
    const double spare = area.height() - laidOutHeight(layout, applied_);
    if (alignment_ & Qt::AlignVCenter) origin.ry() += spare / 2;
    if (alignment_ & Qt::AlignBottom) origin.ry() += spare;
    QPainter painter(this);
    painter.setPen(palette().color(darkBackground_ ? QPalette::BrightText : QPalette::WindowText));
    if (singleLine_) painter.setClipRect(area);
    layout.draw(&painter, origin);
}

void QNLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Each layout reads font() anew, so a font change needs no stored state updated, just a new
    // measurement and repaint.
    if (event->type() == QEvent::FontChange) attributesChanged();
}

}  // namespace quorin
