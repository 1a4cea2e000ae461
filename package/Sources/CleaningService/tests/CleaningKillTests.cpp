// A clean and a put back stopped with SIGKILL at random points, each followed by a run again: no
// file is lost at any stop, and the last run leaves disk, Trash and store in agreement.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"

extern char** environ;

namespace cleaningtest {
namespace {

constexpr std::int64_t kKilledCleanID = 11;
constexpr int kCopies = 500;
constexpr int kStops = 20;

std::optional<fs::FileIdentity> identityAt(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
    return fs::FileIdentity{facts.st_dev, facts.st_ino};
}

std::size_t entriesIn(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

class KilledCleaningTest : public ScannedStoreTest {
public:
    void SetUp() override {
        ScannedStoreTest::SetUp();
        // A kept file and a copy per group; the copy's longer path makes it the selected one.
        for (int i = 0; i < kCopies; ++i) {
            const std::string text = "group " + std::to_string(i) + std::string(64, 'x');
            write("kept/" + std::to_string(i) + ".dat", text);
            write("copies/" + std::to_string(i % 10) + "/" + std::to_string(i) + ".dat", text);
        }
        scanIntoStore();
        for (const auto& [id, path] : markSelected(kKilledCleanID)) copies.push_back({id, path, *identityAt(path)});
        ASSERT_EQ(copies.size(), static_cast<std::size_t>(kCopies));
    }

    // Runs the child to its end, or stops it with SIGKILL a moment (up to 3 ms) after it saved
    // `savesBeforeStop` items. True when it ended on its own.
    bool runChild(const char* mode, int savesBeforeStop) {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cleaning_run_child";
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string storePath = file.path(), rootPath = root(), xdgRoot = folder.path() / "xdg", id = std::to_string(kKilledCleanID);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(mode), const_cast<char*>(storePath.c_str()),
                                const_cast<char*>(rootPath.c_str()), const_cast<char*>(xdgRoot.c_str()), const_cast<char*>(id.c_str()),
                                nullptr};
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        int saved = 0;
        char byte;
        if (savesBeforeStop > 0) {
            while (saved < savesBeforeStop && ::read(out[0], &byte, 1) == 1) ++saved;
            if (saved == savesBeforeStop) {
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
                ::kill(pid, SIGKILL);
            }
        }
        while (::read(out[0], &byte, 1) == 1) {
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Stops the run at `kStops` points spread over its items, each time running it again, then lets
    // the last run end.
    void runStoppedAndAgain(const char* mode) {
        int left = kCopies;
        for (int stop = 0; stop < kStops; ++stop) {
            const int spread = std::max(1, 2 * left / (kStops - stop + 1));
            const int saves = std::uniform_int_distribution<int>(1, spread)(random);
            runChild(mode, saves);
            left = std::max(0, left - saves);
            expectNothingLost();
        }
        ASSERT_TRUE(runChild(mode, 0));
    }

    // The home trash read once: each info file's original path, with what stands at its file.
    std::multimap<std::filesystem::path, std::optional<fs::FileIdentity>> trashIndex() const {
        std::multimap<std::filesystem::path, std::optional<fs::FileIdentity>> index;
        if (!std::filesystem::exists(homeTrash() / "info")) return index;
        for (const auto& info : std::filesystem::directory_iterator(homeTrash() / "info")) {
            std::ifstream in(info.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("Path=", 0) != 0) continue;
                const auto original = fs::Trash::decodePath(line.substr(5));
                EXPECT_TRUE(original) << info.path();
                if (original) index.emplace(*original, identityAt(homeTrash() / "files" / info.path().stem()));
            }
        }
        return index;
    }

    // Every copy is at its path or in the trash, as the same file.
    void expectNothingLost() {
        const auto index = trashIndex();
        for (const auto& copy : copies) {
            if (identityAt(copy.path) == copy.identity) continue;
            const auto [first, last] = index.equal_range(copy.path);
            EXPECT_TRUE(std::any_of(first, last, [&](const auto& entry) { return entry.second == copy.identity; })) << copy.path;
        }
    }

    // Each info file has its file and each file its info file.
    void expectTrashConsistent() {
        auto lone = environment().trash->entriesWithoutFile(root());
        ASSERT_TRUE(lone.ok());
        EXPECT_TRUE(lone->empty());
        EXPECT_EQ(entriesIn(homeTrash() / "files"), entriesIn(homeTrash() / "info"));
        for (const auto& info : std::filesystem::directory_iterator(homeTrash() / "info")) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(homeTrash() / "files" / info.path().stem()))) << info.path();
        }
    }

    struct Copy {
        objectstore::ObjectID id;
        std::filesystem::path path;
        fs::FileIdentity identity;
    };
    std::vector<Copy> copies;
    std::mt19937 random{20261214};
};

TEST_F(KilledCleaningTest, ACleanAndAPutBackStoppedAtRandomPointsLoseNothingAndEndInAgreement) {
    runStoppedAndAgain("clean");
    expectTrashConsistent();
    {
        auto context = reader();
        const auto index = trashIndex();
        for (const auto& copy : copies) {
            EXPECT_FALSE(identityAt(copy.path)) << copy.path;
            ASSERT_EQ(index.count(copy.path), 1u) << copy.path;
            EXPECT_EQ(index.find(copy.path)->second, copy.identity) << copy.path;
            // The store names the entry the copy is.
            const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*storedDuplicate(*context, copy.id)));
            ASSERT_TRUE(note) << copy.path;
            ASSERT_EQ(note->actions().size(), 1u);
            const auto& moved = dynamic_cast<const CleaningMovedToTrashAction&>(*note->actions()[0]);
            EXPECT_EQ(moved.destinationFileID(), (FileID{copy.identity.device, copy.identity.inode}));
            EXPECT_EQ(identityAt(moved.destination()->path()), copy.identity);
        }
    }

    runStoppedAndAgain("putback");
    EXPECT_EQ(entriesIn(homeTrash() / "files"), 0u);
    EXPECT_EQ(entriesIn(homeTrash() / "info"), 0u);
    auto context = reader();
    for (const auto& copy : copies) {
        EXPECT_EQ(identityAt(copy.path), copy.identity) << copy.path;
        const auto error = revertingError(*storedDuplicate(*context, copy.id));
        EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, copy.id))) << copy.path << (error ? " " + describe(*error) : "");
    }
}

}  // namespace
}  // namespace cleaningtest
