/*
 * Tests how file attributes are built from a stat result, read back and archived. One group takes
 * real entries in a TempDir, or EntryStat values filled in by hand, through
 * nodeAttributesFromEntryStat and checks kind, type, dates, identity and permissions. The other
 * builds NodeAttributes from a Fields value and compares the getters, and then the archive with
 * one written key by key by referenceArchiveOf. Decoding needs the coding classes and
 * NodeAttributes registered first. The type identifier and device tables belong to the whole
 * process, so the tests share what they hold, except the last, which starts its own process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <QTimeZone>

#include "FileModel/Sources/Node/DeviceTable.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileModel/Sources/Node/TypeIdentifierTable.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"
#include "platform/types/TypeRegistry.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::TempDir;

namespace {

namespace fsys = std::filesystem;

// Asks statx with the flags and mask that fs supplies. A failed call is recorded with its path but
// does not stop the test: the zeroed struct is converted and the test goes on, since a fatal
// assertion cannot be used in a function that returns a value.
fs::EntryStat statOf(const fsys::path& path) {
    struct statx raw {};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), fs::entryStatFlags(), fs::entryStatMask(), &raw), 0) << path;
    return fs::entryStatFrom(raw);
}

const fs::ProcessCredentials& me() {
    static const auto credentials = fs::ProcessCredentials::current();
    return credentials;
}

// Takes the parent folder's stat along with the entry's, because whether an entry counts as
// writable depends on its folder too. The result is null for kinds that have no attributes, such
// as a FIFO, so a caller must know the kind or check the pointer.
std::shared_ptr<NodeAttributes> attributesOf(const fsys::path& path) {
    const auto folder = statOf(path.parent_path());
    return nodeAttributesFromEntryStat(statOf(path), path.filename(), &folder, me());
}

Result<std::shared_ptr<const NodeAttributes>> roundTrip(const std::shared_ptr<NodeAttributes>& attributes) {
    // Registering here lets a test call this without any setup of its own; the qualified name
    // below picks the shared helper and not this function.
    registerCodingClasses();
    archive::ClassRegistry::shared().add<NodeAttributes>(NodeAttributes::kArchiveClassName);
    return filemodeltest::roundTrip<NodeAttributes>(attributes);
}

// A bound Unix socket at `path`; closed (the file stays) when the test ends.
class SocketFile {
public:
    explicit SocketFile(const fsys::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto text = path.string();
        // The path must be shorter than sun_path so that a zero byte is left at its end: the
        // address starts zeroed and copy adds no terminator. A longer path, or no descriptor,
        // leaves bound_ false.
        bound_ = text.size() < sizeof(address.sun_path) && fd_ >= 0;
        if (bound_) {
            text.copy(address.sun_path, text.size());
            bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
    }
    ~SocketFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

}  // namespace

TEST(NodeAttributesFromStatTests, TypeIdentifiersAreTheSharedRegistrysForEveryNameAndKind) {
    // Asked twice each, in both kinds, from two threads: a remembered answer never stands for
    // another extension or kind.
    TempDir dir;
    const auto fileStat = statOf(dir.write("f", "x"));
    const auto folderStat = statOf(dir.path());
    const auto& registry = types::TypeRegistry::shared();
    const std::string names[] = {"a.jpg", "B.JPG", "c.app", "d.App", "noext", ".hidden", "e.tar.gz", "f.", "g.bundle", "h.txt"};
    auto check = [&] {
        // The first round may fill a remembered answer and the second may use it; both must equal
        // what the registry says when asked directly. The names a.jpg and B.JPG, and c.app as file
        // and as folder, are pairs that a careless key would mix up.
        for (int round = 0; round < 2; ++round) {
            for (const auto& name : names) {
                SCOPED_TRACE(name);
                EXPECT_EQ(nodeAttributesFromEntryStat(fileStat, name, nullptr, me())->UTIType(),
                          registry.typeForItem(name, types::ItemKind::regularFile));
                EXPECT_EQ(nodeAttributesFromEntryStat(folderStat, name, nullptr, me())->UTIType(),
                          registry.typeForItem(name, types::ItemKind::directory));
            }
        }
    };
    // The first run ends before the other thread starts, and join waits for that one, so the runs
    // follow each other: this checks answers across threads, not at the same moment.
    check();
    std::thread other(check);
    other.join();
    // Makes sure the test can fail: were the file and the folder of this name one type, mixing up
    // the kinds would go unseen.
    EXPECT_NE(registry.typeForItem("c.app", types::ItemKind::directory), registry.typeForItem("c.app", types::ItemKind::regularFile));
}

TEST(NodeAttributesFromStatTests, KindsOfEntries) {
    TempDir dir;
    // The file, the folder and the link all end in .jpg, so a type taken from the name alone would
    // call all three images. The expected types are jpeg, folder and symlink.
    const auto file = dir.write("photo.jpg", std::string(5000, 'x'));
    const auto folder = dir.path() / "Trip.jpg";
    fsys::create_directory(folder);
    dir.write("Trip.jpg/inside.txt", "abc");
    const auto link = dir.path() / "link.jpg";
    // The target is relative and nine characters long, which is the size the link itself must
    // report further down, not the 5000 bytes of the file.
    fsys::create_symlink("photo.jpg", link);
    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto socketPath = dir.path() / "sock";
    SocketFile socket(socketPath);

    // A FIFO and a socket give no attributes, so no node; they are never opened.
    EXPECT_EQ(attributesOf(fifo), nullptr);
    if (socket.bound()) {
        EXPECT_EQ(attributesOf(socketPath), nullptr);
    }
    // Reading by path succeeds with a null pointer here: an entry without attributes is not an
    // error, unlike a missing path, which is one.
    auto fifoRead = readNodeAttributes(fifo, me());
    ASSERT_TRUE(fifoRead.ok());
    EXPECT_EQ(*fifoRead, nullptr);

    auto regular = attributesOf(file);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->vnodeType(), VNodeType::regular);
    EXPECT_EQ(regular->exactSize(), 5000);
    // Space on disk depends on the file system and on when blocks are given out, so only its sign
    // is checked; the logical size is exact.
    EXPECT_GE(regular->diskSize(), 0);
    EXPECT_EQ(regular->UTIType(), std::optional<std::string>(types::identifiers::jpeg));
    EXPECT_FALSE(regular->hasBundle());
    EXPECT_EQ(regular->numberOfHardlinks(), 1);
    EXPECT_TRUE(regular->wasReadable());
    EXPECT_TRUE(regular->wasWritable());

    // A folder named like an image is a folder, with sizes left to the folder accumulator.
    auto directory = attributesOf(folder);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->vnodeType(), VNodeType::directory);
    EXPECT_EQ(directory->exactSize(), 0);
    EXPECT_EQ(directory->diskSize(), 0);
    EXPECT_EQ(directory->UTIType(), std::optional<std::string>(types::identifiers::folder));
    EXPECT_TRUE(directory->wasExecutable());

    // A symbolic link is described as itself, not as the file it points to.
    auto symbolic = attributesOf(link);
    ASSERT_TRUE(symbolic);
    EXPECT_EQ(symbolic->vnodeType(), VNodeType::symbolicLink);
    EXPECT_EQ(symbolic->exactSize(), static_cast<std::int64_t>(std::string("photo.jpg").size()));
    EXPECT_EQ(symbolic->UTIType(), std::optional<std::string>(types::identifiers::symlink));
    EXPECT_NE(symbolic->fileResourceID(), regular->fileResourceID());
}

TEST(NodeAttributesFromStatTests, IdentityDatesHiddenAndPackages) {
    TempDir dir;
    const auto file = dir.write(".hidden", "x");
    const auto app = dir.path() / "Tool.app";
    fsys::create_directory(app);
    const auto stat = statOf(file);

    auto attributes = attributesOf(file);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->isHidden());
    EXPECT_FALSE(attributesOf(app)->isHidden());
    // The stat does not settle whether this is an application: the value stays absent, which is
    // not the same as false.
    EXPECT_FALSE(attributes->isApplication().has_value());

    archive::Bytes expectedID;
    for (std::uint64_t value : {stat.identity.device, stat.identity.inode}) {
        // Sixteen bytes, device first and then inode, each with its lowest byte first. Device 2049
        // is 0x0801 and begins 01 08, with six zero bytes after it.
        for (int shift = 0; shift < 64; shift += 8) expectedID.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    EXPECT_EQ(attributes->fileResourceID(), std::optional<archive::Bytes>(expectedID));
    // Exact times are whole nanoseconds since 1970; the date further down keeps milliseconds, so
    // 1,999,999 nanoseconds count as 1 there.
    EXPECT_EQ(attributes->modificationTime(),
              std::optional<std::int64_t>(stat.modified.seconds * 1000000000LL + stat.modified.nanoseconds));
    EXPECT_EQ(attributes->statusChangeTime(),
              std::optional<std::int64_t>(stat.changed.seconds * 1000000000LL + stat.changed.nanoseconds));
    EXPECT_EQ(attributes->dateOfModification().toMSecsSinceEpoch(),
              stat.modified.seconds * 1000 + stat.modified.nanoseconds / 1000000);

    // A package folder carries a bundle; a regular file of a package type does not.
    auto package = attributesOf(app);
    EXPECT_EQ(package->UTIType(), std::optional<std::string>(types::identifiers::applicationBundle));
    EXPECT_TRUE(package->hasBundle());
    const auto fileNamedApp = dir.write("Fake.app.txt", "x");
    EXPECT_FALSE(attributesOf(fileNamedApp)->hasBundle());
}

TEST(NodeAttributesFromStatTests, CreationDateFallsBackToModification) {
    // Filled in by hand, because a real file's birth time depends on the file system and cannot be
    // set at will.
    fs::EntryStat stat;
    stat.kind = fs::EntryKind::regular;
    stat.mode = S_IFREG | 0644;
    // 1700000000 seconds and 5,000,000 nanoseconds are 1700000000005 milliseconds, the creation
    // date expected once no birth time is reported.
    stat.modified = {1700000000, 5000000};
    stat.created = fs::Timestamp{0, 0};  // reported, but not a real birth time
    auto noBirth = nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me());
    EXPECT_EQ(noBirth->dateOfCreation(), noBirth->dateOfModification());
    stat.created.reset();
    EXPECT_EQ(nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me())->dateOfCreation().toMSecsSinceEpoch(),
              1700000000005LL);
    stat.created = fs::Timestamp{1600000000, 0};
    EXPECT_EQ(nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me())->dateOfCreation().toMSecsSinceEpoch(),
              1600000000000LL);
    stat.hardLinks = 3;
    EXPECT_EQ(nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me())->numberOfHardlinks(), 3);

    // The mode still says regular file here; the kind alone turns the result to null.
    for (auto kind : {fs::EntryKind::fifo, fs::EntryKind::socket, fs::EntryKind::characterDevice,
                      fs::EntryKind::blockDevice, fs::EntryKind::unknown}) {
        stat.kind = kind;
        EXPECT_EQ(nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me()), nullptr);
    }
}

// A signed 64-bit count of nanoseconds ends in the year 2262, while the dates count milliseconds
// and reach much further. So a time in 2300 must stop at the largest exact value, not wrap to a
// negative one, while its date stays right; only seconds near the 64-bit limits make the date stop
// too.
TEST(NodeAttributesFromStatTests, TimesPastTheNanosecondRangeSaturateInsteadOfWrapping) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kYear2300 = 10413792000;  // 2300-01-01T00:00:00Z
    constexpr std::int64_t kYear2200 = 7258118400;   // 2200-01-01T00:00:00Z
    // The limit is 9223372036854775807 nanoseconds, that is 9223372036 seconds and 854775807
    // nanoseconds: this still fits exactly, and one nanosecond more gives the same value because
    // it is held at the limit. Both cases cut to 9223372036854 milliseconds.
    struct Case {
        fs::Timestamp time;
        std::int64_t exact;
        std::int64_t milliseconds;
    } cases[] = {
        {{kYear2200, 7}, kYear2200 * 1000000000LL + 7, kYear2200 * 1000},
        {{kYear2300, 5000000}, kMax, kYear2300 * 1000 + 5},
        {{-kYear2300, 0}, kMin, -kYear2300 * 1000},
        {{9223372036, 854775807}, kMax, 9223372036854LL},  // the largest exact time
        {{9223372036, 854775808}, kMax, 9223372036854LL},  // one past it
        {{kMax, 999999999}, kMax, kMax},
        {{kMin, 0}, kMin, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.seconds);
        fs::EntryStat stat;
        stat.kind = fs::EntryKind::regular;
        stat.mode = S_IFREG | 0644;
        stat.modified = c.time;
        stat.changed = c.time;
        auto attributes = nodeAttributesFromEntryStat(stat, "a.txt", nullptr, me());
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->modificationTime(), std::optional<std::int64_t>(c.exact));
        EXPECT_EQ(attributes->statusChangeTime(), std::optional<std::int64_t>(c.exact));
        EXPECT_EQ(attributes->dateOfModification().toMSecsSinceEpoch(), c.milliseconds);
    }
}

TEST(NodeAttributesFromStatTests, WritableNeedsAFolderThatAllowsRemoval) {
    const fs::ProcessCredentials user{1000, 1000, {}};
    const fs::ProcessCredentials root{0, 0, {}};
    auto entry = [](std::uint32_t mode, std::uint32_t uid) {
        fs::EntryStat stat;
        // The kind is taken from the type bits of the mode, so the two cannot disagree. The group
        // gets the same number as the user, and 2000 is thus a stranger to user 1000 in both.
        stat.kind = (mode & S_IFMT) == S_IFDIR ? fs::EntryKind::directory : fs::EntryKind::regular;
        stat.mode = mode;
        stat.uid = uid;
        stat.gid = uid;
        return stat;
    };
    const auto ownFile = entry(S_IFREG | 0644, 1000);
    // Anyone may write this file by its mode, so where a row with it says false the folder must be
    // the reason.
    const auto othersFile = entry(S_IFREG | 0666, 2000);
    struct Row {
        const char* name;
        fs::EntryStat folder;
        fs::EntryStat item;
        fs::ProcessCredentials credentials;
        bool writable;
    };
    // Take mode 01777 owned by 0: user 1000 may write in the folder, but the sticky bit lets only
    // the owner of the file, the owner of the folder or root remove an entry. The user's own file
    // is therefore writable and the file of 2000 is not. The last row turns it round: the folder
    // allows removal, and the item's 0444 refuses.
    const Row rows[] = {
        {"own folder", entry(S_IFDIR | 0755, 1000), ownFile, user, true},
        {"read-only folder", entry(S_IFDIR | 0555, 1000), ownFile, user, false},
        {"folder of another user", entry(S_IFDIR | 0755, 2000), ownFile, user, false},
        {"sticky folder, own file", entry(S_IFDIR | 01777, 0), ownFile, user, true},
        {"sticky folder, another's file", entry(S_IFDIR | 01777, 0), othersFile, user, false},
        {"sticky folder of the user", entry(S_IFDIR | 01777, 1000), othersFile, user, true},
        {"sticky folder as root", entry(S_IFDIR | 01777, 2000), othersFile, root, true},
        {"read-only file in own folder", entry(S_IFDIR | 0755, 1000), entry(S_IFREG | 0444, 1000), user, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto attributes = nodeAttributesFromEntryStat(row.item, "f", &row.folder, row.credentials);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->wasWritable(), row.writable);
    }
    // Without the folder, the item alone decides.
    EXPECT_TRUE(nodeAttributesFromEntryStat(othersFile, "f", nullptr, user)->wasWritable());
}

TEST(NodeAttributesFromStatTests, ReadingByPathStatesTheItemAndItsFolder) {
    TempDir dir;
    const auto file = dir.write("a.mp3", "abc");
    auto read = readNodeAttributes(file, me());
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(*read);
    EXPECT_EQ((*read)->exactSize(), 3);
    EXPECT_EQ((*read)->UTIType(), std::optional<std::string>(types::identifiers::mp3));

    // Appending an empty name leaves a path that ends in a slash and has no file name of its own;
    // it must still be read as the folder.
    auto folder = readNodeAttributes(dir.path() / "", me());
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(*folder);
    EXPECT_EQ((*folder)->vnodeType(), VNodeType::directory);

    auto missing = readNodeAttributes(dir.path() / "missing", me());
    EXPECT_FALSE(missing.ok());
}

TEST(NodeAttributesTests, ArchiveRoundTrip) {
    // The figures differ from one another, so two keys swapped in writing or reading would show.
    // Access date, modification time, bundle and writable flags are left unset to see that absence
    // and false come back as such.
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::symbolicLink;
    fields.dateOfCreation = QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC);
    fields.dateOfModification = QDateTime::fromMSecsSinceEpoch(2000000, Qt::UTC);
    fields.diskSize = 4096;
    fields.exactSize = 12;
    fields.numberOfHardlinks = 2;
    fields.fileResourceID = archive::Bytes{1, 2, 3};
    fields.isHidden = true;
    fields.UTIType = "public.symlink";
    fields.wasReadable = true;
    fields.wasExecutable = true;
    fields.isApplication = false;
    // Too large for a double to hold exactly, so a detour through floating point would change the
    // last digits.
    fields.statusChangeTime = 1234567890123456789LL;
    auto decoded = roundTrip(std::make_shared<NodeAttributes>(fields));
    ASSERT_TRUE(decoded.ok()) << decoded.error().description();
    const auto& back = **decoded;
    EXPECT_EQ(back.vnodeType(), VNodeType::symbolicLink);
    EXPECT_EQ(back.dateOfCreation(), fields.dateOfCreation);
    EXPECT_EQ(back.dateOfAccess(), std::nullopt);
    EXPECT_EQ(back.dateOfModification(), fields.dateOfModification);
    EXPECT_EQ(back.diskSize(), 4096);
    EXPECT_EQ(back.exactSize(), 12);
    EXPECT_EQ(back.numberOfHardlinks(), 2);
    EXPECT_EQ(back.fileResourceID(), fields.fileResourceID);
    EXPECT_TRUE(back.isHidden());
    EXPECT_FALSE(back.hasBundle());
    EXPECT_EQ(back.UTIType(), fields.UTIType);
    EXPECT_TRUE(back.wasReadable());
    EXPECT_FALSE(back.wasWritable());
    EXPECT_TRUE(back.wasExecutable());
    EXPECT_EQ(back.isApplication(), std::optional<bool>(false));
    EXPECT_EQ(back.modificationTime(), std::nullopt);
    EXPECT_EQ(back.statusChangeTime(), fields.statusChangeTime);
}

TEST(NodeAttributesTests, DecodingRefusesBadKindsAndMissingDates) {
    registerCodingClasses();
    archive::ClassRegistry::shared().add<NodeAttributes>(NodeAttributes::kArchiveClassName);
    const auto date = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    // Kinds 1, 2 and 5 decode and 0 and 3 do not, even with both dates present, so the number is
    // checked and not simply cast. With a good kind, either missing date is enough to refuse.
    struct Row {
        const char* name;
        std::int32_t vnodeType;
        bool withCreation;
        bool withModification;
        bool decodes;
    };
    const Row rows[] = {
        {"regular", 1, true, true, true},     {"folder", 2, true, true, true},
        {"link", 5, true, true, true},        {"character device", 3, true, true, false},
        {"zero", 0, true, true, false},       {"no creation date", 1, false, true, false},
        {"no modification date", 1, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the keys named here go into the archive, under the class name of the real
        // attributes, so the decoder meets exactly the gap the row describes. The lambda holds row
        // by reference and is used before the loop moves on.
        auto written = std::make_shared<HandWritten>(NodeAttributes::kArchiveClassName, [&](archive::Encoder& encoder) {
            encoder.encodeInt32("vnodeType", row.vnodeType);
            if (row.withCreation) tzEncodeObject(encoder, date, "dateOfCreation");
            if (row.withModification) tzEncodeObject(encoder, date, "dateOfModification");
        });
        auto decoded = filemodeltest::roundTrip<NodeAttributes>(written);
        EXPECT_EQ(decoded.ok(), row.decodes);
        if (decoded.ok()) {
            // Everything else falls back: no sizes, no links, no flags, nothing optional.
            EXPECT_EQ((*decoded)->exactSize(), 0);
            EXPECT_EQ((*decoded)->numberOfHardlinks(), 0);
            EXPECT_FALSE((*decoded)->UTIType());
            EXPECT_FALSE((*decoded)->isApplication());
        }
    }
}

// The writer only counts up and the reader checks that no value is lower than the one before,
// which holds for any timing of the two threads, even if the reader sees nothing but 0. The last
// check waits for join, after which 1000 is certain.
TEST(NodeAttributesTests, SizesChangeWhileOthersRead) {
    NodeAttributes::Fields fields;
    auto attributes = std::make_shared<NodeAttributes>(fields);
    std::thread writer([&] {
        for (int i = 1; i <= 1000; ++i) attributes->setExactSize(i);
    });
    std::int64_t last = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto now = attributes->exactSize();
        EXPECT_GE(now, last);
        last = now;
    }
    writer.join();
    EXPECT_EQ(attributes->exactSize(), 1000);
}

namespace {

// The archive the attributes must write for `fields`: each key as the fields give it.
archive::CodablePtr referenceArchiveOf(const NodeAttributes::Fields& fields) {
    // The fields are captured by copy because the lambda is kept in the returned object and
    // outlives this call. Writing from the fields and not from the attributes means that a mistake
    // in how the attributes hold a value cannot hide in both archives.
    return std::make_shared<HandWritten>(NodeAttributes::kArchiveClassName, [fields](archive::Encoder& encoder) {
        encoder.encodeInt32("vnodeType", static_cast<std::int32_t>(fields.vnodeType));
        tzEncodeObject(encoder, std::optional<QDateTime>(fields.dateOfCreation), "dateOfCreation");
        tzEncodeObject(encoder, fields.dateOfAccess, "dateOfAccess");
        tzEncodeObject(encoder, std::optional<QDateTime>(fields.dateOfModification), "dateOfModification");
        encoder.encodeInt64("diskSize", fields.diskSize);
        encoder.encodeInt64("exactSize", fields.exactSize);
        encoder.encodeInt64("numberOfHardlinks", fields.numberOfHardlinks);
        tzEncodeObject(encoder, fields.fileResourceID, "fileResourceID");
        encoder.encodeBool("hasBundle", fields.hasBundle);
        encoder.encodeBool("isHidden", fields.isHidden);
        tzEncodeObject(encoder, fields.UTIType, "UTIType");
        encoder.encodeBool("wasReadable", fields.wasReadable);
        encoder.encodeBool("wasWritable", fields.wasWritable);
        encoder.encodeBool("wasExecutable", fields.wasExecutable);
        // No answer is written as nil, so it stays apart from a written false.
        if (fields.isApplication) {
            encoder.encodeBool("isApplication", *fields.isApplication);
        } else {
            encoder.encodeNil("isApplication");
        }
        const std::pair<const char*, std::optional<std::int64_t>> times[] = {{"modificationTime", fields.modificationTime},
                                                                             {"statusChangeTime", fields.statusChangeTime}};
        for (const auto& [key, time] : times) {
            // Tests presence, not value: a time of 0 is written as a number.
            if (time) {
                encoder.encodeInt64(key, *time);
            } else {
                encoder.encodeNil(key);
            }
        }
    });
}

}  // namespace

// Each row changes a few fields from a common start, and the result is then compared three ways:
// by the getters, by the archive against the reference, and by the archive of the decoded copy.
TEST(NodeAttributesTests, EveryFieldReadsAndArchivesAsGivenWhetherPresentOrNot) {
    registerCodingClasses();
    archive::ClassRegistry::shared().add<NodeAttributes>(NodeAttributes::kArchiveClassName);
    const auto date = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    auto sixteen = archive::Bytes(16);
    // Sixteen bytes, F0 to FF, have the length of a device and an inode together; other rows give
    // 0, 1, 3 and 40 bytes, which cannot be split that way and must still come back whole.
    for (std::size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<std::uint8_t>(0xF0 + i);
    struct Row {
        const char* name;
        std::function<void(NodeAttributes::Fields&)> set;
    };
    // The type text with the byte 0xFF and a zero byte is given its length of 7, since the zero
    // would otherwise end it after five.
    const Row rows[] = {
        {"nothing optional", [](auto&) {}},
        {"a walked file", [&](auto& f) {
             f.dateOfAccess = date(3000);
             f.fileResourceID = sixteen;
             f.UTIType = "public.data";
             f.modificationTime = -5;
             f.statusChangeTime = std::numeric_limits<std::int64_t>::max();
             f.wasReadable = f.wasWritable = true;
         }},
        {"every flag", [](auto& f) {
             f.hasBundle = f.isHidden = f.wasReadable = f.wasWritable = f.wasExecutable = true;
             f.isApplication = true;
         }},
        {"an application answer of no", [](auto& f) { f.isApplication = false; }},
        {"times of zero", [](auto& f) { f.modificationTime = 0; f.statusChangeTime = 0; }},
        {"an empty resource ID", [](auto& f) { f.fileResourceID = archive::Bytes{}; }},
        {"a short resource ID", [](auto& f) { f.fileResourceID = archive::Bytes{1, 2, 3}; }},
        {"a long resource ID", [](auto& f) { f.fileResourceID = archive::Bytes(40, 0xAB); }},
        {"an empty type", [](auto& f) { f.UTIType = ""; }},
        {"a type of other bytes", [](auto& f) { f.UTIType = std::string("dyn.\xff\0x", 7); }},
        {"an access date before 1970", [&](auto& f) { f.dateOfAccess = date(-86400000); }},
        {"a folder", [](auto& f) { f.vnodeType = VNodeType::directory; f.numberOfHardlinks = 7; }},
        // Hard-link counts are held in 16 bits beside the flags, and any other kept aside whole.
        {"the most hard links 16 bits hold", [&](auto& f) {
             f.numberOfHardlinks = std::numeric_limits<std::uint16_t>::max();
             f.fileResourceID = sixteen;
         }},
        {"hard links just past 16 bits", [&](auto& f) {
             // 65536 cut to 16 bits would read as 0.
             f.numberOfHardlinks = std::int64_t{std::numeric_limits<std::uint16_t>::max()} + 1;
             f.fileResourceID = sixteen;
         }},
        {"the most hard links 32 bits hold", [&](auto& f) {
             f.numberOfHardlinks = std::numeric_limits<std::uint32_t>::max();
             f.fileResourceID = sixteen;
         }},
        {"hard links past 32 bits", [&](auto& f) {
             // The low 32 bits of this count are 3, so a narrowed count would look plausible.
             f.numberOfHardlinks = (std::int64_t{1} << 32) + 3;
             f.fileResourceID = sixteen;
         }},
        {"a negative hard-link count", [](auto& f) { f.numberOfHardlinks = -1; }},
        {"hard links past 32 bits and a short resource ID", [](auto& f) {
             f.numberOfHardlinks = std::numeric_limits<std::int64_t>::max();
             f.fileResourceID = archive::Bytes{9};
         }},
        {"no hard links and no resource ID", [](auto& f) { f.numberOfHardlinks = 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NodeAttributes::Fields fields;
        fields.dateOfCreation = date(1000);
        fields.dateOfModification = date(2000);
        fields.diskSize = 4096;
        fields.exactSize = 12;
        row.set(fields);
        const auto attributes = std::make_shared<NodeAttributes>(fields);
        EXPECT_EQ(attributes->vnodeType(), fields.vnodeType);
        EXPECT_EQ(attributes->dateOfAccess(), fields.dateOfAccess);
        EXPECT_EQ(attributes->numberOfHardlinks(), fields.numberOfHardlinks);
        EXPECT_EQ(attributes->fileResourceID(), fields.fileResourceID);
        EXPECT_EQ(attributes->UTIType(), fields.UTIType);
        EXPECT_EQ(attributes->hasBundle(), fields.hasBundle);
        EXPECT_EQ(attributes->isHidden(), fields.isHidden);
        EXPECT_EQ(attributes->wasReadable(), fields.wasReadable);
        EXPECT_EQ(attributes->wasWritable(), fields.wasWritable);
        EXPECT_EQ(attributes->wasExecutable(), fields.wasExecutable);
        EXPECT_EQ(attributes->isApplication(), fields.isApplication);
        EXPECT_EQ(attributes->modificationTime(), fields.modificationTime);
        EXPECT_EQ(attributes->statusChangeTime(), fields.statusChangeTime);
        const auto written = archive::archive(attributes);
        const auto expected = archive::archive(referenceArchiveOf(fields));
        ASSERT_TRUE(written.ok() && expected.ok());
        EXPECT_EQ(*written, *expected);
        auto decoded = roundTrip(attributes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        // Archiving the decoded copy again catches a loss the getters above do not, as they were
        // asked of the original only.
        EXPECT_EQ(archive::archive(*decoded).value(), *expected);
    }
}

TEST(NodeAttributesTests, AttributesOfOneTypeShareItsText) {
    NodeAttributes::Fields fields;
    fields.UTIType = "public.plain-text-of-some-length";
    const NodeAttributes first(fields);
    const NodeAttributes second(fields);
    // Compares addresses, not characters: two objects built apart must point to one stored text,
    // and another type must have a text of its own.
    EXPECT_EQ(&*first.UTIType(), &*second.UTIType());
    fields.UTIType = "public.other-text-of-some-length";
    EXPECT_NE(&*NodeAttributes(fields).UTIType(), &*first.UTIType());
}

namespace {

// Equal in every way a date can be read: instant, kind, offset and zone.
bool sameDate(const QDateTime& a, const QDateTime& b) {
    // Needed because comparing two QDateTime values with == looks at the instant only. A date in
    // Qt::UTC and one in the UTC time zone are equal by that measure, yet differ in timeSpec and
    // so count as different here.
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && a.timeSpec() == b.timeSpec() && a.offsetFromUtc() == b.offsetFromUtc() &&
           (a.timeSpec() != Qt::TimeZone || a.timeZone() == b.timeZone());
}

// The same layout the stat tests expect of fileResourceID: eight bytes of device, then eight of
// inode, lowest byte first.
archive::Bytes resourceID(std::uint64_t device, std::uint64_t inode) {
    archive::Bytes bytes;
    for (std::uint64_t value : {device, inode}) {
        for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

}  // namespace

// What the cleaning checks before it removes a file (kind, size, modification and status-change
// times and date, device and inode) reads back exactly as given, however the attributes hold it.
TEST(NodeAttributesTests, IdentityFactsReadBackExactly) {
    registerCodingClasses();
    archive::ClassRegistry::shared().add<NodeAttributes>(NodeAttributes::kArchiveClassName);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::uint64_t kLargestDevice = std::numeric_limits<dev_t>::max();
    // This and the next helper give the same instant, but one as Qt::UTC and the other with a time
    // zone object, and a date must come back in the form it was given.
    const auto utc = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    const auto inUTCZone = [](std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); };
    struct Row {
        const char* name;
        std::optional<std::int64_t> modificationTime;
        QDateTime dateOfModification;
        std::optional<archive::Bytes> resourceID;
    };
    // Some dates follow from the exact time and some do not, and both must survive. The dates that
    // follow are rounded down, not towards zero: -1000001 nanoseconds is millisecond -2. For kMin
    // the division gives -9223372036854, so one is subtracted to reach -9223372036855. A date of 6
    // beside a time of 5000000 cannot be worked out from it and has to come back as given.
    const Row rows[] = {
        {"a walked file", 1700000000123456789, utc(1700000000123), resourceID(2049, 1234567)},
        {"the epoch", 0, utc(0), resourceID(0, 0)},
        {"a nanosecond before the epoch", -1, utc(-1), resourceID(1, 2)},
        {"a millisecond before the epoch", -1000000, utc(-1), resourceID(1, 3)},
        {"just over a millisecond before the epoch", -1000001, utc(-2), resourceID(1, 4)},
        {"the earliest exact time", kMin, utc(kMin / 1000000 - 1), resourceID(1, 5)},
        {"the latest exact time", kMax, utc(kMax / 1000000), resourceID(1, 6)},
        {"a date a millisecond later than the time", 5000000, utc(6), resourceID(1, 7)},
        {"a date a millisecond earlier than the time", 5000000, utc(4), resourceID(1, 8)},
        {"a date rounded up from the time", 5999999, utc(6), resourceID(1, 9)},
        {"a date in the UTC zone, as archives are read", 7000000, inUTCZone(7), resourceID(1, 10)},
        {"a date in local time", 7000000, QDateTime::fromMSecsSinceEpoch(7, Qt::LocalTime), resourceID(1, 11)},
        {"a date at an offset of nothing", 7000000, QDateTime::fromMSecsSinceEpoch(7, Qt::OffsetFromUTC, 0), resourceID(1, 12)},
        {"a date at an offset", 7000000, QDateTime::fromMSecsSinceEpoch(7, Qt::OffsetFromUTC, 3600), resourceID(1, 13)},
        {"a date without an exact time", std::nullopt, utc(7), resourceID(1, 14)},
        {"no date", 7000000, QDateTime(), resourceID(1, 15)},
        {"the largest device and inode", 1, utc(0), resourceID(kLargestDevice, std::numeric_limits<std::uint64_t>::max())},
        {"the largest device's neighbour", 1, utc(0), resourceID(kLargestDevice - 1, std::numeric_limits<std::uint64_t>::max())},
        {"no resource ID", 1, utc(0), std::nullopt},
    };
    std::vector<std::shared_ptr<NodeAttributes>> made;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NodeAttributes::Fields fields;
        fields.vnodeType = VNodeType::regular;
        fields.dateOfCreation = utc(1000);
        fields.dateOfModification = row.dateOfModification;
        fields.modificationTime = row.modificationTime;
        // The complement gives a second time that differs from the first and never overflows: 0
        // becomes -1 and kMin becomes kMax, where a change of sign would overflow for kMin.
        fields.statusChangeTime = row.modificationTime ? std::optional<std::int64_t>(~*row.modificationTime) : std::nullopt;
        fields.exactSize = 77;
        fields.fileResourceID = row.resourceID;
        auto attributes = std::make_shared<NodeAttributes>(fields);
        EXPECT_EQ(attributes->vnodeType(), VNodeType::regular);
        EXPECT_EQ(attributes->exactSize(), 77);
        EXPECT_EQ(attributes->modificationTime(), fields.modificationTime);
        EXPECT_EQ(attributes->statusChangeTime(), fields.statusChangeTime);
        EXPECT_TRUE(sameDate(attributes->dateOfModification(), fields.dateOfModification))
            << attributes->dateOfModification().toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(attributes->fileResourceID(), fields.fileResourceID);
        const auto expected = archive::archive(referenceArchiveOf(fields));
        ASSERT_TRUE(expected.ok());
        EXPECT_EQ(archive::archive(attributes).value(), *expected);
        made.push_back(std::move(attributes));
    }
    // Read again once all are made: one's device never turns into another's.
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->fileResourceID(), rows[i].resourceID) << rows[i].name;
}

// The process numbers at most DeviceTable::kCapacity devices; files on more keep theirs whole.
TEST(NodeAttributesTests, FilesOnMoreDevicesThanTheTableHoldsKeepTheirOwnDevices) {
    constexpr std::uint64_t kDevices = DeviceTable::kCapacity + 44;
    std::vector<std::shared_ptr<NodeAttributes>> made;
    for (std::uint64_t i = 0; i < kDevices; ++i) {
        // Walked files: a date that follows from the exact time, so the device is held by its slot.
        NodeAttributes::Fields fields;
        fields.modificationTime = 0;
        fields.dateOfModification = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        // Devices count up while inodes count down, so no two IDs agree in either half and a
        // mix-up of entries shows.
        fields.fileResourceID = resourceID(0xD0000000u + i, kDevices - i);
        made.push_back(std::make_shared<NodeAttributes>(std::move(fields)));
    }
    // Devices from earlier tests may already be in the shared table; with more new ones than slots
    // it is full in any case.
    EXPECT_EQ(DeviceTable::shared().size(), DeviceTable::kCapacity);
    for (std::uint64_t i = 0; i < kDevices; ++i) {
        EXPECT_EQ(made[i]->fileResourceID(), std::optional<archive::Bytes>(resourceID(0xD0000000u + i, kDevices - i))) << i;
    }
}

// The process's tables number a bounded count of type identifiers and devices. Attributes keep
// whole what a full table cannot number, and a device takes no slot for attributes that keep it
// whole anyway. Run in a process started afresh for it alone (the program run again, not a fork
// that would inherit the tables the other tests filled), and it fills the type identifier table of
// that process only.
TEST(NodeAttributesTests, WhatTheTablesCannotNumberIsKeptWholeAndTakesNoRoom) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed gtest assertion in the child process would not be seen by the parent, so the exit
    // code carries the result. The order of the steps counts: 70000 hard links do not fit 16 bits,
    // and that object must leave the device table at 0 before the same device with one link brings
    // it to 1. Only then is the type table filled, so that one type is numbered already and the
    // next is refused.
    EXPECT_EXIT(
        {
            registerCodingClasses();
            archive::ClassRegistry::shared().add<NodeAttributes>(NodeAttributes::kArchiveClassName);
            bool failed = false;
            const auto check = [&failed](bool holds, const std::string& what) {
                // Reports and goes on, so one run names each check that failed; the child exits
                // with 1 if there was one.
                if (holds) return;
                std::fprintf(stderr, "failed: %s\n", what.c_str());
                failed = true;
            };
            const auto walked = [](std::uint64_t device, std::optional<std::string> type, std::int64_t hardlinks) {
                NodeAttributes::Fields fields;
                // The date is this time cut to milliseconds, 1700000000123, so it follows from the
                // exact time and the device can be held by its slot.
                fields.modificationTime = 1700000000123456789;
                fields.dateOfModification = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
                fields.fileResourceID = resourceID(device, 42);
                fields.UTIType = std::move(type);
                fields.numberOfHardlinks = hardlinks;
                return fields;
            };
            const auto readsBack = [&check](const NodeAttributes::Fields& fields, const std::string& name) {
                // Compares the getters and the archive with the fields as given, then returns the
                // object so that the caller can keep it alive and read it again after the type
                // table is full.
                const auto attributes = std::make_shared<NodeAttributes>(fields);
                check(attributes->UTIType() == fields.UTIType, name + ": type identifier");
                check(attributes->fileResourceID() == fields.fileResourceID, name + ": resource ID");
                check(attributes->numberOfHardlinks() == fields.numberOfHardlinks, name + ": hard links");
                check(attributes->modificationTime() == fields.modificationTime, name + ": modification time");
                check(sameDate(attributes->dateOfModification(), fields.dateOfModification), name + ": modification date");
                check(archive::archive(attributes).value() == archive::archive(referenceArchiveOf(fields)).value(), name + ": archive");
                return attributes;
            };
            std::vector<std::shared_ptr<NodeAttributes>> kept;
            kept.push_back(readsBack(walked(0xA1, "public.data", 70000), "hard links past 16 bits"));
            check(DeviceTable::shared().size() == 0, "a device kept whole took a slot");
            kept.push_back(readsBack(walked(0xA1, "public.data", 1), "a walked file"));
            check(DeviceTable::shared().size() == 1, "a walked file's device took no slot");

            auto& types = TypeIdentifierTable::shared();
            for (std::size_t i = 0; types.size() < TypeIdentifierTable::kCapacity; ++i) (void)types.numberOf("filler " + std::to_string(i));
            check(!types.numberOf("public.never-numbered"), "a full table numbered a new type");
            kept.push_back(readsBack(walked(0xA2, "public.never-numbered", 1), "a type past a full table"));
            kept.push_back(readsBack(walked(0xA1, "public.data", 1), "a type numbered before the table filled"));
            kept.push_back(readsBack(walked(0xA1, std::nullopt, 1), "no type"));
            auto both = walked(0xA3, std::string("dyn.\xff\0new", 9), 1);
            both.fileResourceID = archive::Bytes(40, 0xAB);
            kept.push_back(readsBack(both, "a type past a full table and a long resource ID"));
            check(DeviceTable::shared().size() == 1, "devices kept whole took slots");
            check(kept[2]->UTIType() == std::optional<std::string>("public.never-numbered"), "a kept type changed");
            std::exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
