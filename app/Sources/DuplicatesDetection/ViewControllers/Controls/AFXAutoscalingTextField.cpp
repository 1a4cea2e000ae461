/*
 * Fits a label's font to its width: a new text or a resize leads to adjustFontSize(), which asks
 * fittingFontSize() for the size and replaces the font if it differs.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/AFXAutoscalingTextField.h"

#include <QFontMetricsF>

namespace quorin {

namespace {
constexpr double kWidthAllowance = 4;
}

AFXAutoscalingTextField::AFXAutoscalingTextField(QWidget* parent) : QLabel(parent) { setWordWrap(false); }

void AFXAutoscalingTextField::setText(const QString& text) {
    QLabel::setText(text);
    // Runs after the base call because it measures text().
    adjustFontSize();
}

double AFXAutoscalingTextField::fittingFontSize(const QString& text, const QFont& font, double availableWidth, double minimum,
                                                double maximum) {
    QFont trial = font;
    double size = maximum;
    for (;;) {
        trial.setPixelSize(std::max(1, int(size)));
        const double width = QFontMetricsF(trial).horizontalAdvance(text);
        // With 13 and 9 as limits it tries 13, 12, 11, 10 and 9, and returns 9 even if the text is
        // still too wide.
        if (width <= availableWidth || size <= minimum) return size;
        size -= 1;
    }
}

void AFXAutoscalingTextField::adjustFontSize() {
    const double size = fittingFontSize(text(), font(), width() - kWidthAllowance, minimum_, maximum_);
    if (font().pixelSize() == int(size)) return;
    QFont resized = font();
    resized.setPixelSize(int(size));
    ++fontChanges_;
    setFont(resized);
}

void AFXAutoscalingTextField::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    adjustFontSize();
}

}  // namespace quorin
