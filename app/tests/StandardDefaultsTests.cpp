#include "app/Sources/Application/StandardDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

#include "SpecificTools/Sources/Globals.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

// Points the XDG folders below a private root for one test and puts everything back afterwards.
class PrivateFolders {
public:
    PrivateFolders() : previousFolders_(xdg::Directories::current()), previousStore_(defaults::UserDefaults::standard()) {
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root_.path()));
        Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    }
    ~PrivateFolders() {
        xdg::Directories::setCurrent(*previousFolders_);
        defaults::UserDefaults::setStandard(previousStore_);
    }

private:
    xdg::TemporaryFolder root_;
    std::shared_ptr<const xdg::Directories> previousFolders_;
    std::shared_ptr<defaults::UserDefaults> previousStore_;
};

}  // namespace

TEST(StandardDefaultsTests, SettingsOutliveTheRunInTheConfigFolder) {
    PrivateFolders folders;
    const auto file = app::standardDefaultsFile();
    EXPECT_EQ(file.filename(), "UserDefaults.json");
    EXPECT_EQ(file.parent_path().filename(), "com.tervex.site.Quorin2");

    app::installStandardDefaults();
    ASSERT_TRUE(defaults::UserDefaults::standard()->setValue<std::int64_t>("answer", 42).ok());

    defaults::UserDefaults::setStandard(defaults::UserDefaults::inMemory());  // a new run
    app::installStandardDefaults();
    EXPECT_EQ(defaults::UserDefaults::standard()->value<std::int64_t>("answer"), 42);
    EXPECT_EQ(defaults::UserDefaults::standard()->file(), file);
}

TEST(StandardDefaultsTests, AnUnusableFolderKeepsSettingsInMemory) {
    PrivateFolders folders;
    const auto file = app::standardDefaultsFile();
    std::filesystem::create_directories(file.parent_path().parent_path());
    std::ofstream(file.parent_path()) << "a file where the folder should be";

    defaults::UserDefaults::setStandard(defaults::UserDefaults::inMemory());
    app::installStandardDefaults();
    EXPECT_FALSE(defaults::UserDefaults::standard()->file().has_value());
    EXPECT_TRUE(defaults::UserDefaults::standard()->setValue<std::int64_t>("answer", 1).ok());
}
