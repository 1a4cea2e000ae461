// D-Bus tests need a session bus of their own (ctest runs them under dbus-run-session) and a Qt
// event loop on the main thread, as the application has.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/xdg/Directories.h"

int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QCoreApplication application(argc, argv);
    const char* base = std::getenv("QUORIN_TEST_TMP");
    std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string root = (parent / "specifictools-dbus-root-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) return 2;
    quorin::xdg::Directories::setCurrent(quorin::xdg::Directories::underRoot(root));
    quorin::TZSetIsSiteVersion(true);
    quorin::TZSetAppName("Quorin 2");
    quorin::Globals::setBaseIdentifier("com.tervex.site.Quorin2");

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(root);
    return result;
}
