// The tracker tests need a Qt application object on the main thread: the client's manager and the
// local test servers run on its events, pumped by pumpUntil().
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
