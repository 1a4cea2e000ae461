// D-Bus tests need a session bus of their own (ctest runs them under dbus-run-session) and a Qt
// event loop on the main thread, as the application has.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "SpecificTools/tests/ApplicationTestRoot.h"

int main(int argc, char** argv) {
    const quorin::testing::ApplicationTestRoot root("duplicatesmonitor-dbus");
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
