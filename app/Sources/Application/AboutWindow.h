#pragma once
// The window the program shows while the detection window is not built yet: name and version.

#include <QWidget>

namespace quorin::app {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace quorin::app
