#pragma once
// AFXAutoscalingTextField: a one-line label whose font shrinks, a pixel at a time from the maximum
// size, until its text fits its width less 4 px, never below the minimum size (where the text may
// overflow). The font is set only when the size changes. It adjusts on every text set through it
// (its setText, not QLabel's) and on every resize.

#include <QLabel>

namespace quorin {

class AFXAutoscalingTextField : public QLabel {
    Q_OBJECT
public:
    explicit AFXAutoscalingTextField(QWidget* parent = nullptr);

    double minimumFontSize() const { return minimum_; }
    void setMinimumFontSize(double size) { minimum_ = size; }
    double maximumFontSize() const { return maximum_; }
    void setMaximumFontSize(double size) { maximum_ = size; }

    void setText(const QString& text);
    // The size (pixels) the text fits at in `availableWidth`.
    static double fittingFontSize(const QString& text, const QFont& font, double availableWidth, double minimum, double maximum);
    void adjustFontSize();
    // Times the font was replaced.
    int fontChanges() const { return fontChanges_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double minimum_ = 9;
    double maximum_ = 13;
    int fontChanges_ = 0;
};

}  // namespace quorin
