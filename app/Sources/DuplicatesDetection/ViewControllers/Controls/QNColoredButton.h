#pragma once
// QNColoredButton: a QNButton whose title has a colour of its own and another while pressed: white
// and dark grey unless set.

#include <QColor>

#include "SpecificTools/UI/Buttons/QNButton.h"

namespace quorin {

class QNColoredButton : public QNButton {
    Q_OBJECT
public:
    explicit QNColoredButton(std::shared_ptr<layers::Animator> animator, QWidget* parent = nullptr);

    // Invalid: white.
    const QColor& titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    // Invalid: dark grey.
    const QColor& highlightedTitleColor() const { return highlightedTitleColor_; }
    void setHighlightedTitleColor(const QColor& color);
    // What the title shows now.
    QColor shownTitleColor() const;

private:
    void showTitleColor();

    QColor titleColor_, highlightedTitleColor_;
};

}  // namespace quorin
