// The errno table and the removal of emptied folders against real file systems: each test runs in a
// forked child with a private mount namespace and fresh tmpfs mounts, so real failures (a full
// volume, a read-only bind, two file systems) can be made without touching the machine's mounts.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Model/EmptyFolderRemoval.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "platform/error/tests/HostileName.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace cleaningtest;
namespace fsys = std::filesystem;

namespace {

constexpr const char* kSkipMarker = "SKIP:";
constexpr uid_t kNobody = 65534;

std::string skip(const std::string& why) { return std::string(kSkipMarker) + why + ": " + std::strerror(errno); }

// Enters a private mount namespace and mounts a tmpfs of `sizeKiB` on each folder; an error text
// (a skip) when the machine does not allow it.
std::string mountTmpfs(const std::vector<fsys::path>& folders, int sizeKiB = 1024) {
    if (::unshare(CLONE_NEWNS) != 0) return skip("no private mount namespace (unshare -m)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return skip("cannot make mounts private");
    const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0777";
    for (const auto& folder : folders) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return skip("tmpfs mount refused");
    }
    return {};
}

// "name code" per line: the cleaning code the table gives for the errno a real call failed with.
class Report {
public:
    void add(const std::string& name, int failedWith, FileOperation operation, FileSide side) {
        const auto mapped = mappedCleaningError(posixError(failedWith), operation, side);
        out_ << name << ' ' << (mapped ? std::to_string(mapped->rawValue()) : "none") << ' ' << failedWith << '\n';
    }
    // For a call that did not fail at all.
    void succeededUnexpectedly(const std::string& name) { out_ << name << " succeeded 0\n"; }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

struct Outcome {
    std::string code;
    int errnoValue = 0;
};
std::map<std::string, Outcome> parse(const std::string& text) {
    std::map<std::string, Outcome> parsed;
    std::istringstream in(text);
    std::string name, code;
    int errnoValue = 0;
    while (in >> name >> code >> errnoValue) parsed[name] = Outcome{code, errnoValue};
    return parsed;
}

// Runs `call`; reports the errno it failed with.
template <typename Call>
void expectFailure(Report& report, const std::string& name, FileOperation operation, FileSide side, Call call) {
    if (call() == 0) {
        report.succeededUnexpectedly(name);
        return;
    }
    report.add(name, errno, operation, side);
}

void writeFile(const fsys::path& path, std::size_t bytes = 1) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string data(bytes, 'x');
    if (fd >= 0) {
        (void)!::write(fd, data.data(), data.size());
        ::close(fd);
    }
}

}  // namespace

TEST(CleaningFileSystemTests, TheErrnoTableMapsRealFailures) {
    quorin::testing::TempDir folder;
    const auto small = folder.path() / "small";
    const auto other = folder.path() / "other";
    const auto readOnly = folder.path() / "readonly";
    for (const auto& path : {small, other, readOnly}) fsys::create_directories(path);

    const auto outcome = quorin::fs::testing::runInChild([&]() -> std::string {
        if (auto refused = mountTmpfs({small, other}, 64); !refused.empty()) return refused;
        writeFile(small / "kept");
        writeFile(other / "kept");
        writeFile(other / "second");
        if (::mount(small.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, readOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return skip("read-only bind mount refused");
        }
        Report report;
        expectFailure(report, "ENOENT", FileOperation::move, FileSide::source,
                      [&] { return ::rename((small / "missing").c_str(), (small / "moved").c_str()); });
        expectFailure(report, "ENOSPC", FileOperation::move, FileSide::destination, [&] {
            const int fd = ::open((small / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return 0;
            const std::string chunk(16 * 1024, 'x');
            int result = 0;
            for (int i = 0; i < 64 && result == 0; ++i) {
                if (::write(fd, chunk.data(), chunk.size()) < 0) result = -1;
            }
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return result;
        });
        expectFailure(report, "EROFS", FileOperation::remove, FileSide::source,
                      [&] { return ::unlink((readOnly / "kept").c_str()); });
        expectFailure(report, "EXDEV", FileOperation::link, FileSide::destination,
                      [&] { return ::link((small / "kept").c_str(), (other / "linked").c_str()); });
        expectFailure(report, "EEXIST", FileOperation::link, FileSide::destination,
                      [&] { return ::link((other / "kept").c_str(), (other / "second").c_str()); });
        const std::string longName(300, 'n');
        expectFailure(report, "ENAMETOOLONG-source", FileOperation::read, FileSide::source,
                      [&] { return ::open((small / longName).c_str(), O_RDONLY | O_CLOEXEC); });
        expectFailure(report, "ENAMETOOLONG-destination", FileOperation::move, FileSide::destination,
                      [&] { return ::rename((other / "kept").c_str(), (other / longName).c_str()); });
        return report.text();
    });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto found = parse(outcome.output);
    const std::map<std::string, std::pair<int, std::string>> expected = {
        {"ENOENT", {ENOENT, "-18033"}},
        {"ENOSPC", {ENOSPC, "-18044"}},
        {"EROFS", {EROFS, "-18042"}},
        {"EXDEV", {EXDEV, "-18042"}},
        {"EEXIST", {EEXIST, "-18041"}},
        {"ENAMETOOLONG-source", {ENAMETOOLONG, "-18031"}},
        {"ENAMETOOLONG-destination", {ENAMETOOLONG, "-18041"}},
    };
    for (const auto& [name, want] : expected) {
        ASSERT_TRUE(found.count(name)) << name << "\n" << outcome.output;
        EXPECT_EQ(found.at(name).errnoValue, want.first) << name;
        EXPECT_EQ(found.at(name).code, want.second) << name;
    }
}

TEST(CleaningFileSystemTests, PermissionFailuresMapBySide) {
    quorin::testing::TempDir folder;
    const auto locked = folder.path() / "locked";
    const auto open = folder.path() / "open";
    fsys::create_directories(locked);
    fsys::create_directories(open);
    writeFile(locked / "file");
    writeFile(open / "file");
    ::chmod(locked.c_str(), 0755);
    ::chmod(open.c_str(), 0777);
    ::chmod((open / "file").c_str(), 0666);
    ::chmod(folder.path().c_str(), 0755);

    const auto outcome = quorin::fs::testing::runInChild([&]() -> std::string {
        if (auto refused = mountTmpfs({}); !refused.empty()) return refused;
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return skip("cannot switch to an unprivileged user");
        }
        if (::access(open.c_str(), W_OK | X_OK) != 0) return skip("the test folder is not reachable by an unprivileged user");
        Report report;
        // The copy to remove lies in a folder the user may not change: the source side refuses.
        expectFailure(report, "EACCES-source", FileOperation::remove, FileSide::source,
                      [&] { return ::unlink((locked / "file").c_str()); });
        // The place a copy goes to is in such a folder: the destination side refuses.
        expectFailure(report, "EACCES-destination", FileOperation::move, FileSide::destination,
                      [&] { return ::rename((open / "file").c_str(), (locked / "moved").c_str()); });
        return report.text();
    });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;

    const auto found = parse(outcome.output);
    ASSERT_TRUE(found.count("EACCES-source") && found.count("EACCES-destination")) << outcome.output;
    EXPECT_EQ(found.at("EACCES-source").errnoValue, EACCES);
    EXPECT_EQ(found.at("EACCES-source").code, "-18032");
    EXPECT_EQ(found.at("EACCES-destination").errnoValue, EACCES);
    EXPECT_EQ(found.at("EACCES-destination").code, "-18042");
}

TEST(CleaningFileSystemTests, OnlyAnEmptiedInnermostFolderIsRemoved) {
    quorin::testing::TempDir folder;
    const auto root = folder.path() / "location";
    fsys::create_directories(root);

    const auto outcome = quorin::fs::testing::runInChild([&]() -> std::string {
        if (auto refused = mountTmpfs({root}); !refused.empty()) return refused;
        // Each case's copy has been moved away; its folder holds what the case says.
        fsys::create_directories(root / "store/inner");
        writeFile(root / "store/.DS_Store");
        writeFile(root / "store/inner/.DS_Store");
        fsys::create_directories(root / "hidden");
        writeFile(root / "hidden/.profile");
        fsys::create_directories(root / "plain");
        fsys::create_directories(root / "storeFolder/.DS_Store");
        fsys::create_directories(root / "own");

        auto context = CleaningContext([](const SessionReport&) {}, session(), [] { return true; }, CleaningPerformers{});
        std::ostringstream out;
        for (const std::string relative : {"store/inner", "hidden", "plain", "storeFolder"}) {
            std::vector<std::string> components;
            std::istringstream parts(relative);
            for (std::string part; std::getline(parts, part, '/');) components.push_back(part);
            components.push_back("copy.jpg");
            context.cleanEmptyDirectoriesIfShould(*itemAt(root.string(), components));
        }
        // A copy that lay directly in its location: the location itself may be emptied.
        context.cleanEmptyDirectoriesIfShould(*itemAt((root / "own").string(), {"copy.jpg"}));
        for (const std::string relative : {"store/inner", "store", "hidden", "plain", "storeFolder", "own"}) {
            out << relative << ' ' << (fsys::exists(root / relative) ? "kept" : "removed") << '\n';
        }
        return out.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;
    // Only ".DS_Store": removed; the folder above it, which still holds its own ".DS_Store" and was
    // not the copy's folder, stays. A hidden file keeps its folder; a ".DS_Store" folder is content.
    EXPECT_EQ(outcome.output, "store/inner removed\nstore kept\nhidden kept\nplain removed\nstoreFolder kept\nown removed\n");
}

TEST(CleaningFileSystemTests, AFolderOutsideTheLocationOrOneThatFillsAgainStays) {
    quorin::testing::TempDir folder;
    const auto root = folder.path() / "volume";
    fsys::create_directories(root);

    const auto outcome = quorin::fs::testing::runInChild([&]() -> std::string {
        if (auto refused = mountTmpfs({root}); !refused.empty()) return refused;
        fsys::create_directories(root / "Location/racing");
        fsys::create_directories(root / "location/outside");
        std::ostringstream out;

        // A file that appears after the folder was found empty survives, and so does its folder,
        // and the ".DS_Store" of a folder that fills again.
        for (const bool withDesktopServicesStore : {false, true}) {
            if (withDesktopServicesStore) writeFile(root / "Location/racing/.DS_Store");
            auto raced = removeFolderIfEmpty(fs::FileOps(), root / "Location", root / "Location/racing",
                                             [&](const quorin::fs::EntryStat&) { writeFile(root / "Location/racing/new.txt"); });
            out << "race " << (raced.ok() && raced->outcome == EmptyFolderRemoval::notEmpty ? "notEmpty" : "other") << ' '
                << (fsys::exists(root / "Location/racing/new.txt") ? "survived" : "lost");
            if (withDesktopServicesStore) out << (fsys::exists(root / "Location/racing/.DS_Store") ? " store survived" : " store lost");
            out << '\n';
            fsys::remove(root / "Location/racing/new.txt");
        }

        // Paths compare case-sensitively: "location/outside" is not inside "Location".
        auto context = CleaningContext([](const SessionReport&) {}, session(), [] { return true; }, CleaningPerformers{});
        auto item = itemAt((root / "Location").string(), {"x.jpg"});
        auto outsider = std::make_shared<CleaningItem>(item->node(), EquivalenceKind::exactHash, objectstore::ObjectID(),
                                                       objectstore::ObjectID(), std::nullopt,
                                                       FileUrl(root / "location/outside/x.jpg"), std::vector<KeptCopy>{});
        context.cleanEmptyDirectoriesIfShould(*outsider);
        out << "outside " << (fsys::exists(root / "location/outside") ? "kept" : "removed") << '\n';
        return out.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    if (outcome.output.rfind(kSkipMarker, 0) == 0) GTEST_SKIP() << outcome.output;
    EXPECT_EQ(outcome.output, "race notEmpty survived\nrace notEmpty survived store survived\noutside kept\n");
}

// A folder that is no name of its own ("..") is refused, and the refusal's text escapes the path
// it gives: a name can hold terminal escapes and line feeds.
TEST(CleaningFileSystemTests, TheRefusalOfAFolderThatIsNoNameEscapesItsPath) {
    quorin::testing::TempDir folder;
    const auto& hostile = quorin::testing::kHostileName;
    const auto location = folder.path() / "Location";
    fsys::create_directories(location / hostile);
    auto refused = removeFolderIfEmpty(fs::FileOps(), location, location / hostile / "..");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(quorin::testing::escapesHostileName(describe(refused.error())));
    EXPECT_TRUE(fsys::exists(location / hostile));
}
