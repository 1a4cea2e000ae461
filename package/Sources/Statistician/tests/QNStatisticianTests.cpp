// The statistician: start-up (restore, first write, the launch), updates (a new snapshot each time,
// written in order off the main thread), damaged and unwritable files, a write killed before its
// rename, migration from another edition, and the launch events.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <limits>
#include <thread>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/MigrationLocations.h"
#include "Statistician/tests/StatisticianTestSupport.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace {

using namespace statisticiantest;
using quorin::fs::testing::FaultySystemCalls;

// The tests steer time by hand: start() makes the statistician over file(), finishLaunching()
// plays the did-finish notice, queue->runAll() lets the queued writes happen, and stored() reads
// back what reached the disk.
struct QNStatisticianTests : ::testing::Test, StatisticianRig {
    // What the store of the file is made of at the start of a test.
    void storeFile(const std::function<void(StatisticianStore&)>& fill) {
        // Goes through storeTo directly, so the file is in place before start() and no
        // statistician or queue takes part in planting it.
        auto store = StatisticianStore::make();
        fill(*store);
        ASSERT_TRUE(store->storeTo(file()));
    }
};

TEST_F(QNStatisticianTests, AFirstStartWritesTheInitialValuesOwnerOnly) {
    auto statistician = start();
    EXPECT_FALSE(std::filesystem::exists(file())) << "written off the main thread";
    // Creation ends with an update without a block, and that update queued this one write.
    EXPECT_EQ(queue->pending(), 1u);
    queue->runAll();
    auto stored = this->stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->values(), StatisticianStore::Values{});
    struct stat facts {};
    ASSERT_EQ(::stat(file().c_str(), &facts), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky, so the value must be exactly read and write for the owner.
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    EXPECT_EQ(statistician->store()->values(), StatisticianStore::Values{});
    EXPECT_FALSE(statistician->store()->selectLocationScreenViewed()) << "the initial value, not the default";
    EXPECT_TRUE(logLines().empty());
}

TEST_F(QNStatisticianTests, TheDidFinishNoticeCountsTheLaunchBeforeTheShellsOwnSteps) {
    auto statistician = start();
    // The shell observes after the statistician was made and reads the count in its own step.
    std::int64_t seenByTheShell = -1;
    // The lambda refers to the statistician variable instead of copying the pointer. It therefore
    // has to be cancelled before that variable is reset further down, or the next notice would
    // read through a null pointer.
    auto shell = center.addObserver(kApplicationDidFinishLaunchingNotification, nullptr,
                                    [&](const kv::Notification&) { seenByTheShell = statistician->store()->numberOfLaunches(); });
    finishLaunching();
    // A value of -1 would mean that the shell's observer never ran, and 0 that it ran ahead of the
    // launch update, so 1 proves both delivery and order.
    EXPECT_EQ(seenByTheShell, 1);
    queue->runAll();
    auto stored = this->stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->numberOfLaunches(), 1);
    EXPECT_TRUE(stored->selectLocationScreenViewed());

    ASSERT_EQ(sender->events.size(), 2u);
    EXPECT_EQ(sender->events[0].action, "Launch Number");
    EXPECT_EQ(sender->events[0].label, std::optional<std::string>("1"));
    const std::set<std::int64_t> launchNumberDimensions{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 29};
    EXPECT_EQ(sender->events[0].dimensions, launchNumberDimensions);
    EXPECT_EQ(sender->events[1].action, "Launch");
    EXPECT_EQ(sender->events[1].label, std::nullopt) << "no launch type provider";
    EXPECT_EQ(sender->events[1].dimensions.count(16), 1u) << "the first launch adds cd16";
    EXPECT_EQ(CustomDimensionsHolder::launchCount(), 1);

    // The next launch: a second start over the same file.
    shell.cancel();
    // The old statistician has to go first, or two of them would answer the next notice. The file
    // with its count of 1 stays behind, and the new start restores it, which makes the second
    // launch number 2.
    statistician.reset();
    sender->events.clear();
    auto next = start();
    finishLaunching();
    EXPECT_EQ(next->store()->numberOfLaunches(), 2);
    ASSERT_EQ(sender->events.size(), 2u);
    EXPECT_EQ(sender->events[0].label, std::optional<std::string>("2"));
    std::set<std::int64_t> launchDimensions;
    // The numbers 1 to 32 without 16 and 30 are 30 entries, and 63 makes 31. 16 is left out
    // because it belongs to the first launch, 30 because neither list of the sender names it.
    for (std::int64_t i = 1; i <= 32; ++i) {
        if (i != 16 && i != 30) launchDimensions.insert(i);
    }
    launchDimensions.insert(63);
    EXPECT_EQ(sender->events[1].dimensions, launchDimensions) << "cd1-15, cd17-29, cd31-32, cd63";
}

TEST_F(QNStatisticianTests, TheLaunchLabelComesFromTheLaunchTypeProviderWhileItLives) {
    class FixedLaunchType final : public LaunchTypeProvider {
    public:
        std::optional<std::string> launchLabel() const override { return "login item"; }
    };
    auto provider = std::make_shared<FixedLaunchType>();
    CustomDimensionsHolder::setLaunchTypeProvider(provider);
    auto statistician = start();
    finishLaunching();
    ASSERT_EQ(sender->events.size(), 2u);
    EXPECT_EQ(sender->events[1].label, std::optional<std::string>("login item"));
    // This drops the test's only strong reference. The missing label afterwards shows that the
    // holder does not keep a provider alive.
    provider.reset();
    // The same statistician answers the repeated notice with two more events, so index 3 is the
    // second "Launch".
    finishLaunching();
    ASSERT_EQ(sender->events.size(), 4u);
    EXPECT_EQ(sender->events[3].label, std::nullopt) << "a provider that is gone gives no label";
    // The provider is static state of the process, so it is cleared for the tests that run later.
    CustomDimensionsHolder::setLaunchTypeProvider(nullptr);
}

TEST_F(QNStatisticianTests, WithFourScansAtLaunchTheScanDimensionIsFive) {
    storeFile([](StatisticianStore& store) {
        store.setNumberOfFinishedScans(4);
        store.setNumberOfFinishedCleans(2);
    });
    auto statistician = start();
    finishLaunching();
    // Both dimensions are the finished count plus one: 4 scans give 5, and 2 cleans give 3.
    EXPECT_EQ(CustomDimensionsHolder::scanCount(), 5);
    EXPECT_EQ(CustomDimensionsHolder::cleanCount(), 3);
}

TEST_F(QNStatisticianTests, EveryUpdateEvenAnEmptyOnePublishesANewObjectAndANewFile) {
    auto statistician = start();
    // The write queued by creation is done before the inode is noted, so a later difference can
    // only come from the update under test.
    queue->runAll();
    const auto firstInode = inodeOf(file());
    // Only addresses are kept, to compare identities. A change carrying another type would be
    // recorded as null and fail the comparison with the new snapshot.
    std::vector<const StatisticianStore*> announced;
    auto observation = statistician->observe(QNStatistician::kStoreKey, kv::kObserveNew, [&](const kv::Change& change) {
        announced.push_back(change.newValue.as<StatisticianStorePtr>().value_or(nullptr).get());
    });
    // Holding the old snapshot keeps its memory in use. Otherwise the new one might be allocated
    // at the same address, and the comparison of the two pointers would say nothing.
    const auto before = statistician->store();
    StatisticianStore* handed = nullptr;
    statistician->updateStatisticsWithBlock([&](StatisticianStore& copy) { handed = &copy; });
    const auto after = statistician->store();
    EXPECT_NE(after.get(), before.get());
    EXPECT_EQ(after->values(), before->values());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front(), after.get());
    EXPECT_NE(statistician->statistics().get(), after.get()) << "the working store and the snapshot are distinct";
    EXPECT_NE(statistician->statistics().get(), handed) << "the block's copy is not kept";
    EXPECT_NE(after.get(), handed);
    queue->runAll();
    // A write puts a new file in place by renaming it over the old one, so the inode changes even
    // when the values are the same.
    EXPECT_NE(inodeOf(file()), firstInode) << "the file was written anew";
}

TEST_F(QNStatisticianTests, ABlockThatKeepsItsCopyChangesNothingLater) {
    auto statistician = start();
    // This pointer outlives the object it names; after the update it serves for its address alone
    // and must not be dereferenced.
    StatisticianStore* kept = nullptr;
    statistician->updateStatisticsWithBlock([&](StatisticianStore& copy) {
        copy.setSearchUsed(true);
        kept = &copy;
    });
    EXPECT_TRUE(statistician->store()->searchUsed());
    // The copy handed to the block is gone with the update; its values live on in the new objects.
    EXPECT_TRUE(statistician->statistics()->searchUsed());
    EXPECT_NE(kept, statistician->statistics().get());
}

TEST_F(QNStatisticianTests, ABurstOfUpdatesIsWrittenInOrderAsItsNewestSnapshot) {
    auto statistician = start();
    for (int i = 0; i < 5; ++i) {
        statistician->updateStatisticsWithBlock([](StatisticianStore& s) { s.setNumberOfLogoClicks(s.numberOfLogoClicks() + 1); });
    }
    // Creation queued one task and each of the five updates another, which makes 6. The first to
    // run already finds the newest snapshot, so the others have nothing left to write.
    EXPECT_EQ(queue->pending(), 6u);
    queue->runAll();
    auto stored = this->stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->numberOfLogoClicks(), 5);
    const auto inode = inodeOf(file());
    // Even without a block an update makes a new snapshot, so the queue writes again although no
    // value has changed.
    statistician->updateStatisticsWithBlock(nullptr);
    queue->runAll();
    EXPECT_NE(inodeOf(file()), inode);
}

TEST_F(QNStatisticianTests, WillTerminateWritesTheNewestSnapshotAtOnceAndTheQueueWritesNoOlderOne) {
    auto statistician = start();
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) { s.setNumberOfLogoClicks(7); });
    // No task has run yet, so the file that appears after termination.post() can only be the work
    // of the flush at termination.
    EXPECT_FALSE(std::filesystem::exists(file()));
    termination.post();
    auto stored = this->stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->numberOfLogoClicks(), 7);
    const auto inode = inodeOf(file());
    // The tasks of creation and of the update are still waiting here. Both must notice that the
    // flush has already written the newest snapshot, or an older one could replace it.
    queue->runAll();
    EXPECT_EQ(inodeOf(file()), inode) << "what was written already is not written again";
}

TEST_F(QNStatisticianTests, WritesOnARealQueueEndWithTheNewestSnapshot) {
    QNStatistician::Environment made = environment();
    // Only the queue differs from the other tests: writes now happen on another thread while the
    // updates go on, so the file may pass through several values before the last.
    made.writeQueue = dispatch::SerialQueue::create("statistician-test", dispatch::QoS::utility);
    auto statistician = QNStatistician::make(folder.path(), nullptr, made);
    for (int i = 1; i <= 20; ++i) {
        statistician->updateStatisticsWithBlock([i](StatisticianStore& s) { s.setNumberOfLogoClicks(i); });
    }
    // The queue tells nobody when it is done: look at the file until the newest value is in.
    bool landed = false;
    // Up to 2000 looks with 5 ms between them allow about ten seconds. A look that finds no file
    // or an older value just leads to the next one.
    for (int attempt = 0; attempt < 2000 && !landed; ++attempt) {
        auto stored = this->stored();
        landed = stored && stored->numberOfLogoClicks() == 20;
        if (!landed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(landed);
    statistician.reset();
}

TEST_F(QNStatisticianTests, AFlagAlreadyTrueIsNotAskedOfTheLocatorAgain) {
    storeFile([](StatisticianStore& store) {
        store.setVantorelloUsed(true);
        store.setSilvaneUsed(true);
    });
    // Neither Vantorello nor Silvane is in this list, so their flags can be true after the launch
    // only because the file said so.
    workspace->installed = {"com.tervex.Bremora"};
    auto statistician = start();
    finishLaunching();
    const auto& asked = workspace->asked;
    // Four identifiers stand for the one Vantorello flag, so a flag that is already true has to
    // spare all four lookups.
    for (const char* identifier : {"com.tervex.Vantorello", "com.tervex.Vantorello2", "com.tervex.Vantorello3",
                                   "com.tervex.Vantorello4", "com.tervex.Silvane"}) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), identifier), 0) << identifier;
    }
    // Flags that are still false cost one lookup each, whatever the answer: Bremora is found,
    // Quorin is not.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "com.tervex.Bremora"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "com.tervex.site.Quorin"), 1);
    // This reference holds only as long as the snapshot is the published one; an update in between
    // would replace the object under it.
    const auto& store = *statistician->store();
    EXPECT_TRUE(store.vantorelloUsed()) << "stays true though it is not installed";
    EXPECT_TRUE(store.silvaneUsed());
    EXPECT_TRUE(store.bremoraUsed());
    EXPECT_FALSE(store.quorinUsed());
}

TEST_F(QNStatisticianTests, ADamagedFileIsSetAsideByteForByteAndTheStatisticsStartAfresh) {
    // The file opens with the signature of a binary property list and breaks off soon after, so it
    // has to be rejected by decoding, not by a look at its first bytes.
    const archive::Bytes damaged{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xd4, 0x01, 0x02};
    writeBytes(file(), damaged);
    auto statistician = start();
    // The time in the name comes from the clock in the environment, which the rig fixes, so the
    // whole name can be predicted.
    const auto aside = folder.path() / "statistics.plist.corrupt-20270304T050607Z";
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(readBytes(aside), damaged);
    EXPECT_FALSE(statistician->isWritingSuspended());
    // The damaged file was moved away during start(); only now does the first write run and create
    // a file under the usual name.
    queue->runAll();
    auto stored = this->stored();
    ASSERT_TRUE(stored) << "a fresh file took its place";
    EXPECT_EQ(stored->values(), StatisticianStore::Values{});
    EXPECT_EQ(readBytes(aside), damaged) << "and the old one is untouched";
    EXPECT_EQ(logLines().size(), 2u) << "why it could not be read, and where it went";
}

TEST_F(QNStatisticianTests, ADamagedFileThatCannotBeSetAsideIsNeverWrittenOver) {
    const archive::Bytes damaged{0xff, 0x00, 0xff};
    writeBytes(file(), damaged);
    auto failing = std::make_shared<FaultySystemCalls>();
    // Setting the file aside needs this call. Reading is left working, so the damage is still
    // found, but the file cannot be moved out of the way.
    failing->failEvery("renameat2", EACCES);
    // The replacement has to be in place before start(), which hands the calls to the statistician
    // it makes.
    calls = failing;
    auto statistician = start();
    EXPECT_TRUE(statistician->isWritingSuspended());
    finishLaunching();
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) { s.setSearchUsed(true); });
    EXPECT_EQ(queue->pending(), 0u) << "nothing is handed to the writer";
    // The flush at termination does not go through the queue, so it is a second way to the file
    // and has to respect the suspension as well.
    termination.post();
    EXPECT_EQ(readBytes(file()), damaged);
    EXPECT_EQ(statistician->store()->numberOfLaunches(), 1) << "the statistics live on in memory";
    EXPECT_TRUE(statistician->store()->searchUsed());
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines.back().find("not written"), std::string::npos);
}

TEST_F(QNStatisticianTests, AnUnwritableFolderKeepsTheValuesInMemoryAndLogsOnce) {
    storeFile([](StatisticianStore& store) { store.setNumberOfLaunches(3); });
    const auto old = readBytes(file());
    auto readOnly = std::make_shared<FaultySystemCalls>();
    // Reading still works with this fault, so the 3 launches are restored. What fails is creating
    // the new file beside the old one, which is why the old bytes survive.
    readOnly->failEvery("createat", EACCES);  // what a folder without write permission answers
    calls = readOnly;
    auto statistician = start();
    finishLaunching();
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) { s.setFeedbackProvided(true); });
    queue->runAll();
    termination.post();
    EXPECT_EQ(readBytes(file()), old);
    // The 3 from the file plus this launch, counted in memory although no write succeeded.
    EXPECT_EQ(statistician->store()->numberOfLaunches(), 4);
    EXPECT_TRUE(statistician->store()->feedbackProvided());
    // Creation, the launch and the update each asked for a write, and the flush at termination
    // tried again; the repeated error is logged only the first time.
    EXPECT_EQ(logLines().size(), 1u) << "one line for the same failure, however often";
}

TEST_F(QNStatisticianTests, AWriteKilledBeforeItsRenameLeavesTheOldFileAndTheNextStartRemovesItsTemporary) {
    storeFile([](StatisticianStore& store) { store.setNumberOfFinishedScans(6); });
    const auto old = readBytes(file());

    // The kill is aimed by number: this finds which system call of a write is the rename, and the
    // child's faulty calls then strike at that one.
    const long renameCall = renameCallOfAWrite(folder.path());
    ASSERT_GT(renameCall, 0);

    // The block runs in a process of its own, so the kill ends only the child, and its change to
    // calls does not reach this process. The start further down therefore works with the rig's
    // ordinary calls.
    const int signal = fs::testing::signalEndingChild([&] {
        calls = std::make_shared<FaultySystemCalls>(FaultySystemCalls::Fault::kill, renameCall);
        auto statistician = start();
        statistician->updateStatisticsWithBlock([](StatisticianStore& s) { s.setNumberOfFinishedScans(7); });
        queue->runAll();
    });
    ASSERT_EQ(signal, SIGKILL);
    EXPECT_EQ(readBytes(file()), old);
    // The two entries are the old statistics file and the temporary that the killed write left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 2);

    auto statistician = start();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1)
        << "the temporary is gone";
    // The 7 never got past the child's unfinished write, and a leftover temporary is removed, not
    // recovered, so the 6 from the old file stands.
    EXPECT_EQ(statistician->store()->numberOfFinishedScans(), 6);
}

TEST_F(QNStatisticianTests, MigrationTakesTheSecondEditionAndWritesItOnlyWithTheNextUpdate) {
    // This folder is never created, so the first path cannot be read and the migration has to move
    // on to the second.
    const auto first = folder.path() / "first" / StatisticsFile::kFileName;
    const auto second = folder.path() / "second" / StatisticsFile::kFileName;
    std::filesystem::create_directories(second.parent_path());
    auto theirs = StatisticianStore::make();
    theirs->setCleanedSize(5000);
    // Differs from the single launch counted here, so the check below can tell whose count was
    // kept.
    theirs->setNumberOfLaunches(40);
    ASSERT_TRUE(theirs->storeTo(second));

    auto statistician = start();
    finishLaunching();
    // With the queue emptied here, a pending count of 0 after the migration means that the
    // migration itself queued nothing.
    queue->runAll();
    const auto before = readBytes(file());
    const auto published = statistician->store();
    EXPECT_TRUE(statistician->migrateQuorin2Statistics(std::vector<std::filesystem::path>{first, second}));
    EXPECT_NE(statistician->store().get(), published.get());
    EXPECT_EQ(statistician->store()->cleanedSize(), 5000);
    EXPECT_EQ(statistician->store()->numberOfLaunches(), 1) << "the launches stay this edition's";
    EXPECT_EQ(queue->pending(), 0u);
    EXPECT_EQ(readBytes(file()), before) << "the file is unchanged until the next update";
    // A write covers the whole working store, so an update that changes nothing is enough to bring
    // the migrated values to the file.
    statistician->updateStatisticsWithBlock(nullptr);
    queue->runAll();
    EXPECT_EQ(stored()->cleanedSize(), 5000);

    // With no readable file in the list there is nothing to take over, and the answer is false.
    EXPECT_FALSE(statistician->migrateQuorin2Statistics(std::vector<std::filesystem::path>{first}));
}

TEST_F(QNStatisticianTests, OtherEditionsFilesAreTheirPersistentContentFoldersInEditionOrder) {
    const auto root = folder.path() / "xdg";
    MigrationLocations locations(std::make_shared<xdg::Directories>(xdg::Directories::underRoot(root)));
    // Installed editions are found by their desktop entries in the current data home.
    const auto applications = xdg::Directories::current()->dataHome() / "applications";
    std::filesystem::create_directories(applications);
    // The entries are created in another order than the result expects, so the files cannot simply
    // follow the order of creation.
    for (const char* id : {"com.tervex.Quorin-ludvix", "com.tervex.Quorin2", "com.tervex.site.Quorin2"}) {
        std::ofstream(applications / (std::string(id) + ".desktop")) << "[Desktop Entry]\nType=Application\n";
    }
    const auto files = QNStatistician::otherEditionStatisticsFiles(locations);
    // The entries lie in the current data home, not below root, so they are removed by hand; left
    // there, they would pass for installed editions in later tests.
    for (const char* id : {"com.tervex.Quorin-ludvix", "com.tervex.Quorin2", "com.tervex.site.Quorin2"}) {
        std::filesystem::remove(applications / (std::string(id) + ".desktop"));
    }
    const auto data = xdg::Directories::underRoot(root).dataHome();
    EXPECT_EQ(files, (std::vector<std::filesystem::path>{data / "com.tervex.Quorin2" / "statistics.plist",
                                                          data / "com.tervex.Quorin-ludvix" / "statistics.plist"}))
        << "the running (site) edition is left out";
}

TEST_F(QNStatisticianTests, ALaunchCountAtTheLimitStaysThere) {
    storeFile([](StatisticianStore& store) {
        // One more than this value does not fit into 64 signed bits, and such an overflow is
        // undefined in C++, so the launch update has to saturate instead of adding plainly.
        store.setNumberOfLaunches(std::numeric_limits<std::int64_t>::max());
        store.setNumberOfFinishedScans(std::numeric_limits<std::int64_t>::max());
    });
    auto statistician = start();
    finishLaunching();
    EXPECT_EQ(statistician->store()->numberOfLaunches(), std::numeric_limits<std::int64_t>::max());
    // This dimension is the finished count plus one, as with 4 giving 5, so it needs the same stop
    // at the limit.
    EXPECT_EQ(CustomDimensionsHolder::scanCount(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
