#pragma once
// A view that paints one background colour over its whole rectangle (none: nothing) and repaints
// when the colour changes.

#include <QColor>
#include <QWidget>

namespace quorin {

class TZTexturedView : public QWidget {
    Q_OBJECT
public:
    explicit TZTexturedView(QWidget* parent = nullptr);

    const QColor& tzBackgroundColor() const { return backgroundColor_; }
    void setTzBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColor_;
};

}  // namespace quorin
