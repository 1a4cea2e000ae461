#include <QApplication>

#include <gtest/gtest.h>

#include "SpecificTools/tests/ApplicationTestRoot.h"

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment: never reach for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The views bind to preferences objects, which read the application's identity.
    const quorin::testing::ApplicationTestRoot root("specifictoolsui");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
