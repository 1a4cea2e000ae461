#include "app/Sources/Application/QNApplication.h"

#include <gtest/gtest.h>

#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment: never reach for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The application object the program runs, so its termination is tested as it is.
    quorin::app::QNApplication application(argc, argv);
    // As the program does at start-up: the window's keys reach the workflow's classes before any
    // phase or screen builds its table.
    if (!quorin::presentation::registerPresentationAttributes().ok()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
