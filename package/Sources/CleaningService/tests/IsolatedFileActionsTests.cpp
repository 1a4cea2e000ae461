// Moving copies to a folder on another volume: a tmpfs mounted over the folder "cleaned" in a
// private mount namespace of a forked child. The child reports "key=value" lines.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "CleaningService/tests/FileActionsTestSupport.h"
#include "platform/fs/tests/ReportingChild.h"

namespace cleaningtest {
namespace {

using fs::testing::fileBytes;

class IsolatedFileActionsTest : public FileActionsFixture {
protected:
    // Runs the body with a tmpfs of the given size over "cleaned"; fails the test when the child
    // cannot make it.
    fs::testing::ChildReport withSmallVolume(const char* options, const std::function<std::string()>& body,
                                             unsigned long flags = 0) {
        const auto cleaned = folder.path() / "cleaned";
        return fs::testing::runReportingChild([&]() -> std::string {
            if (auto failure = fs::testing::isolatedTmpfs(cleaned, options, flags); !failure.empty()) {
                return "setup=" + failure + "\n";
            }
            return body();
        });
    }

    // Cleans "copy.bin" to "cleaned" and reports the outcome; puts it back when asked.
    std::string cleanToVolume(bool putBack) {
        auto copy = item("copy.bin", {kept("keep.bin")});
        auto& ctx = contextFor(sessionWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(folder.path() / "cleaned"))));
        ctx.applyCleaningOption(*copy);
        std::ostringstream out;
        out << "code=" << failureCode(*copy) << "\n";
        out << "cleanedEntries=" << std::distance(std::filesystem::directory_iterator(folder.path() / "cleaned"), {}) << "\n";
        if (failureCode(*copy) == 0) {
            const auto& moved = dynamic_cast<const CleaningMovedAction&>(*copy->actions()[0]);
            out << "landed=" << moved.destination()->path().lexically_relative(folder.path()).native() << "\n";
            struct stat facts {};
            ::lstat(moved.destination()->c_str(), &facts);
            out << "recordedID=" << (moved.destinationFileID() == std::optional<FileID>(FileID{facts.st_dev, facts.st_ino})) << "\n";
            out << "sourceGone=" << !std::filesystem::exists(root() / "copy.bin") << "\n";
            if (putBack) {
                ctx.revertActions(copy->actions(), *copy);
                out << "back=" << (std::filesystem::exists(root() / "copy.bin") ? fileBytes(root() / "copy.bin").size() : 0) << "\n";
                out << "cleanedAfter=" << std::distance(std::filesystem::directory_iterator(folder.path() / "cleaned"), {}) << "\n";
            }
        }
        return out.str();
    }
};

TEST_F(IsolatedFileActionsTest, ACopyMovesToAnotherVolumeAndComesBack) {
    const std::string content(100 * 1024, 'm');
    write("keep.bin", content);
    write("copy.bin", content);
    auto report = withSmallVolume("size=4m", [&] { return cleanToVolume(true); });
    EXPECT_EQ(report["code"], "0");
    EXPECT_EQ(report["landed"], "cleaned/copy.bin");
    EXPECT_EQ(report["recordedID"], "1");
    EXPECT_EQ(report["sourceGone"], "1");
    EXPECT_EQ(report["back"], std::to_string(content.size()));
    EXPECT_EQ(report["cleanedAfter"], "0");
    EXPECT_EQ(fileBytes(root() / "copy.bin"), content);
}

// Too little room: refused before anything is copied when the scan's disk size says so (-18044),
// and when the size looked small (a sparse file) the copy fails as it fills the volume, also
// -18044; either way the copy stays whole and the volume holds nothing.
TEST_F(IsolatedFileActionsTest, AVolumeWithoutRoomLeavesTheCopyWhole) {
    const struct {
        const char* what;
        std::function<void(const IsolatedFileActionsTest&)> make;
    } cases[] = {
        {"disk size above the free room", [](const IsolatedFileActionsTest& t) {
             const std::string content(256 * 1024, 'c');
             t.write("keep.bin", content);
             t.write("copy.bin", content);
         }},
        {"sparse copy that fills the volume", [](const IsolatedFileActionsTest& t) {
             t.write("keep.bin", "");
             t.write("copy.bin", "");
             std::filesystem::resize_file(t.root() / "keep.bin", 256 * 1024);
             std::filesystem::resize_file(t.root() / "copy.bin", 256 * 1024);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root());
        c.make(*this);
        const auto before = fs::testing::snapshot(root());
        auto report = withSmallVolume("size=64k", [&] { return cleanToVolume(false); });
        EXPECT_EQ(report["code"], std::to_string(CleaningError::notEnoughCapacity));
        EXPECT_EQ(report["cleanedEntries"], "0");
        EXPECT_EQ(fs::testing::snapshot(root()), before);
    }
}

TEST_F(IsolatedFileActionsTest, AFolderThatCannotBeWrittenRefusesTheCopy) {
    write("keep.bin", "bytes");
    write("copy.bin", "bytes");
    const auto before = fs::testing::snapshot(root());
    auto report = withSmallVolume("size=4m", [&] { return cleanToVolume(false); }, MS_RDONLY);
    EXPECT_EQ(report["code"], std::to_string(CleaningError::destinationURLIsUnaccessible));
    EXPECT_EQ(fs::testing::snapshot(root()), before);
}

}  // namespace
}  // namespace cleaningtest
