// The identity is set before any test runs, as main does in the application; every folder the
// module writes to is below a temporary root, never the real home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/xdg/Directories.h"

int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const char* base = std::getenv("QUORIN_TEST_TMP");
    std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    std::string root = (parent / "duplicatesdetectionworkflow-root-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) return 2;
    quorin::xdg::Directories::setCurrent(quorin::xdg::Directories::underRoot(root));

    quorin::TZSetIsSiteVersion(true);
    quorin::TZSetAppName("Quorin 2");
    quorin::TZSetAppDisplayVersion("2.9.8");
    quorin::TZSetAppArrangeVersion("396");
    quorin::Globals::setBaseIdentifier("com.tervex.site.Quorin2");

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(root);
    return result;
}
