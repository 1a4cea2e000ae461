/*
 * Checks the value types behind the monitors, without watching a folder: the option set of change
 * bits, the event that carries it and the default configuration. Two tables of flag words drive
 * the parameterised tests, one for the text of a change and one for the questions an event answers
 * about itself. The words are taken over bit for bit, so the named changes and the tree watcher's
 * flags must keep the same values.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEvent.h"
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitorConfiguration.h"
#include "platform/error/tests/HostileName.h"
#include "platform/inotify/TreeEvent.h"

using namespace quorin;

namespace {

using Change = FileSystemChange;

// A flag word as the watcher gives it, with the text expected for it.
struct DescriptionCase {
    std::uint32_t flags;
    const char* description;
};

class ChangeDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ChangeDescription, NamesTheSetBitsInTheirOrder) {
    const auto change = Change::fromEventFlags(GetParam().flags);
    EXPECT_EQ(change.rawValue(), static_cast<std::int64_t>(GetParam().flags)) << "the word is kept whole";
    EXPECT_EQ(change.description(), GetParam().description);
}

// 0x20100 is 0x20000 for isDir plus 0x100 for created. The names follow a fixed order and not the
// value of the bits: isDir comes first although its bit is the higher one. Bits without a name are
// left out of the text but stay in the raw value.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeDescription,
    ::testing::Values(DescriptionCase{0x20100, "isDir, created"},
                      DescriptionCase{0x10, ""},  // history done: no name, still an event
                      DescriptionCase{0x0, ""},
                      // Dropped by the watcher and the kernel, identifiers wrapped, own event: unnamed.
                      DescriptionCase{0x2 | 0x4 | 0x8 | 0x80000, ""},
                      DescriptionCase{0x400000, "cloned"},
                      DescriptionCase{0x1 | 0x400000 | 0x20000, "isDir, scanSubDirs, cloned"},
                      DescriptionCase{0xFFFFFFFF,
                                      "isDir, isFile, isHardlink, isLastHardlink, isSymlink, created, modified, removed, "
                                      "renamed, changeOwner, finderInfoModified, inodeMetaModified, xattrsModified, "
                                      "mounted, unmounted, rootChanged, scanSubDirs, cloned"}));

TEST(FileSystemChangeTests, IsAPlainOptionSetOverTheWord) {
    // Widening through a signed 32-bit integer would give -1 here.
    EXPECT_EQ(Change::fromEventFlags(0xFFFFFFFF).rawValue(), 0xFFFFFFFFLL) << "zero-extended, never negative";
    // Unlike the word above, this has all 64 bits set, so the two are different values.
    EXPECT_EQ(Change(-1).rawValue(), -1) << "a raw value is stored unchanged";

    const Change union_{Change::isDirectory, Change::created};
    EXPECT_EQ(union_, Change::fromEventFlags(0x20100));
    EXPECT_EQ(union_, Change::isDirectory | Change::created);
    EXPECT_TRUE(union_.contains(Change::created));
    // contains asks for all the given bits and removed is missing; intersects, below, is content
    // with one of them.
    EXPECT_FALSE(union_.contains(Change::created | Change::removed));
    EXPECT_TRUE(union_.intersects(Change::created | Change::removed));
    EXPECT_EQ(union_ & Change::isDirectory, Change::isDirectory);
    EXPECT_TRUE(Change{}.isEmpty());
    EXPECT_EQ(Change{}, Change(0));

    // created and 0x100 are the same value, so they must be equal and hash alike; three entries
    // leave two members.
    std::unordered_set<Change> set{Change::created, Change::fromEventFlags(0x100), Change::removed};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FileSystemChangeTests, TheWatchersFlagsAreTheNamedBits) {
    namespace flag = inotify::TreeFlag;
    // fromEventFlags translates nothing. If a flag had another value than the change of the same
    // name, events would be misread without any error.
    EXPECT_EQ(Change::fromEventFlags(flag::kIsDirectory), Change::isDirectory);
    EXPECT_EQ(Change::fromEventFlags(flag::kIsFile), Change::isFile);
    EXPECT_EQ(Change::fromEventFlags(flag::kCreated), Change::created);
    EXPECT_EQ(Change::fromEventFlags(flag::kModified), Change::modified);
    EXPECT_EQ(Change::fromEventFlags(flag::kRemoved), Change::removed);
    EXPECT_EQ(Change::fromEventFlags(flag::kRenamed), Change::renamed);
    EXPECT_EQ(Change::fromEventFlags(flag::kInodeMetaModified), Change::inodeMetaModified);
    EXPECT_EQ(Change::fromEventFlags(flag::kUnmount), Change::unmounted);
    EXPECT_EQ(Change::fromEventFlags(flag::kMustScanSubDirs), Change::scanSubDirs);
    // An overflow is no single bit but the combination of a directory and a call to scan below it.
    EXPECT_EQ(Change::fromEventFlags(flag::kOverflowed).description(), "isDir, scanSubDirs");
}

// A flag word with the answers expected from an event that carries it.
struct DerivedCase {
    std::uint32_t flags;
    bool isDirectoryEvent, isCreated, isRemoved, isRenamed, isDirectoryRemoved, shouldScanSubdirs;
};

class EventDerivedProperties : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(EventDerivedProperties, FollowTheBits) {
    const auto& wanted = GetParam();
    const FileSystemEvent event(1, "/a/b", Change::fromEventFlags(wanted.flags));
    EXPECT_EQ(event.isDirectoryEvent(), wanted.isDirectoryEvent);
    EXPECT_EQ(event.isCreated(), wanted.isCreated);
    EXPECT_EQ(event.isRemoved(), wanted.isRemoved);
    EXPECT_EQ(event.isRenamed(), wanted.isRenamed);
    EXPECT_EQ(event.isDirectoryRemoved(), wanted.isDirectoryRemoved);
    EXPECT_EQ(event.shouldScanSubdirs(), wanted.shouldScanSubdirs);
    EXPECT_EQ(event.url().path(), "/a/b");
    // The path is the same in each row, so whether the URL is a directory's can come from the
    // event's bit alone, not from the path or the disk.
    EXPECT_EQ(event.url().hasDirectoryPath(), wanted.isDirectoryEvent);
}

// A directory counts as removed when its bit comes with removed (0x20200) or with renamed
// (0x20800), since a rename also takes it from its old path. 0x200 has no directory bit and
// 0x20100 is a creation, so both answer no.
INSTANTIATE_TEST_SUITE_P(Table, EventDerivedProperties,
                         ::testing::Values(DerivedCase{0x20200, true, false, true, false, true, false},
                                           DerivedCase{0x20800, true, false, false, true, true, false},
                                           DerivedCase{0x200, false, false, true, false, false, false},
                                           DerivedCase{0x20100, true, true, false, false, false, false},
                                           DerivedCase{0x10800, false, false, false, true, false, false},
                                           DerivedCase{0x20001, true, false, false, false, false, true}));

TEST(FileSystemEventTests, DescribesItselfWithItsPathIdentifierAndChange) {
    EXPECT_EQ(FileSystemEvent(7, "/a", Change::removed).description(), "/a (7) changed: removed");
    // The largest 64-bit identifier must print unsigned; read as signed it would be -1. The change
    // has no named bit, so the text ends after the colon and space.
    EXPECT_EQ(FileSystemEvent(18446744073709551615ULL, "/a b/ü", Change::fromEventFlags(0x10)).description(),
              "/a b/ü (18446744073709551615) changed: ");

    const std::filesystem::path hostile = "/tree/" + quorin::testing::kHostileName;
    const FileSystemEvent event(3, hostile, Change::isFile | Change::created);
    EXPECT_EQ(event.path.native(), hostile.native()) << "the path stays bytes";
    // Escaping happens in the description alone; the path checked above has to go on naming the
    // file on disk.
    EXPECT_TRUE(quorin::testing::escapesHostileName(event.description()));
    // Checks the tail of the text only, as the form of the escaped name is the helper's concern.
    EXPECT_NE(event.description().find(") changed: isFile, created"), std::string::npos);
}

TEST(FileSystemEventTests, TheDefaultConfigurationWatchesNothing) {
    // Bound by reference, so that the address can be compared below.
    const auto& monitor = FileSystemMonitorConfiguration::defaultConfiguration();
    EXPECT_EQ(monitor.latency, 0.0);
    EXPECT_TRUE(monitor.monitoredPaths.empty());
    EXPECT_TRUE(monitor.ignoredPaths.empty());
    EXPECT_FALSE(monitor.monitoredChanges.has_value());
    EXPECT_FALSE(monitor.ignoredChanges.has_value());
    EXPECT_EQ(&monitor, &FileSystemMonitorConfiguration::defaultConfiguration()) << "made once";
    EXPECT_EQ(FileSystemMonitorConfiguration{}, monitor);
}

}  // namespace
