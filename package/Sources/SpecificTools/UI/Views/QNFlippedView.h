#pragma once
// QNFlippedView: a plain view whose coordinates start at the top left corner and grow downwards.
// Every widget's coordinates do; the class says so to code that asks (layer hosts inside it draw
// flipped), and interface layouts that name it find it.

#include <QWidget>

#include "platform/layers/widgets/HostFlipping.h"

namespace quorin {

class QNFlippedView : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr bool isFlipped() { return true; }
    static constexpr layers::HostFlipping hostFlipping() { return layers::HostFlipping::Flipped; }
};

}  // namespace quorin
