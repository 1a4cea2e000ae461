#pragma once
// Counts the paint events a widget receives, for tests of what asks for a repaint and what spares one.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace quorin::layers::fixtures {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

}  // namespace quorin::layers::fixtures
