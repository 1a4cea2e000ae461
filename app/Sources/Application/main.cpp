#include <QApplication>

#include "app/Sources/Application/AboutWindow.h"
#include "app/Sources/Application/ApplicationIdentity.h"

int main(int argc, char** argv) {
    quorin::app::setProcessIdentity();
    QApplication application(argc, argv);
    quorin::app::installApplicationIdentity();
    quorin::app::AboutWindow window;
    window.show();
    return QApplication::exec();
}
