#pragma once
// Where the application's icon is shown: the window shell sets its windows' icon (and may show it
// in the desktop's launcher entry). Called on the thread that runs the animation (the main one).

#include <QImage>

namespace quorin {

class ApplicationIconSink {
public:
    virtual ~ApplicationIconSink() = default;
    virtual void setApplicationIconImage(const QImage& image) = 0;
};

}  // namespace quorin
