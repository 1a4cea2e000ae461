// "statistics.plist": the frozen format (golden file), the older class name, what a hostile or
// damaged file reads as, member by member, and writes that fail or stop halfway.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "StatisticianStore/tests/StatisticsFixtures.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using namespace statisticstest;
using json = nlohmann::json;
using Status = StatisticsFile::Reading::Status;
using quorin::fs::testing::FaultySystemCalls;

// QUORIN_TEST_DATA_DIR must be defined by the build as a string literal, since it is joined to the
// file name by literal concatenation.
const char* const kGoldenPath = QUORIN_TEST_DATA_DIR "/statistics.plist";

// GoogleTest makes a new fixture object for each test, so each one starts with its own folder and
// no statistics file in it. `folder` has to stay declared before `file`, whose initializer asks it
// for its path.
struct StatisticsFileTests : ::testing::Test {
    xdg::TemporaryFolder folder{"statistics-file"};
    std::filesystem::path file = folder.path() / StatisticsFile::kFileName;

    // A file of the distinct store; gives its bytes.
    archive::Bytes storeDistinctFile() {
        // Stores through the store's own road and reads the bytes back from disk, so a test can
        // later compare them with what a failed write left there.
        EXPECT_TRUE(distinctStore()->storeTo(file));
        return readBytes(file);
    }
    // The distinct store with one more change, encoded.
    static archive::Bytes changedBytes() {
        auto changed = distinctStore();
        // distinctStore() hands out the integers 1007, 2007 and so on, so 1 differs from what it
        // gives. The encoded bytes therefore differ from those of storeDistinctFile(), and a test
        // can tell the old file from the new one.
        changed->setNumberOfLaunches(1);
        auto bytes = StatisticsFile::encode(*changed);
        EXPECT_TRUE(bytes.ok());
        // EXPECT_TRUE does not stop the helper, so a failed result must not be dereferenced here;
        // the caller gets empty bytes instead.
        return bytes.ok() ? *bytes : archive::Bytes{};
    }

    // Overwrites the fixture's file with the given bytes and reads it again. Lines logged while
    // reading are appended to `logged`; with the default null they are dropped.
    StatisticsFile::Reading readBack(const archive::Bytes& bytes, std::vector<std::string>* logged = nullptr) {
        writeBytes(file, bytes);
        return StatisticsFile::read(file, [logged](const std::string& line) {
            if (logged) logged->push_back(line);
        });
    }
};

TEST_F(StatisticsFileTests, EncodingMatchesTheGoldenFile) {
    auto bytes = StatisticsFile::encode(*distinctStore());
    ASSERT_TRUE(bytes.ok());
    // When the variable is set, whatever its value, the golden file is rewritten first and the
    // comparison below then meets the bytes just written. Do this only for an intended change of
    // the format, because files already stored have the old one.
    if (std::getenv("QUORIN_WRITE_GOLDEN")) writeBytes(kGoldenPath, *bytes);
    EXPECT_EQ(*bytes, readBytes(kGoldenPath));
}

TEST_F(StatisticsFileTests, TheGoldenFileHoldsTheStoreUnderStatisticsWithEveryListedKey) {
    // The golden file is CBOR in spite of its .plist name. Parsing it with a general JSON library
    // checks the layout without going through the project's own decoder.
    const json document = json::from_cbor(readBytes(kGoldenPath));
    const json& objects = document["$objects"];
    // References are positions in the `$objects` array: `$top` gives the position of the root, and
    // the root's `statistics` key gives that of the store's record.
    const json& root = objects[document["$top"]["$ref"].get<std::size_t>()];
    EXPECT_EQ(root["$class"], StatisticsFile::kRootClassName);
    ASSERT_EQ(root["$keys"].size(), 1u);
    const json& store = objects[root["$keys"]["statistics"]["$ref"].get<std::size_t>()];
    EXPECT_EQ(store["$class"], "StatisticianStore.StatisticianStore");
    std::set<std::string> keys;
    for (const auto& [key, value] : store["$keys"].items()) keys.insert(key);
    std::set<std::string> listed;
    for (const auto& metainfo : StatisticianStore::metainfos()) listed.insert(metainfo.name());
    // Comparing whole sets fails both for a listed key the file lacks and for a key in the file
    // that is not listed, whatever their order.
    EXPECT_EQ(keys, listed);
    EXPECT_EQ(store["$keys"]["algorithmTought"], false);
    // 1007 is 1 * 1000 + 7, the first integer distinctStore() hands out. Putting another integer
    // key before this one in the table shifts the numbers and so changes the golden file.
    EXPECT_EQ(store["$keys"]["scannedSize"], 1007);
    // The literal is split after \xbc because a hex escape takes in as many hex digits as follow,
    // and the "be" of "ber" would be read as part of it.
    EXPECT_EQ(store["$keys"]["cheatingAchievementIdentifiers"], json::array({"explorer", "\xc3\xbc" "ber"}));
}

TEST_F(StatisticsFileTests, TheGoldenFileDecodesToEveryValue) {
    auto reading = StatisticsFile::read(kGoldenPath);
    ASSERT_EQ(reading.status, Status::restored);
    EXPECT_TRUE(reading.store->isRestored());
    EXPECT_EQ(reading.store->values(), distinctStore()->values());
    EXPECT_EQ(reading.store->archiveClassName(), StatisticianStore::kArchiveClassName);
}

TEST_F(StatisticsFileTests, ARecordUnderTheOlderClassNameReadsAsTheStore) {
    // The golden store's record, renamed.
    json document = json::from_cbor(readBytes(kGoldenPath));
    for (auto& object : document["$objects"]) {
        // Only records with the store's current class name are renamed; the values stay as they
        // are, so a difference in the result can come from the name alone.
        if (object["$class"] == StatisticianStore::kArchiveClassName) object["$class"] = StatisticianStore::kLegacyArchiveClassName;
    }
    auto reading = readBack(json::to_cbor(document));
    ASSERT_EQ(reading.status, Status::restored);
    EXPECT_EQ(reading.store->values(), distinctStore()->values());
    EXPECT_EQ(reading.store->archiveClassName(), StatisticianStore::kArchiveClassName) << "written back under the new name";
}

TEST_F(StatisticsFileTests, AMissingKeyTakesItsDefaultAndTheRestIsRead) {
    // The record holds a single key, so the other members checked below show what an absent key
    // gives: the flag its default of true, the identifier set no value at all.
    auto reading = readBack(fileWithValues({{"numberOfLaunches", std::int64_t{4}}}));
    ASSERT_EQ(reading.status, Status::restored);
    EXPECT_TRUE(reading.store->selectLocationScreenViewed()) << "missing: the registered default";
    EXPECT_EQ(reading.store->numberOfLaunches(), 4);
    EXPECT_FALSE(reading.store->cheatingAchievementIdentifiers());

    // An explicit nil is a different input from an absent key, but must give the same result.
    reading = readBack(fileWithValues({{"selectLocationScreenViewed", archive::Nil{}}, {"cheatingAchievementIdentifiers", archive::Nil{}}}));
    ASSERT_EQ(reading.status, Status::restored);
    EXPECT_TRUE(reading.store->selectLocationScreenViewed()) << "nil reads as missing";
    EXPECT_FALSE(reading.store->cheatingAchievementIdentifiers());
}

TEST_F(StatisticsFileTests, AValueOfAnotherKindKeepsTheInitialValueAndIsLoggedAlone) {
    using Set = std::optional<StatisticianStore::IdentifierSet>;
    archive::ItemArray tooMany;
    // The loop includes its upper end, so this makes 1001 identifiers, "id0" to "id1000", which
    // the table expects to be refused as a whole.
    for (int i = 0; i <= 1000; ++i) tooMany.emplace_back("id" + std::to_string(i));
    // These two lie on either side of the length limit: an identifier of 256 characters is kept,
    // one of 257 is refused.
    archive::ItemArray longest{std::string(256, 'a')};
    archive::ItemArray tooLong{std::string(257, 'a')};
    struct Case {
        const char* key;
        archive::Item stored;
        std::string expected;  // the member's value, described
        // True when the stored value must be rejected, which shows as exactly one logged line
        // containing the key.
        bool refused;
    };
    // Numbers are taken when they fit: 2.75 is cut to 2, while 1e300 and 9223372036854775808, one
    // more than the largest signed 64-bit integer, are refused. A flag accepts the integer 1 but
    // not 7, and a number does not accept a flag. In identifier lists duplicates fold, so a, b, a
    // becomes a, b, but one element of another kind refuses the whole list.
    const std::vector<Case> cases = {
        {"numberOfLaunches", std::int64_t{7}, "7", false},
        {"numberOfLaunches", std::uint64_t{9}, "9", false},
        {"numberOfLaunches", 3.0, "3", false},
        {"numberOfLaunches", 2.75, "2", false},
        {"numberOfLaunches", "seven", "0", true},
        {"numberOfLaunches", true, "0", true},
        {"numberOfLaunches", 1e300, "0", true},
        {"numberOfLaunches", std::uint64_t{9223372036854775808ULL}, "0", true},
        {"numberOfLaunches", archive::ItemArray{std::int64_t{1}}, "0", true},
        {"searchUsed", true, "true", false},
        {"searchUsed", std::int64_t{1}, "true", false},
        {"searchUsed", std::int64_t{7}, "false", true},
        {"searchUsed", "yes", "false", true},
        {"selectLocationScreenViewed", "yes", "false", true},  // the initial value, not the default
        {"selectLocationScreenViewed", false, "false", false},
        {"cheatingAchievementIdentifiers", archive::ItemArray{"a", "b", "a"}, "a,b", false},
        {"cheatingAchievementIdentifiers", archive::ItemArray{}, "", false},
        {"cheatingAchievementIdentifiers", archive::Item(longest), std::string(256, 'a'), false},
        {"cheatingAchievementIdentifiers", archive::ItemArray{"a", std::int64_t{5}}, "absent", true},
        {"cheatingAchievementIdentifiers", "a", "absent", true},
        {"cheatingAchievementIdentifiers", archive::Item(tooMany), "absent", true},
        {"cheatingAchievementIdentifiers", archive::Item(tooLong), "absent", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " → " + c.expected);
        std::vector<std::string> logged;
        // The second key is valid in each case. It shows that a refused member does not keep its
        // neighbours from being read.
        auto reading = readBack(fileWithValues({{c.key, c.stored}, {"numberOfFinishedScans", std::int64_t{12}}}), &logged);
        ASSERT_EQ(reading.status, Status::restored) << "a wrong member never fails the file";
        const auto& store = *reading.store;
        std::string described;
        if (std::string(c.key) == "cheatingAchievementIdentifiers") {
            const Set& identifiers = store.cheatingAchievementIdentifiers();
            // No set and an empty set are different results: the first is described as "absent",
            // the second as an empty string.
            if (!identifiers) {
                described = "absent";
            } else {
                for (const auto& identifier : *identifiers) described += (described.empty() ? "" : ",") + identifier;
            }
        } else if (std::string(c.key) == "numberOfLaunches") {
            described = std::to_string(store.numberOfLaunches());
        } else {
            // Keys that reach this branch are read as flags. A case for a key of another type
            // needs a branch of its own above.
            described = *store.value<bool>(c.key) ? "true" : "false";
        }
        EXPECT_EQ(described, c.expected);
        EXPECT_EQ(store.numberOfFinishedScans(), 12) << "the other members are still read";
        EXPECT_EQ(logged.size(), c.refused ? 1u : 0u);
        if (c.refused && !logged.empty()) EXPECT_NE(logged.front().find(c.key), std::string::npos);
    }
}

TEST_F(StatisticsFileTests, DamagedFilesAreToldApartFromAMissingOne) {
    const auto golden = readBytes(kGoldenPath);
    // This has to come before the first readBack(), which creates the file; until then the path
    // has nothing behind it and counts as missing, not damaged.
    EXPECT_EQ(StatisticsFile::read(file).status, Status::missing);

    struct Case {
        const char* name;
        archive::Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"garbage", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x13}},
        {"a root of another class", fileHolding(distinctStore(), "NSDictionary")},
        {"no store under statistics", fileHolding(distinctStore(), StatisticsFile::kRootClassName, "root")},
        {"another class under statistics", fileWithValues({{"numberOfLaunches", std::int64_t{1}}}, "AchievementsWorkflow.Other")},
    };
    // The cuts range from a single byte to all but the last byte, so losing just the end of the
    // file must be noticed too.
    for (std::size_t cut : {std::size_t{1}, golden.size() / 3, golden.size() / 2, golden.size() - 1}) {
        cases.push_back({"truncated", archive::Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = readBack(c.bytes);
        EXPECT_EQ(reading.status, Status::damaged);
        EXPECT_FALSE(reading.store);
        EXPECT_TRUE(reading.error);
        // The store's own loader reads the same file, still in place, and must give no store
        // instead of one filled with defaults.
        EXPECT_FALSE(StatisticianStore::makeWithContentsOf(file));
    }

    // readBack() left a regular file at this path, which has to go before a folder can take its
    // name.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    auto folderInstead = StatisticsFile::read(file);
    EXPECT_EQ(folderInstead.status, Status::damaged);
    ASSERT_TRUE(folderInstead.error);
    EXPECT_EQ(folderInstead.error->code(), StatisticsFile::notRegularFile);
    std::filesystem::remove(file);

    // The link's target holds the golden bytes, which read well under their own path. A damaged
    // result can therefore come only from the link itself.
    writeBytes(folder.path() / "elsewhere", golden);
    std::filesystem::create_symlink(folder.path() / "elsewhere", file);
    EXPECT_EQ(StatisticsFile::read(file).status, Status::damaged) << "a link is not followed";
}

// Bytes this process has read through read(2) and its kin so far.
std::uint64_t bytesReadByThisProcess() {
    // Linux lists the counters of the process here as a name and a number per line. The loop stops
    // at "rchar:"; without that line the result is 0.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value) {
        if (name == "rchar:") return value;
    }
    return 0;
}

TEST_F(StatisticsFileTests, AFileOverTheCapIsRefusedWithoutBeingRead) {
    {
        // Ten chunks of 1 MiB make a file of 10 MiB. The inner block closes the stream at its end,
        // so all the bytes are on file before the size is checked.
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 10; ++i) out << chunk;
    }
    const auto before = bytesReadByThisProcess();
    auto reading = StatisticsFile::read(file);
    const auto read = bytesReadByThisProcess() - before;
    EXPECT_EQ(reading.status, Status::damaged);
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(reading.error->code(), StatisticsFile::tooLarge);
    // The limit is not zero because reading the counter goes through read(2) as well and adds a
    // little. It is still far below the 10 MiB that loading the file would add.
    EXPECT_LT(read, 64u * 1024u) << "the size alone refused it";

    // One byte under the cap is read (and found damaged as an archive, not as a size).
    std::filesystem::resize_file(file, StatisticsFile::kMaximumSize);
    // The file is now exactly kMaximumSize bytes long, so the cap itself is still an allowed size.
    // Its content is no archive, so an error is expected, only not tooLarge.
    auto atCap = StatisticsFile::read(file);
    ASSERT_TRUE(atCap.error);
    EXPECT_NE(atCap.error->code(), StatisticsFile::tooLarge);
}

TEST_F(StatisticsFileTests, AWrittenFileIsTheOwnersAloneAndReadsBack) {
    auto store = distinctStore();
    ASSERT_TRUE(store->storeTo(file));
    struct stat facts {};
    ASSERT_EQ(::stat(file.c_str(), &facts), 0);
    // The mask keeps the set-user-ID, set-group-ID and sticky bits besides the permissions, so
    // none of those may be set either.
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    auto back = StatisticianStore::makeWithContentsOf(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values(), store->values());
    EXPECT_FALSE(store->storeTo(folder.path() / "absent" / StatisticsFile::kFileName)) << "the folder is not made";
}

TEST_F(StatisticsFileTests, AFailedWriteLeavesTheOldFileAndEachDistinctErrorIsLoggedOnce) {
    const auto old = storeDistinctFile();
    const auto bytes = changedBytes();

    auto readOnly = std::make_shared<FaultySystemCalls>();
    // Each attempt fails while the new file is being created, with the same error three times
    // over; the log must fold these into one line.
    readOnly->failEvery("createat", EACCES);
    std::vector<std::string> logged;
    DistinctErrorLog log([&](const std::string& line) { logged.push_back(line); });
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto written = StatisticsFile::write(file, bytes, readOnly);
        ASSERT_FALSE(written.ok());
        log.log(written.error(), "Storing statistics");
    }
    auto other = std::make_shared<FaultySystemCalls>();
    // This failure comes at a later step, when a new file already exists, so it also tests that
    // the write removes what it made. Its error differs from the first, which brings the log to
    // two lines.
    other->failEvery("fsync", EIO);
    auto failedSync = StatisticsFile::write(file, bytes, other);
    ASSERT_FALSE(failedSync.ok());
    log.log(failedSync.error(), "Storing statistics");
    EXPECT_EQ(logged.size(), 2u) << "one line per distinct error";
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1)
        << "no new file is left behind";
}

TEST_F(StatisticsFileTests, AWriteKilledBeforeItsRenameLeavesTheOldFileAndATemporaryTheNextStartRemoves) {
    const auto old = storeDistinctFile();
    const auto bytes = changedBytes();

    // The number comes from a probe write into the same folder. It fits the write below only as
    // long as both make the same calls up to the rename; a write whose calls depend on its content
    // would break this.
    const long renameCall = renameCallOfAWrite(folder.path());
    ASSERT_GT(renameCall, 0);

    // SIGKILL cannot be caught and would end the test run, so the write happens in a child process
    // and the parent looks at the folder afterwards.
    const int signal = fs::testing::signalEndingChild([&] {
        (void)StatisticsFile::write(file, bytes, std::make_shared<FaultySystemCalls>(FaultySystemCalls::Fault::kill, renameCall));
    });
    ASSERT_EQ(signal, SIGKILL);
    EXPECT_EQ(readBytes(file), old) << "the old file is intact";
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path());
    ASSERT_EQ(left.size(), 2u) << "the file and the new one the kill stopped";

    // The result is the number of files removed. The checks after it make sure that the leftover
    // went and the statistics file stayed.
    EXPECT_EQ(StatisticsFile::removeLeftoverTemporaries(file), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(readBytes(file), old);
}

TEST_F(StatisticsFileTests, ADamagedFileIsSetAsideByteForByteUnderANameOfItsOwn) {
    // The zero byte and the byte outside ASCII would show up any handling of the content as text.
    const archive::Bytes damaged{'n', 'o', 't', 0, 'a', 'n', 0xfe, 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    writeBytes(file, damaged);
    // A fixed time makes the expected name predictable. Using it twice makes the two names clash,
    // which is what leads to the "-2" ending.
    const auto now = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC);
    auto aside = StatisticsFile::setAsideDamaged(file, now);
    ASSERT_TRUE(aside.ok());
    EXPECT_EQ(aside->filename(), "statistics.plist.corrupt-20270102T030405Z");
    EXPECT_EQ(readBytes(*aside), damaged);
    EXPECT_FALSE(std::filesystem::exists(file));

    writeBytes(file, damaged);
    auto second = StatisticsFile::setAsideDamaged(file, now);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->filename(), "statistics.plist.corrupt-20270102T030405Z-2") << "nothing set aside before is replaced";
    // The second call moved the file away again, so this one finds nothing at the path and must
    // fail.
    EXPECT_FALSE(StatisticsFile::setAsideDamaged(file, now).ok()) << "no file, nothing to set aside";
}

TEST_F(StatisticsFileTests, MigrationMergesTheFirstOtherEditionWhoseFileReads) {
    const auto first = folder.path() / "appstore" / StatisticsFile::kFileName;
    const auto second = folder.path() / "ludvix" / StatisticsFile::kFileName;
    const auto third = folder.path() / "site" / StatisticsFile::kFileName;
    // storeTo() does not create folders, so they are made here; the first edition has a folder but
    // no file until a case gives it one.
    for (const auto& path : {first, second, third}) std::filesystem::create_directories(path.parent_path());
    auto secondStore = StatisticianStore::make();
    // The second edition counts only scans and launches, the third only cleans, so the merged
    // numbers tell which file was read.
    secondStore->setNumberOfFinishedScans(8);
    secondStore->setNumberOfLaunches(50);
    ASSERT_TRUE(secondStore->storeTo(second));
    auto thirdStore = StatisticianStore::make();
    thirdStore->setNumberOfFinishedCleans(9);
    ASSERT_TRUE(thirdStore->storeTo(third));

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool merged;
        std::int64_t scans, cleans;
    };
    const std::vector<Case> cases = {
        {"the first has no file", [] {}, true, 8, 0},
        {"the first is damaged", [&] { writeBytes(first, {1, 2, 3}); }, true, 8, 0},
        {"the first reads", [&] { ASSERT_TRUE(thirdStore->storeTo(first)); }, true, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a first file, so what an earlier case put there has no effect
        // on the next.
        std::filesystem::remove(first);
        c.prepare();
        auto mine = StatisticianStore::make();
        mine->setNumberOfLaunches(3);
        EXPECT_EQ(mine->migrateFromQ2({first, second, third}), c.merged);
        EXPECT_EQ(mine->numberOfFinishedScans(), c.scans);
        EXPECT_EQ(mine->numberOfFinishedCleans(), c.cleans) << "later editions are not read";
        // The store keeps its own 3 although the second edition holds 50: launches are not carried
        // over by the migration.
        EXPECT_EQ(mine->numberOfLaunches(), 3);
    }
    auto mine = StatisticianStore::make();
    EXPECT_FALSE(mine->migrateFromQ2({}));
    EXPECT_FALSE(mine->migrateFromQ2({folder.path() / "none" / StatisticsFile::kFileName}));
    // Neither an empty list nor a path without a file may change the store, so its values still
    // equal freshly made ones.
    EXPECT_EQ(mine->values(), StatisticianStore::Values{});
}

}  // namespace
