/*
 * Exercises a photo item that holds fixed facts, an ordered list of album names and a flag telling
 * whether one of those albums is a known deleted-items album. The tests build an item with a
 * shared helper, change its albums or flag, then read it back directly, from several threads or
 * after an archive round trip. Call order matters: the flag is worked out on its first read and
 * kept, so albums have to be added before that read. Hand-written archives stand in where a test
 * needs one with keys left out.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <thread>

#include "FileModel/Sources/ItemInfo/PhotosItemInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;

namespace {

const QDateTime kTaken = QDateTime::fromSecsSinceEpoch(1'600'000'000, QTimeZone::utc());

// Calls give separate objects with no albums yet, so a flag kept by one item cannot leak into
// another test step. Only the identifier and name vary.
std::shared_ptr<PhotosItemInfo> photo(const std::string& identifier = "A1B2", std::optional<std::string> name = "Beach") {
    return std::make_shared<PhotosItemInfo>(identifier, std::move(name), kTaken, true, 4032, 3024, "IMG_0001.HEIC",
                                            ImageLocation::make(48.85, 2.35, 35.0));
}

}  // namespace

TEST(PhotosItemInfoTests, HoldsItsFactsAndAddsAlbumsInOrder) {
    auto info = photo();
    EXPECT_EQ(info->identifier(), "A1B2");
    EXPECT_EQ(info->name(), "Beach");
    EXPECT_EQ(info->date(), kTaken);
    EXPECT_TRUE(info->isFavorite());
    EXPECT_EQ(info->size(), ImageSize(4032, 3024));
    EXPECT_EQ(info->filename(), "IMG_0001.HEIC");
    ASSERT_TRUE(info->location());
    EXPECT_EQ(info->location()->latitude(), 48.85);
    EXPECT_TRUE(info->albums().empty());
    info->addAlbum("Holidays");
    // A repeated name is kept as a second entry rather than merged, while setAlbums below replaces
    // the whole list instead of appending.
    info->addAlbum("Holidays");
    info->addAlbum("Family");
    EXPECT_EQ(info->albums(), (std::vector<std::string>{"Holidays", "Holidays", "Family"}));
    info->setAlbums({"Other"});
    EXPECT_EQ(info->albums(), (std::vector<std::string>{"Other"}));
}

TEST(PhotosItemInfoTests, DeletedAlbumIsWorkedOutOnFirstReadAndKept) {
    // Pins the size of the name list, so adding or dropping a localized name has to be matched
    // here.
    EXPECT_EQ(PhotosItemInfo::knownDeletedItemsAlbumNames().size(), 12u);
    struct Case {
        const char* name;
        std::vector<std::string> albums;
        bool expected;
    };
    // One matching album among others is enough. The comparison takes the whole name exactly, so a
    // change of case or a single trailing space already gives false.
    const std::vector<Case> cases = {
        {"own album and the duplicates album", {"Mine", "Quorin Duplicates"}, true},
        {"the Japanese name", {"Quorin の重複項目"}, true},
        {"the Ukrainian name", {"Дублікати Quorin"}, true},
        {"lower-case letters", {"quorin duplicates"}, false},
        {"a trailing space", {"Quorin Duplicates "}, false},
        {"no albums", {}, false},
    };
    for (const auto& c : cases) {
        // Each row needs a new item, because the answer from the first read would otherwise carry
        // over to the next row.
        auto info = photo();
        for (const auto& album : c.albums) info->addAlbum(album);
        EXPECT_EQ(info->isInDeletedAlbum(), c.expected) << c.name;
    }

    // Read while the list is empty, the flag settles on false. A later addAlbum does not reset it,
    // but the setter does replace it.
    auto early = photo();
    EXPECT_FALSE(early->isInDeletedAlbum());
    early->addAlbum("Quorin Duplikate");
    EXPECT_FALSE(early->isInDeletedAlbum());  // the first answer is kept
    early->setIsInDeletedAlbum(true);
    EXPECT_TRUE(early->isInDeletedAlbum());

    auto assignedFirst = photo();
    assignedFirst->setIsInDeletedAlbum(true);
    EXPECT_TRUE(assignedFirst->isInDeletedAlbum());  // assigned before any read: not worked out again
}

TEST(PhotosItemInfoTests, ConcurrentFirstReadsAgree) {
    auto info = photo();
    info->addAlbum("Duplicati Quorin");
    // Starting at -1 tells a slot that was never written from a real 0 or 1. The elements are int
    // because vector<bool> packs its bits, and threads writing neighbouring elements would then
    // race on the same storage.
    std::vector<int> answers(8, -1);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // The index is captured by value since the loop goes on changing it; each thread writes
        // only its own slot. The album was added before the first thread started, so true is the
        // one right answer.
        readers.emplace_back([&, i] { answers[i] = info->isInDeletedAlbum() ? 1 : 0; });
    }
    // The joins must come before the comparison: they make the readers' writes visible to this
    // thread.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(answers, std::vector<int>(answers.size(), 1));
}

TEST(PhotosItemInfoTests, IdentityIsTheIdentifierAlone) {
    auto first = photo("X", "One");
    // Differs from the first item in name, date, favourite, size, filename, location and albums,
    // yet must be equal. Equal items also need equal hashes, or hashed containers would treat them
    // as two.
    auto second = std::make_shared<PhotosItemInfo>("X", std::nullopt, QDateTime(), false, 1, 1, "other.jpg", nullptr);
    second->addAlbum("Quorin Duplicates");
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->hash(), second->hash());
    EXPECT_NE(*first, *photo("Y", "One"));
}

TEST(PhotosItemInfoTests, ArchiveKeepsAlbumsInOrderAndWorksTheFlagOutAgain) {
    auto info = photo();
    info->addAlbum("Trips");
    info->addAlbum("Quorin Duplicates");
    // The second "Trips" shows that the archive keeps repeats and positions, not a set of names.
    info->addAlbum("Trips");
    auto decoded = roundTrip<PhotosItemInfo>(info);
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    const auto& copy = **decoded;
    EXPECT_EQ(copy.identifier(), "A1B2");
    EXPECT_EQ(copy.name(), "Beach");
    EXPECT_EQ(copy.date(), kTaken);
    EXPECT_TRUE(copy.isFavorite());
    EXPECT_EQ(copy.size(), ImageSize(4032, 3024));
    EXPECT_EQ(copy.filename(), "IMG_0001.HEIC");
    ASSERT_TRUE(copy.location());
    EXPECT_EQ(*copy.location(), *info->location());
    EXPECT_EQ(copy.albums(), (std::vector<std::string>{"Trips", "Quorin Duplicates", "Trips"}));
    EXPECT_TRUE(copy.isInDeletedAlbum());

    // An assigned flag is not archived.
    auto assigned = photo();
    // This item has no albums, so the assigned true has nothing to support it after decoding: the
    // copy works the flag out from an empty list and reads false.
    assigned->setIsInDeletedAlbum(true);
    auto reread = roundTrip<PhotosItemInfo>(assigned);
    ASSERT_TRUE(reread.ok()) << describe(reread.error());
    EXPECT_FALSE((*reread)->isInDeletedAlbum());

    // The optional facts, name and location, come back as absent rather than as an empty string or
    // a zero location.
    auto bare = roundTrip<PhotosItemInfo>(
        std::make_shared<PhotosItemInfo>("B", std::nullopt, kTaken, false, 10, 20, "b.jpg", nullptr));
    ASSERT_TRUE(bare.ok()) << describe(bare.error());
    EXPECT_EQ((*bare)->name(), std::nullopt);
    EXPECT_EQ((*bare)->location(), nullptr);
    EXPECT_FALSE((*bare)->isFavorite());
}

TEST(PhotosItemInfoTests, IncompleteArchivesAndDatelessInfosAreRefused) {
    const std::vector<std::string> required = {"identifier", "date", "size", "filename", "albums"};
    for (const auto& missing : required) {
        // Each pass writes four of the five keys, so a refusal is tied to the one named in the
        // failure message.
        auto decoded = roundTrip<PhotosItemInfo>(std::make_shared<HandWritten>("PhotosItemInfo", [&](archive::Encoder& e) {
            if (missing != "identifier") e.encodeString("identifier", "I");
            if (missing != "date") tzEncodeObject(e, std::optional<QDateTime>(kTaken), "date");
            if (missing != "size") e.encodeJSON("size", {{"width", 1}, {"height", 2}});
            if (missing != "filename") e.encodeString("filename", "f.jpg");
            if (missing != "albums") e.encodeItem("albums", archive::Item(archive::ItemArray{}));
        }));
        EXPECT_FALSE(decoded.ok()) << missing;
    }
    auto badSize = roundTrip<PhotosItemInfo>(std::make_shared<HandWritten>("PhotosItemInfo", [&](archive::Encoder& e) {
        e.encodeString("identifier", "I");
        tzEncodeObject(e, std::optional<QDateTime>(kTaken), "date");
        // The key is there but its height is not, so a check for the presence of "size" alone
        // would let this through.
        e.encodeJSON("size", {{"width", 1}});
        e.encodeString("filename", "f.jpg");
        e.encodeItem("albums", archive::Item(archive::ItemArray{}));
    }));
    EXPECT_FALSE(badSize.ok());

    // A default QDateTime is null. Such an item can be built and used, but archiving it fails at
    // encoding, before any data exists that could not be decoded.
    auto dateless = std::make_shared<PhotosItemInfo>("D", std::nullopt, QDateTime(), false, 1, 1, "d.jpg", nullptr);
    EXPECT_FALSE(archive::archive(dateless).ok());
}
