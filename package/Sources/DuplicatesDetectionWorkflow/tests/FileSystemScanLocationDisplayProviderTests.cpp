/*
 * Exercises how a scan location gets its name and icon, against throwaway folders on disk instead
 * of the user's real home and themes. Each test gets a fresh fixture, writes solid-colour PNG
 * icons where it needs them, builds a provider over the fixture's directories and compares the
 * result it reads back. The colour tells which candidate file was picked. Volume labels and named
 * images come from lambdas, so those answers don't depend on the machine running the tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QFile>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/FileSystemScanLocationDisplayProvider.h"
#include "DuplicatesDetectionWorkflow/tests/ScanLocationDisplayTestSupport.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

using scanlocationtest::filledImage;

// A fake root with a home folder and the icon themes below its data folders.
class FileSystemScanLocationDisplayProviderTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(directories.home() / "Pictures");
        std::filesystem::create_directories(directories.home() / "Plain");
        // Opening a stream doesn't create parent folders, so this has to follow the calls that
        // made the home folder. No icons are written here, so a test that adds none has no theme
        // icon to find.
        std::ofstream(directories.home() / "notes.txt") << "notes";
    }

    // For example, ("Quiet", "32x32", "places", "folder") gives
    // icons/Quiet/32x32/places/folder.png below the data home.
    std::filesystem::path dataHomeIcon(const std::string& theme, const std::string& size, const std::string& context,
                                       const std::string& name) const {
        return directories.dataHome() / "icons" / theme / size / context / (name + ".png");
    }
    // Same layout below the first system data folder; front() needs that list to be non-empty.
    std::filesystem::path systemIcon(const std::string& theme, const std::string& size, const std::string& context,
                                     const std::string& name) const {
        return directories.dataDirs().front() / "icons" / theme / size / context / (name + ".png");
    }
    // A failed ASSERT here returns from this helper only: the calling test is marked failed but
    // keeps running.
    static void writeIcon(const std::filesystem::path& file, const QImage& image) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(image.save(QFile::decodeName(file.c_str()), "PNG"));
    }

    // The label is captured by value, so the lambda stays valid after this call returns. It
    // ignores the path and gives the same answer for every location.
    std::shared_ptr<FileSystemScanLocationDisplayProvider> providerWith(std::vector<std::string> themes,
                                                                        std::optional<std::string> label = std::nullopt) const {
        return std::make_shared<FileSystemScanLocationDisplayProvider>(
            directories, std::move(themes), [label](const std::filesystem::path&) { return label; });
    }

    // Must stay declared before directories, whose initializer reads root.path(); members are
    // initialized in declaration order.
    xdg::TemporaryFolder root{"scanlocation-display"};
    xdg::Directories directories = xdg::Directories::underRoot(root.path());
};

TEST_F(FileSystemScanLocationDisplayProviderTests, FoldersGetTheThemesIconAndTheirName) {
    const QImage themeFolder = filledImage(Qt::blue);
    const QImage otherThemeFolder = filledImage(Qt::green);
    const QImage home = filledImage(Qt::yellow);
    writeIcon(systemIcon("Quiet", "48x48", "places", "folder"), themeFolder);
    writeIcon(dataHomeIcon("Quiet", "32x32", "places", "folder"), otherThemeFolder);
    // Readable and larger than the other valid folder icons, yet it must lose to Quiet, which
    // comes first in the theme list.
    writeIcon(systemIcon("hicolor", "256x256", "places", "folder"), filledImage(Qt::red));
    writeIcon(systemIcon("Quiet", "64x64", "places", "user-home"), home);
    // An unreadable file of a larger size is passed over.
    const auto unreadable = dataHomeIcon("Quiet", "256x256", "places", "folder");
    std::filesystem::create_directories(unreadable.parent_path());
    std::ofstream(unreadable) << "not a picture";

    const auto provider = providerWith({"Quiet", "hicolor"});
    struct Case {
        std::filesystem::path location;
        std::string name;
        // An empty optional means the read succeeds but offers no icon, as for the plain text
        // file.
        std::optional<QImage> icon;
    } cases[] = {
        // The data home comes before the system folders, whatever the sizes.
        {directories.home() / "Pictures", "Pictures", otherThemeFolder},
        {directories.home(), "home", home},
        {directories.home() / "notes.txt", "notes.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.string());
        auto read = provider->readDisplayValues(FileUrl(c.location));
        // The message is evaluated only when the assertion fails, so error() isn't called on a
        // good result.
        ASSERT_TRUE(read.ok()) << describe(read.error());
        EXPECT_EQ(read->localizedName, c.name);
        ASSERT_EQ(read->effectiveIcon.has_value(), c.icon.has_value());
        if (c.icon) {
            // Saving and loading a PNG can change the pixel format, and QImage equality takes the
            // format into account, so the loaded image is converted first.
            EXPECT_EQ(read->effectiveIcon->convertToFormat(c.icon->format()), *c.icon);
        }
    }

    // A home folder given with a trailing "/" is still the home folder.
    const auto slashHome = xdg::Directories::fromLookup(directories.home().native() + "/", [this](const char* name) {
        const std::string variable(name);
        if (variable == "XDG_DATA_HOME") return std::optional(directories.dataHome().native());
        if (variable == "XDG_DATA_DIRS") return std::optional(directories.dataDirs().front().native());
        return std::optional<std::string>();
    });
    const FileSystemScanLocationDisplayProvider slashHomeProvider(slashHome, {"Quiet"}, [](const std::filesystem::path&) {
        return std::optional<std::string>();
    });
    auto read = slashHomeProvider.readDisplayValues(FileUrl(directories.home()));
    ASSERT_TRUE(read.ok() && read->effectiveIcon);
    EXPECT_EQ(read->effectiveIcon->convertToFormat(home.format()), home);
}

TEST_F(FileSystemScanLocationDisplayProviderTests, AFolderWithoutAThemeIconGetsTheFolderPictureOfTheNamedImages) {
    const QImage folderPicture = filledImage(Qt::magenta);
    std::vector<std::string> asked;
    // The lookup lambda holds references to asked and folderPicture, which are declared earlier
    // and therefore outlive the provider.
    const auto provider = std::make_shared<FileSystemScanLocationDisplayProvider>(
        directories, std::vector<std::string>{"Missing"}, [](const std::filesystem::path&) { return std::optional<std::string>(); },
        [&](const std::string& name) -> std::optional<QImage> {
            asked.push_back(name);
            if (name == FileSystemScanLocationDisplayProvider::kFolderImageName) return folderPicture;
            return std::nullopt;
        });
    auto read = provider->readDisplayValues(FileUrl(directories.home() / "Plain"));
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->effectiveIcon);
    // No conversion is needed, as this image never went through a PNG file.
    EXPECT_EQ(*read->effectiveIcon, folderPicture);
    EXPECT_FALSE(provider->namedImage("NoSuchImage"));
    // The exact list also catches repeated lookups: one request for the folder read, then one for
    // the direct namedImage call.
    EXPECT_EQ(asked, (std::vector<std::string>{"FolderIcon", "NoSuchImage"}));

    // The module's own images come from its bundle without asking.
    asked.clear();
    // Clearing the list first means that any request recorded from here on would come from the
    // bundled image.
    const auto bundled = provider->namedImage("DocumentsFilteringCriterionIcon");
    ASSERT_TRUE(bundled);
    EXPECT_FALSE(bundled->isNull());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(provider->missingImage().isNull()) << "items without an image show the module's generic one";

    // Without a lookup a folder the theme has no icon for shows none of its own.
    auto bare = providerWith({"Missing"})->readDisplayValues(FileUrl(directories.home() / "Plain"));
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare->effectiveIcon);
}

TEST_F(FileSystemScanLocationDisplayProviderTests, ASymbolicLinkIsDescribedAsItselfAndAMissingLocationFails) {
    std::filesystem::create_directory_symlink(directories.home() / "Pictures", directories.home() / "Link");
    const auto provider = providerWith({"Missing"});
    auto link = provider->readDisplayValues(FileUrl(directories.home() / "Link"));
    ASSERT_TRUE(link.ok());
    // A read that followed the link would report "Pictures".
    EXPECT_EQ(link->localizedName, "Link");
    EXPECT_FALSE(link->effectiveIcon);
    EXPECT_FALSE(provider->readDisplayValues(FileUrl(directories.home() / "gone")).ok());
}

TEST_F(FileSystemScanLocationDisplayProviderTests, AMountPointShowsItsVolumeLabelAndTheDriveIcon) {
    const QImage drive = filledImage(Qt::cyan);
    writeIcon(systemIcon("Quiet", "48x48", "devices", "drive-harddisk"), drive);
    // A label wins when there is one. Without it the name is "/", since the root path has an empty
    // filename that could not serve as a name.
    struct Case {
        std::optional<std::string> label;
        std::string name;
    } cases[] = {{"System", "System"}, {std::nullopt, "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This is the machine's real root folder, while the icon still comes from the fixture's
        // data folders.
        auto read = providerWith({"Quiet"}, c.label)->readDisplayValues(FileUrl("/", true));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->localizedName, c.name);
        ASSERT_TRUE(read->effectiveIcon);
        EXPECT_EQ(read->effectiveIcon->convertToFormat(drive.format()), drive);
    }
}

TEST_F(FileSystemScanLocationDisplayProviderTests, TheReadRunsInTheBackgroundAndCompletesItsFuture) {
    const auto provider = providerWith({"Missing"});
    // wait() blocks until the future completes and hands over the same kind of result as the
    // direct read.
    auto read = provider->displayValues(FileUrl(directories.home() / "Pictures", true)).wait();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->localizedName, "Pictures");
    // A failure must also complete the future; otherwise this wait would never return.
    EXPECT_FALSE(provider->displayValues(FileUrl(directories.home() / "gone")).wait().ok());
}

}  // namespace
}  // namespace quorin
