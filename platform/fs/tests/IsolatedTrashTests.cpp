// The Trash and moves across real volumes: tmpfs mounts in a private mount namespace of a forked
// child, with the child's own mount table. The child reports "key=value" lines.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/fs/Trash.h"
#include "platform/fs/tests/ReportingChild.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::TempTree;
using testing::ChildReport;
using testing::isolatedTmpfs;

constexpr uid_t kOtherUser = 65534;

// Uses lstat, so a link is described by its own mode and not its target's. The mask 07777 keeps
// the sticky bit: 01777 gives "1777" and 0700 gives "700". Any failure of lstat reads as "absent".
std::string trashModeOf(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return "absent";
    std::ostringstream text;
    text << std::oct << (facts.st_mode & 07777);
    return text.str();
}

// Puts success and failure into one string that fits a report line: a path relative to `root`, or
// for instance "error Fs.Trash 1".
std::string landedAt(const Result<TrashedItem>& trashed, const std::filesystem::path& root) {
    if (!trashed.ok()) return "error " + trashed.error().domain() + " " + std::to_string(trashed.error().code());
    return trashed->filePath.lexically_relative(root).native();
}

struct TopDirectoryCase {
    const char* what;
    std::function<void(const std::filesystem::path& volume)> prepare;
    std::string expected;  // where the item lands, relative to the volume, or the error
    // What trashModeOf says of ".Trash-$uid" afterwards. "absent" shows that the shared ".Trash"
    // was used and no folder of the user's own was made.
    std::string userTrashMode;
};

// The cases go down the order of choice: the user's folder in a shared ".Trash", then
// ".Trash-$uid" at the top of the volume, then an error. Each case spoils one condition, and the
// item must land at the next choice or stay where it is.
TEST(IsolatedTrashTest, ATopDirectoryTrashIsUsedOnlyWhenItIsSafe) {
    const std::string uid = std::to_string(::getuid());
    const std::vector<TopDirectoryCase> cases = {
        {"sticky .Trash", [](const auto& v) { std::filesystem::create_directory(v / ".Trash"); ::chmod((v / ".Trash").c_str(), 01777); },
         ".Trash/" + uid + "/files/item", "absent"},
        {".Trash not sticky", [](const auto& v) { std::filesystem::create_directory(v / ".Trash"); ::chmod((v / ".Trash").c_str(), 0777); },
         ".Trash-" + uid + "/files/item", "700"},
        {".Trash a planted link",
         [](const auto& v) {
             // The link's target is given mode 01777 like a proper ".Trash", so the link alone is
             // the reason to pass it over.
             std::filesystem::create_directory(v / "elsewhere");
             ::chmod((v / "elsewhere").c_str(), 01777);
             std::filesystem::create_directory_symlink(v / "elsewhere", v / ".Trash");
         },
         ".Trash-" + uid + "/files/item", "700"},
        {"per-user folder in .Trash is a link",
         [uid](const auto& v) {
             // The shared ".Trash" is in order here and only the user's folder inside it is a
             // link, so that level needs a check of its own.
             std::filesystem::create_directory(v / ".Trash");
             ::chmod((v / ".Trash").c_str(), 01777);
             std::filesystem::create_directory(v / "planted");
             std::filesystem::create_directory_symlink(v / "planted", v / ".Trash" / uid);
         },
         ".Trash-" + uid + "/files/item", "700"},
        {"foreign .Trash-$uid",
         [uid](const auto& v) {
             // With the last choice owned by another user there is nowhere left to go, so the item
             // stays and the error is reported. The folder keeps the 755 that create_directory
             // gives under a umask of 022.
             std::filesystem::create_directory(v / (".Trash-" + uid));
             ::chown((v / (".Trash-" + uid)).c_str(), kOtherUser, kOtherUser);
         },
         "error Fs.Trash 1", "755"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const auto volume = tree / "volume";
        // Lies on the file system of the temporary tree, not on the mounted volume, so an item
        // from the volume must not end up here.
        const auto homeTrash = tree / "home/.local/share/Trash";
        auto report = testing::runReportingChild([&]() -> std::string {
            // An empty answer means the volume is mounted; otherwise the reason becomes the only
            // line of the report.
            if (auto refused = isolatedTmpfs(volume); !refused.empty()) return "setup=" + refused + "\n";
            c.prepare(volume);
            // Has to come after the mount, because a file written before it would be hidden
            // beneath the new volume.
            tree.file("volume/docs/item", "precious");
            auto trashed = Trash(homeTrash).trashItem(volume / "docs/item");
            std::ostringstream out;
            out << "where=" << landedAt(trashed, volume) << "\n";
            out << "userTrashMode=" << trashModeOf(volume / (".Trash-" + uid)) << "\n";
            out << "left=" << (std::filesystem::exists(volume / "docs/item") ? testing::fileBytes(volume / "docs/item") : "") << "\n";
            out << "home=" << (std::filesystem::exists(homeTrash) ? "made" : "untouched") << "\n";
            if (trashed.ok()) {
                const auto info = testing::fileBytes(trashed->infoPath);
                // The newlines on both sides make this match a whole line, so an absolute path or
                // a longer one ending alike does not pass. The bool prints as "1" or "0".
                out << "relativePath=" << (info.find("\nPath=docs/item\n") != std::string::npos) << "\n";
                out << "content=" << testing::fileBytes(trashed->filePath) << "\n";
            }
            return out.str();
        });
        // The parent does not see the child's mounts, so whatever concerns the volume is gathered
        // in the child and only compared here. A key that was never reported reads as an empty
        // string.
        EXPECT_EQ(report["where"], c.expected);
        EXPECT_EQ(report["userTrashMode"], c.userTrashMode);
        // Trying the home trash first would already have created its folders, so their absence
        // shows it was left alone.
        EXPECT_EQ(report["home"], "untouched");
        if (c.expected.rfind("error", 0) == 0) {
            EXPECT_EQ(report["left"], "precious");
        } else {
            EXPECT_EQ(report["left"], "");
            EXPECT_EQ(report["content"], "precious");
            EXPECT_EQ(report["relativePath"], "1");
        }
    }
}

TEST(IsolatedTrashTest, ABindMountSendsTheItemToTheTopDirectoryTrash) {
    TempTree tree;
    const auto volume = tree / "volume";
    const std::string userTrash = ".Trash-" + std::to_string(::getuid());
    auto report = testing::runReportingChild([&]() -> std::string {
        if (auto refused = isolatedTmpfs(volume); !refused.empty()) return "setup=" + refused + "\n";
        // The home trash lies on the volume, but its "files" is another volume bound over it.
        const auto homeTrash = volume / "home/Trash";
        std::filesystem::create_directories(homeTrash / "files");
        std::filesystem::create_directories(tree / "other");
        // A rename cannot cross from one mount to another, so an item of the volume cannot be
        // renamed into "files", although the home trash path itself lies on the same volume.
        if (::mount((tree / "other").c_str(), (homeTrash / "files").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("setup=bind: ") + std::strerror(errno) + "\n";
        }
        // An alias of a folder of the volume, mounted outside it.
        tree.file("volume/data/aliased", "through the alias");
        std::filesystem::create_directories(tree / "alias");
        // The same folder is now reachable through two mounts of one file system. Equal device
        // numbers are not enough for a rename, which fails with EXDEV between mounts, so the alias
        // needs a trash at its own top.
        if (::mount((volume / "data").c_str(), (tree / "alias").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("setup=bind: ") + std::strerror(errno) + "\n";
        }
        tree.file("volume/docs/item", "precious");
        std::ostringstream out;
        out << "homeVolume=" << landedAt(Trash(homeTrash).trashItem(volume / "docs/item"), volume) << "\n";
        // The path is taken relative to the alias, since that mount point is the top directory for
        // this item.
        out << "alias=" << landedAt(Trash(homeTrash).trashItem(tree / "alias/aliased"), tree / "alias") << "\n";
        // Nothing may remain here from an attempt at the home trash: an info entry without its
        // file would list an item that is not there.
        out << "homeInfo=" << std::distance(std::filesystem::directory_iterator(homeTrash / "info"), {}) << "\n";
        out << "homeFiles=" << std::distance(std::filesystem::directory_iterator(homeTrash / "files"), {}) << "\n";
        return out.str();
    });
    EXPECT_EQ(report["homeVolume"], userTrash + "/files/item");
    EXPECT_EQ(report["alias"], userTrash + "/files/aliased");
    EXPECT_EQ(report["homeInfo"], "0");
    EXPECT_EQ(report["homeFiles"], "0");
}

// A 64 KiB volume fills half way through the copy: the source stays whole and the volume holds no
// partial file, with unnamed files and with partial names alike.
TEST(IsolatedTrashTest, AVolumeThatFillsDuringAMoveKeepsTheSourceAndNoPartialFile) {
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "partial names");
        TempTree tree;
        const auto volume = tree / "small";
        // 262144 bytes against a volume of 65536, so space runs out while bytes are being written
        // and not when the file is created.
        const std::string content(256 * 1024, 'q');
        tree.file("source/big", content);
        auto report = testing::runReportingChild([&]() -> std::string {
            if (auto refused = isolatedTmpfs(volume, "size=64k"); !refused.empty()) return "setup=" + refused + "\n";
            auto calls = std::make_shared<testing::FaultySystemCalls>();
            // Without unnamed files the copy has a visible name while it is written. That is the
            // harder case, as the name must be removed again after the failure.
            if (!unnamedFiles) calls->failEvery("createat", EOPNOTSUPP, O_TMPFILE);
            // separateFolders is not called, because here the two paths really lie on different
            // file systems.
            auto moved = FileOps(calls).move(tree / "source/big", volume / "big");
            std::ostringstream out;
            out << "error=" << (moved.ok() ? 0 : moved.error().code()) << "\n";
            out << "entries=" << std::distance(std::filesystem::directory_iterator(volume), {}) << "\n";
            return out.str();
        });
        EXPECT_EQ(report["error"], std::to_string(ENOSPC));
        EXPECT_EQ(report["entries"], "0");
        // The source lies outside the mounted volume, so the parent can read it after the child
        // has ended.
        EXPECT_EQ(testing::fileBytes(tree / "source/big"), content);
    }
}

TEST(IsolatedTrashTest, ATreeMovesToAnotherVolumeAndBackWithItsLinks) {
    TempTree tree;
    const auto volume = tree / "volume";
    tree.file("home/project/a/one", "1");
    tree.file("home/project/two", "22");
    std::filesystem::create_symlink("a/one", tree / "home/project/link");
    const auto original = testing::snapshot(tree / "home/project");
    auto report = testing::runReportingChild([&]() -> std::string {
        if (auto refused = isolatedTmpfs(volume); !refused.empty()) return "setup=" + refused + "\n";
        FileOps ops;
        std::ostringstream out;
        // The rename fails for real here, so this takes the copying road without any fault being
        // set, first out to the volume and then back.
        auto there = ops.move(tree / "home/project", volume / "project");
        out << "there=" << there.ok() << "\n";
        out << "sameThere=" << (testing::snapshot(volume / "project") == original) << "\n";
        out << "sourceGone=" << !std::filesystem::exists(tree / "home/project") << "\n";
        auto back = ops.move(volume / "project", tree / "home/project");
        out << "back=" << back.ok() << "\n";
        out << "volumeEmpty=" << (std::distance(std::filesystem::directory_iterator(volume), {}) == 0) << "\n";
        return out.str();
    });
    // The whole map is compared, so a missing line or an extra "setup" line fails the test as well
    // as a wrong value.
    EXPECT_EQ(report, (ChildReport{{"there", "1"}, {"sameThere", "1"}, {"sourceGone", "1"}, {"back", "1"}, {"volumeEmpty", "1"}}));
    // Checked in the parent, where the volume was never mounted: the tree, its relative link
    // included, must be back on the original file system.
    EXPECT_EQ(testing::snapshot(tree / "home/project"), original);
}

}  // namespace
}  // namespace quorin::fs
