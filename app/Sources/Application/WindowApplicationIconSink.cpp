/*
 * Wraps the image in a pixmap icon and sets it as the application-wide default window icon.
 */
#include "app/Sources/Application/WindowApplicationIconSink.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace quorin::app {

void WindowApplicationIconSink::setApplicationIconImage(const QImage& image) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace quorin::app
