#pragma once
// A view that takes itself and everything inside it out of what assistive technology sees: it
// answers no accessible children and reads as invisible, while its controls are still drawn and
// still take clicks and keys.

#include <QWidget>

namespace quorin {

class AccessibilityHiddenView : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityHiddenView(QWidget* parent = nullptr);
};

}  // namespace quorin
