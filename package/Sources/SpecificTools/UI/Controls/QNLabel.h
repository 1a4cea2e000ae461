#pragma once
// QNLabel: a text field's label with kerning, line spacing and minimum and maximum line heights,
// drawn through QTextLayout. The four are stored properties, and what the text shows are its
// applied attributes, by these rules:
// - a setter ignores 0 (kerning, line spacing) or values not above 0 (line heights), so a stored
//   value cannot be cleared; any other value is stored and applied at once (kerning alone, or the
//   paragraph: line spacing with the stored line heights);
// - a new string value drops the applied attributes, then applies the kerning when it is not 0 and
//   the paragraph when the line spacing is not 0: line heights set without a line spacing are lost;
// - a value that is not a string (a number) is shown as text without that pass.
// Kerning is extra space after each character, in pixels; line spacing is added between lines; a
// line is as high as its font makes it, raised to the minimum and cut to the maximum line height.
// With a dark background the text is drawn in the palette's bright text colour. The text is drawn
// at the top left unless an alignment says otherwise; a single-line label never wraps (what does
// not fit is cut off at the edge).

#include <optional>
#include <vector>

#include <QVariant>
#include <QWidget>

namespace quorin {

struct QNParagraphStyle {
    double lineSpacing = 0;
    double minimumLineHeight = 0;  // 0: none
    double maximumLineHeight = 0;  // 0: none
    friend bool operator==(const QNParagraphStyle&, const QNParagraphStyle&) = default;
};

struct QNTextAttributes {
    std::optional<double> kerning;
    std::optional<QNParagraphStyle> paragraph;
    friend bool operator==(const QNTextAttributes&, const QNTextAttributes&) = default;
};

class QNLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit QNLabel(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setObjectValue(const QVariant& value);

    double fontKerning() const { return kerning_; }
    void setFontKerning(double kerning);
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing);
    double minimumLineHeight() const { return minimumLineHeight_; }
    void setMinimumLineHeight(double height);
    double maximumLineHeight() const { return maximumLineHeight_; }
    void setMaximumLineHeight(double height);
    bool hasDarkBackground() const { return darkBackground_; }
    void setHasDarkBackground(bool dark);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool isSingleLine() const { return singleLine_; }
    void setSingleLine(bool singleLine);

    const QNTextAttributes& appliedAttributes() const { return applied_; }
    // Where each line of the text lies when the label is `width` wide.
    std::vector<QRectF> lineRects(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyParagraph();
    void attributesChanged();

    QString text_;
    double kerning_ = 0;
    double lineSpacing_ = 0;
    double minimumLineHeight_ = 0;
    double maximumLineHeight_ = 0;
    bool darkBackground_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool singleLine_ = false;
    QNTextAttributes applied_;
};

}  // namespace quorin
