#pragma once
// A group of text views that assistive technology reads as one static text: the texts of its parts
// joined by single spaces, in the order the parts were added ("IMG_0001.jpg 2 MB"). The view has
// no accessible children of its own. A part's text is its accessible value, else its accessible
// name (a label's text is its name); a part without text gives way to its descendants, and parts
// hidden (or hidden from assistive technology) are left out. No text at all reads as the empty text. An
// accessible name set on the view itself wins over the compound for the name, never for the value.

#include <QWidget>

namespace quorin {

class AccessibilityCompoundTextElementView : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityCompoundTextElementView(QWidget* parent = nullptr);

    // What assistive technology reads.
    QString compoundText() const;
};

}  // namespace quorin
