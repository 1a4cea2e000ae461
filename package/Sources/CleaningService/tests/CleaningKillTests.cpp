// A clean and a put back stopped with SIGKILL at random points, each followed by a run again: no
// file is lost at any stop, and the last run leaves disk, Trash and store in agreement.

#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningChildSupport.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kKilledCleanID = 11;
// The moves to the Trash the runs make durable together: fewer than a clean's usual number, which
// only puts more items between two stops.
constexpr int kItemsPerDurableRun = 32;
const std::string kRunSwitch = "run=" + std::to_string(kItemsPerDurableRun);
// Each copy is a group of its own; they fill one durable run of the clean and part of a second, so
// stops also fall around the flush that makes the first run's moves and the second run's records
// durable together. The stops fall at random steps over the whole clean whatever its length, so
// more copies only put more items between two stops, while every run reads all of them first.
constexpr int kCopies = kItemsPerDurableRun + 8;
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

class KilledCleaningTest : public CleaningChildTest {
public:
    void SetUp() override {
        CleaningChildTest::SetUp();
        // A kept file and a copy per group; the copy's longer path makes it the selected one.
        for (int i = 0; i < kCopies; ++i) {
            const std::string text = "group " + std::to_string(i) + std::string(64, 'x');
            const auto keptPath = write("kept/" + std::to_string(i) + ".dat", text);
            kept.emplace_back(keptPath, *identityAt(keptPath));
            write("copies/" + std::to_string(i % 10) + "/" + std::to_string(i) + ".dat", text);
        }
        scanIntoStore();
        for (const auto& [id, path] : markSelected(kKilledCleanID)) copies.push_back({id, path, *identityAt(path)});
        ASSERT_EQ(copies.size(), static_cast<std::size_t>(kCopies));
    }

    // Kills the run at `kStops` points, each time running it again, then lets the last run end.
    // A point is a step (a file system call or a save) drawn over the run's length, so it falls
    // anywhere: among the info files, between a durable run's syncs, among the moves and the
    // saves; a save drawn so the stops spread over the items ends a run that outlasts its step.
    // The length starts at `leastStepsPerItem` for each item, a length the run surely has; a run
    // that reached its step was longer than that step, and one the test killed as long as its
    // steps at its last save.
    void runStoppedAndAgain(const char* mode, long leastStepsPerItem) {
        long length = leastStepsPerItem * kCopies;
        int left = kCopies;
        for (int stop = 0; stop < kStops; ++stop) {
            const long atStep = std::uniform_int_distribution<long>(1, length)(random);
            const int spread = std::max(1, 2 * left / (kStops - stop + 1));
            const int atSave = std::uniform_int_distribution<int>(1, spread)(random);
            const auto run = runChild(mode, kKilledCleanID, atStep, atSave, std::nullopt, kRunSwitch);
            ASSERT_TRUE(run.killed) << mode << " stop " << stop << " ended before step " << atStep << " or save " << atSave;
            left = std::max(1, left - run.saves);
            length = std::max(length, run.killedByTest ? run.steps : 2 * atStep);
            expectNothingLost();
        }
        ASSERT_TRUE(runChild(mode, kKilledCleanID, 0, 0, std::nullopt, kRunSwitch).ended);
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

    // Every kept file is untouched; every copy is at its path or in the trash, as the same file.
    void expectNothingLost() {
        for (const auto& [path, identity] : kept) EXPECT_EQ(identityAt(path), identity) << path;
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
    std::vector<std::pair<std::filesystem::path, fs::FileIdentity>> kept;
};

TEST_F(KilledCleaningTest, ACleanAndAPutBackStoppedAtRandomPointsLoseNothingAndEndInAgreement) {
    // Trashing a copy takes at least the creation and the write of its info file and its rename.
    runStoppedAndAgain("clean", 3);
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

    // Putting a copy back takes at least its rename and its save.
    runStoppedAndAgain("putback", 2);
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
