/*
 * Checks UserDefaults through its public calls: values are set, read back by type, flushed to a
 * JSON file and opened again. Tests that need a file make a TemporaryFolder, and the others use an
 * in-memory store. To prove that something reached the file, a test opens the same path a second
 * time and reads from that new store, since the first one could answer from memory. Several tests
 * prepare the path before opening it, with damaged text, odd entries, a directory or a missing
 * parent, and check which error or fallback comes back.
 */
#include "platform/defaults/UserDefaults.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/defaults/tests/TemporaryFolder.h"

using namespace quorin::defaults;

namespace {

// A failed open is recorded and gives null. EXPECT is used because a failing ASSERT returns
// without a value, which a function returning a pointer cannot do.
std::shared_ptr<UserDefaults> openStore(const std::filesystem::path& file) {
    auto opened = UserDefaults::open(file);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : quorin::describe(opened.error()));
    return opened.ok() ? *opened : nullptr;
}

// The unnamed stream is destroyed at the end of the statement, so the text is written out and
// closed before a store opens the file. Empty text still creates an empty file.
void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TEST(UserDefaultsTests, TypesSurviveTheFile) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    // The odd nanoseconds at the end catch any rounding: a double near 1.7e18 can only step by
    // 256, so a date kept as a floating-point number would not compare equal.
    const Date date = Date(std::chrono::nanoseconds(1'700'000'000'123'456'789LL));
    {
        // The inner scope drops this store without a flush, so the test also expects pending
        // changes to reach the file by themselves.
        auto store = openStore(file);
        ASSERT_TRUE(store->setValue("bool", true).ok());
        ASSERT_TRUE(store->setValue("int", std::int64_t{-42}).ok());
        // Above the signed 64-bit maximum of about 9.2e18, so it survives only if unsigned
        // integers are kept as such.
        ASSERT_TRUE(store->setValue("big", std::uint64_t{18'000'000'000'000'000'000ULL}).ok());
        ASSERT_TRUE(store->setValue("double", 1.0).ok());
        ASSERT_TRUE(store->setValue("text", std::string("h\xc3\xa9llo")).ok());
        ASSERT_TRUE(store->setValue("data", Data{0x00, 0xff, 0xfe}).ok());
        ASSERT_TRUE(store->setValue("date", date).ok());
        ASSERT_TRUE(store->setValue("list", std::vector<std::string>{"a", "b"}).ok());
        // A caller's dictionary may use our tag names as keys without changing its type.
        ASSERT_TRUE(store->setValue("dict", std::map<std::string, std::int64_t>{{"$data", 1}, {"x", 2}}).ok());
    }
    auto store = openStore(file);
    EXPECT_EQ(store->value<bool>("bool"), true);
    EXPECT_EQ(store->value<std::int64_t>("int"), -42);
    EXPECT_EQ(store->value<std::uint64_t>("big"), 18'000'000'000'000'000'000ULL);
    // The kind is checked as well because integers also read as double: 1.0 saved as a plain 1
    // would pass the value check and still have lost its type.
    EXPECT_EQ(store->object("double")->kind(), PropertyValue::Kind::floating);
    EXPECT_EQ(store->value<double>("double"), 1.0);
    EXPECT_EQ(store->value<std::string>("text"), "h\xc3\xa9llo");
    EXPECT_EQ(store->value<Data>("data"), (Data{0x00, 0xff, 0xfe}));
    EXPECT_EQ(store->value<Date>("date"), date);
    EXPECT_EQ(store->value<std::vector<std::string>>("list"), (std::vector<std::string>{"a", "b"}));
    auto dict = store->value<std::map<std::string, std::int64_t>>("dict");
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->at("$data"), 1);
    // A dictionary holding a tag name must not be mistaken for tagged data when it is read back.
    EXPECT_EQ(store->object("dict")->kind(), PropertyValue::Kind::dictionary);
}

TEST(UserDefaultsTests, TextThatIsNotUTF8ReadsBackByteForByteOrIsRefused) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    // In UTF-8 the byte E9 opens a three-byte sequence, but the string ends there, so this is
    // valid Latin-1 and invalid UTF-8.
    const std::string latin1Path = "/home/u/caf\xE9";
    {
        auto store = openStore(file);
        ASSERT_TRUE(store->setValue("path", latin1Path).ok());
        ASSERT_TRUE(store->setValue("paths", std::vector<std::string>{"ok", latin1Path, "\xFF\xFE"}).ok());
        ASSERT_TRUE(store->setValue("named", std::map<std::string, std::string>{{"home", latin1Path}}).ok());
        // Keys are JSON member names: they cannot be kept as bytes, so they are refused whole.
        for (const auto& refused : {store->setValue("caf\xE9", std::int64_t{1}),
                                    store->setValue("dict", std::map<std::string, std::int64_t>{{"caf\xE9", 1}})}) {
            // One refused call has the bad byte in the store's own key, the other in a key inside
            // the dictionary value.
            ASSERT_FALSE(refused.ok());
            EXPECT_TRUE(refused.error().is(UserDefaults::kErrorDomain, UserDefaults::invalidText)) << quorin::describe(refused.error());
        }
        // Neither refused call left anything behind, not even an empty "dict". The names come back
        // sorted, not in the order they were set.
        EXPECT_EQ(store->keys(), (std::vector<std::string>{"named", "path", "paths"}));
    }
    auto store = openStore(file);
    ASSERT_FALSE(store->damagedFileSetAside());
    EXPECT_EQ(store->value<std::string>("path"), latin1Path);
    // The kind must still be string, so the way such bytes are kept in the file does not show to
    // readers.
    EXPECT_EQ(store->object("path")->kind(), PropertyValue::Kind::string);
    EXPECT_EQ(store->value<std::vector<std::string>>("paths"), (std::vector<std::string>{"ok", latin1Path, "\xFF\xFE"}));
    using Named = std::map<std::string, std::string>;
    EXPECT_EQ(store->value<Named>("named"), (Named{{"home", latin1Path}}));
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"named", "path", "paths"}));
}

TEST(UserDefaultsTests, ReadsOfAnotherTypeGiveNothing) {
    auto store = UserDefaults::inMemory();
    ASSERT_TRUE(store->setValue("text", std::string("5")).ok());
    ASSERT_TRUE(store->setValue("flag", true).ok());
    ASSERT_TRUE(store->setValue("double", 2.5).ok());
    ASSERT_TRUE(store->setValue("negative", -1).ok());
    EXPECT_FALSE(store->value<int>("text"));
    EXPECT_FALSE(store->value<int>("flag"));
    EXPECT_FALSE(store->value<int>("double"));
    EXPECT_FALSE(store->value<unsigned>("negative"));
    EXPECT_FALSE(store->value<std::string>("missing"));
    EXPECT_EQ(store->value<double>("negative"), -1.0);  // numbers widen to floating point
    // 2^40 does not fit in 32 bits, and its low 32 bits are all zero, so a truncating read would
    // give 0 where nothing is expected.
    ASSERT_TRUE(store->setValue("wide", std::int64_t{1} << 40).ok());
    EXPECT_FALSE(store->value<std::int32_t>("wide"));
}

TEST(UserDefaultsTests, FileIsPrivateAndReplacedAtomically) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    auto store = openStore(file);
    ASSERT_TRUE(store->setValue("a", 1).ok());
    ASSERT_TRUE(store->flush().ok());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // This second round flushes over an existing file, so replacing it is covered as well as
    // creating it.
    ASSERT_TRUE(store->setValue("b", 2).ok());
    ASSERT_TRUE(store->remove("a").ok());
    ASSERT_TRUE(store->flush().ok());
    // Only the store itself is left: no temporary files behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1u);
    auto reopened = openStore(file);
    EXPECT_FALSE(reopened->object("a"));
    EXPECT_EQ(reopened->value<int>("b"), 2);
}

TEST(UserDefaultsTests, DamagedFilesAreSetAsideAndReplaced) {
    // In order: broken JSON, a root that is not an object, an object without values, a format
    // number the store does not accept, and an empty file.
    const std::vector<std::string> damaged = {"{not json", "[1,2]", R"({"format":1})", R"({"format":99,"values":{}})", ""};
    for (const auto& text : damaged) {
        // A new folder for each case keeps a file set aside by one case out of the next.
        TemporaryFolder folder;
        const auto file = folder.path() / "defaults.json";
        writeFile(file, text);
        auto store = openStore(file);
        ASSERT_TRUE(store) << text;
        ASSERT_TRUE(store->damagedFileSetAside()) << text;
        EXPECT_TRUE(std::filesystem::exists(*store->damagedFileSetAside()));
        EXPECT_TRUE(store->keys().empty());
        ASSERT_TRUE(store->setValue("k", 1).ok());
        ASSERT_TRUE(store->flush().ok());
        EXPECT_EQ(openStore(file)->value<int>("k"), 1);
    }
}

// Unlike damaged text, a directory at the path must fail the open and be left where it is. The
// test calls open directly because openStore would record the expected error as a failure.
TEST(UserDefaultsTests, AFolderInPlaceOfTheFileIsAnErrorAndStays) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    std::filesystem::create_directory(file);
    auto opened = UserDefaults::open(file);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().is(UserDefaults::kErrorDomain, UserDefaults::readFailed));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(UserDefaultsTests, HostileNodesReadAsNothing) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    writeFile(file, R"({"format":1,"values":{"data":{"$data":"zz"},"date":{"$date":"x"},"odd":{"a":1},"text":{"$text":"z"}}})");
    auto store = openStore(file);
    // The outer object is well formed, so bad entries must not condemn the whole file; each one
    // reads as nothing by itself.
    EXPECT_FALSE(store->damagedFileSetAside());
    EXPECT_FALSE(store->value<Data>("data"));
    EXPECT_FALSE(store->value<Date>("date"));
    EXPECT_EQ(store->object("odd")->kind(), PropertyValue::Kind::invalid);
    // The extra parentheses keep the comma in the map type from splitting the macro's arguments.
    EXPECT_FALSE((store->value<std::map<std::string, int>>("odd")));
    // Text bytes that do not decode are no text: a reader that trusts the kind gets none.
    EXPECT_EQ(store->object("text")->kind(), PropertyValue::Kind::invalid);
    EXPECT_FALSE(store->value<std::string>("text"));
}

TEST(UserDefaultsTests, UnwritableFolderReportsTheError) {
    TemporaryFolder folder;
    // The callback uses the mutex and the list by reference, so both are declared before the store
    // and outlive it.
    std::mutex mutex;
    std::vector<quorin::Error> failures;
    auto opened = UserDefaults::open(folder.path() / "missing-folder" / "defaults.json", {.writeFailed = [&](const quorin::Error& error) {
                                                                                           std::lock_guard lock(mutex);
                                                                                           failures.push_back(error);
                                                                                       }});
    // Opening and setting succeed without the parent folder; the problem appears only when the
    // store writes.
    ASSERT_TRUE(opened.ok());
    auto store = *opened;
    ASSERT_TRUE(store->setValue("a", 1).ok());
    auto written = store->flush();
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().is(UserDefaults::kErrorDomain, UserDefaults::writeFailed));
    EXPECT_EQ(store->value<int>("a"), 1);  // kept in memory
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(failures.empty());
        EXPECT_TRUE(failures.front().is(UserDefaults::kErrorDomain, UserDefaults::writeFailed));
    }
    // Still pending: once the folder is there, the next flush writes it.
    std::filesystem::create_directories(folder.path() / "missing-folder");
    // No value is set again before this flush, so it can write "a" only if the failed write left
    // the change pending.
    ASSERT_TRUE(store->flush().ok());
    EXPECT_EQ(openStore(folder.path() / "missing-folder" / "defaults.json")->value<int>("a"), 1);
}

TEST(UserDefaultsTests, ObserversSeeChangesUntilCancelled) {
    auto store = UserDefaults::inMemory();
    std::vector<std::string> seenByKey;
    std::vector<std::string> seenAll;
    auto byKey = store->observe("a", [&](const std::string& key) { seenByKey.push_back(key); });
    auto all = store->observe("", [&](const std::string& key) { seenAll.push_back(key); });
    ASSERT_TRUE(store->setValue("a", 1).ok());
    ASSERT_TRUE(store->setValue("a", 1).ok());  // unchanged: no notice
    ASSERT_TRUE(store->setValue("b", 1).ok());
    ASSERT_TRUE(store->remove("missing").ok());  // nothing removed: no notice
    // From here only the second observer is left, so removing "a" adds a third entry to seenAll
    // and none to seenByKey.
    byKey.cancel();
    ASSERT_TRUE(store->remove("a").ok());
    EXPECT_EQ(seenByKey, (std::vector<std::string>{"a"}));
    EXPECT_EQ(seenAll, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(UserDefaultsTests, ObserverMayCancelItself) {
    auto store = UserDefaults::inMemory();
    int calls = 0;
    // Declared before the handler so that it can be captured by reference. The handler first runs
    // at setValue, after the assignment is done.
    Subscription subscription;
    subscription = store->observe("", [&](const std::string&) {
        ++calls;
        subscription.cancel();
    });
    ASSERT_TRUE(store->setValue("a", 1).ok());
    // The value differs from the first one, so a live observer would be called again and calls
    // would be 2.
    ASSERT_TRUE(store->setValue("a", 2).ok());
    EXPECT_EQ(calls, 1);
}

TEST(UserDefaultsTests, ConcurrentWritersAllLand) {
    TemporaryFolder folder;
    const auto file = folder.path() / "defaults.json";
    auto store = openStore(file);
    std::atomic<int> notices{0};
    auto subscription = store->observe("", [&](const std::string&) { notices.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it while threads run. The other
        // captures are references, which hold because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(store->setValue("k" + std::to_string(t) + "-" + std::to_string(i), i).ok());
                (void)store->value<int>("k0-0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(store->flush().ok());
    // Four threads set 25 distinct keys each, k0-0 to k3-24, so every call is a change and gives
    // one notice: 4 * 25 = 100.
    EXPECT_EQ(notices.load(), 100);
    EXPECT_EQ(openStore(file)->keys().size(), 100u);
}

TEST(UserDefaultsTests, StandardStoreIsReplaceable) {
    auto mine = UserDefaults::inMemory();
    UserDefaults::setStandard(mine);
    EXPECT_EQ(UserDefaults::standard(), mine);
    // Null gives up the replacement, and standard() must then supply another store. It also keeps
    // this test's store from staying in place for later tests.
    UserDefaults::setStandard(nullptr);
    EXPECT_NE(UserDefaults::standard(), nullptr);
    EXPECT_NE(UserDefaults::standard(), mine);
}
