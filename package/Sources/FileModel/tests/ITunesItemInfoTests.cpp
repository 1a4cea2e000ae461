/*
 * Checks how an item's facts are made from a library track dictionary, how they are scaled, and
 * how they pass through the archive. A track needs a local file location, an integer track ID and
 * a text name; without one of these no item is made, while an unusable optional fact is just
 * absent. Properties kept for a reimport go through a list of allowed names, both on construction
 * and on decoding. Most tests start from one minimal dictionary and change a single entry, so the
 * outcome can be put down to that entry.
 */
#include <gtest/gtest.h>

#include <QPoint>
#include <QTimeZone>
#include <QVariantList>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;

namespace {

// A whole number of seconds in UTC, so the date can be compared exactly after an archive round
// trip.
const QDateTime kPlayed = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

// The smallest dictionary that still makes an item. The casts to qlonglong matter, because the
// type held by the variant decides whether a number is accepted.
PropertyDictionary track(const QString& location = "file://localhost/Users/a/Music/Song.mp3") {
    return {{"Location", location}, {"Track ID", qlonglong(42)}, {"Name", "Song"}};
}

// Works on its own copy of the dictionary, so calls can be nested and one base reused. An existing
// key gets the new value.
PropertyDictionary with(PropertyDictionary dictionary, const QString& key, const QVariant& value) {
    dictionary.insert(key, value);
    return dictionary;
}

// Gives each fact a value of its own, so a lost or swapped fact shows in the round trip. The
// bitrate is the largest unsigned 32-bit number, which a signed 32-bit field could not hold.
ITunesItemInfo::Facts allFacts() {
    ITunesItemInfo::Facts facts;
    facts.trackID = 7;
    facts.databaseID = 99;
    facts.playlistIDs = {"A1", "B2"};
    facts.type = ITunesItemType::audiobook;
    facts.name = "Chapter";
    facts.artist = "Reader";
    facts.album = "Book";
    facts.playCount = 3;
    facts.playDate = kPlayed;
    facts.loved = true;
    facts.rating = 0.6f;
    facts.duration = 1234.5;
    facts.bitrate = 4294967295u;
    return facts;
}

}  // namespace

TEST(ITunesItemTypeTests, RawValuesAndStringForms) {
    const std::pair<ITunesItemType, const char*> cases[] = {
        {ITunesItemType::track, "Track"},   {ITunesItemType::podcast, "Podcast"}, {ITunesItemType::audiobook, "Audiobook"},
        {ITunesItemType::movie, "Movie"},   {ITunesItemType::book, "Book"},
    };
    // Each type has to survive both forms, its text and its number.
    for (const auto& [type, text] : cases) {
        EXPECT_EQ(stringForm(type), text);
        EXPECT_EQ(iTunesItemTypeFromString(text), type);
        EXPECT_EQ(iTunesItemTypeFromRawValue(static_cast<std::int64_t>(type)), type);
    }
    // The values 5 and -1 lie just outside the raw values of the five types.
    EXPECT_EQ(iTunesItemTypeFromRawValue(5), std::nullopt);
    EXPECT_EQ(iTunesItemTypeFromRawValue(-1), std::nullopt);
    // Text forms are case-sensitive: "Track" is a type and "track" is not.
    EXPECT_EQ(iTunesItemTypeFromString("track"), std::nullopt);
    EXPECT_EQ(iTunesItemTypeFromString(""), std::nullopt);
}

TEST(ITunesItemInfoTests, MadeFromATrackDictionaryWithScaledFacts) {
    // The location names the local host and has an escaped space; the path checked below has the
    // host removed and the space decoded.
    auto dictionary = track("file://localhost/Users/a/Music/My%20Song.mp3");
    // The library counts ratings up to 100, so 80 becomes 0.8.
    dictionary.insert("Rating", qlonglong(80));
    // Milliseconds become seconds: 215000 gives 215.0.
    dictionary.insert("Total Time", qlonglong(215000));
    // Kilobits become bits: 256 gives 256000.
    dictionary.insert("Bit Rate", qlonglong(256));
    dictionary.insert("Artist", "Someone");
    dictionary.insert("Album", "Record");
    dictionary.insert("Play Count", qlonglong(12));
    dictionary.insert("Play Date UTC", kPlayed);
    dictionary.insert("Loved", true);

    auto made = ITunesItemInfo::make(dictionary);
    ASSERT_TRUE(made);
    const auto& [info, url] = *made;
    EXPECT_EQ(url.path(), "/Users/a/Music/My Song.mp3");
    EXPECT_FALSE(url.hasDirectoryPath());
    EXPECT_EQ(info->trackID(), 42);
    // The dictionary has no entry for the database ID or the playlists, so they keep their empty
    // defaults.
    EXPECT_EQ(info->databaseID(), 0);
    EXPECT_TRUE(info->playlistIDs().empty());
    EXPECT_EQ(info->type(), ITunesItemType::track);
    EXPECT_EQ(info->name(), "Song");
    EXPECT_EQ(info->artist(), "Someone");
    EXPECT_EQ(info->album(), "Record");
    EXPECT_EQ(info->playCount(), 12);
    EXPECT_EQ(info->playDate(), kPlayed);
    EXPECT_EQ(info->loved(), true);
    EXPECT_EQ(info->rating(), 0.8f);
    EXPECT_EQ(info->duration(), 215.0);
    EXPECT_EQ(info->bitrate(), 256000u);
    // The library file's keys are no scripting names: none of them is kept for a reimport.
    EXPECT_TRUE(info->propertiesForReimport().isEmpty());
}

// The escapes %FF%FE decode to bytes that are not valid UTF-8. Going through a QString would
// replace them, and the path would no longer name the file on disk, so the native bytes are
// compared.
TEST(ITunesItemInfoTests, ALocationKeepsTheBytesOfItsPath) {
    auto made = ITunesItemInfo::make(track("file:///Users/a/Music/caf%C3%A9/%FF%FE.mp3"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->second.path().native(), "/Users/a/Music/caf\xC3\xA9/\xFF\xFE.mp3");
}

// The kinds are tried in a fixed order, which the mixed cases pin down: podcast wins over the
// Audiobooks folder, and a video flag wins over the Books folder. The "Movie" key counts by being
// there, even when false, whereas "Has Video" has to be true or a nonzero number; the text "true"
// does not count.
TEST(ITunesItemInfoTests, TheKindFirstMatchWins) {
    struct Case {
        const char* name;
        PropertyDictionary dictionary;
        ITunesItemType expected;
    };
    // These two differ from the base track in their folder, which is enough to change the kind.
    const QString audiobooks = "file:///Users/a/Music/Audiobooks/x.m4b";
    const QString books = "file:///Users/a/Music/Books/x.m4v";
    const std::vector<Case> cases = {
        {"plain", track(), ITunesItemType::track},
        {"podcast under Audiobooks", with(track(audiobooks), "Podcast", true), ITunesItemType::podcast},
        {"under Audiobooks", track(audiobooks), ITunesItemType::audiobook},
        {"movie key of any value", with(track(), "Movie", false), ITunesItemType::movie},
        {"has video", with(track(), "Has Video", true), ITunesItemType::movie},
        {"has video as a number", with(track(), "Has Video", qlonglong(1)), ITunesItemType::movie},
        {"movie under Books", with(track(books), "Has Video", true), ITunesItemType::movie},
        {"under Books", track(books), ITunesItemType::book},
        {"no video", with(track(), "Has Video", false), ITunesItemType::track},
        {"video flag as text", with(track(), "Has Video", "true"), ITunesItemType::track},
    };
    for (const auto& c : cases) {
        auto made = ITunesItemInfo::make(c.dictionary);
        // Fatal, since the next line reads the made item.
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->first->type(), c.expected) << c.name;
    }
}

TEST(ITunesItemInfoTests, NoItemWithoutALocalFileATrackIDOrAName) {
    // Each removal starts from the full minimal dictionary, so exactly one required entry is
    // missing.
    PropertyDictionary withoutLocation = track();
    withoutLocation.remove("Location");
    PropertyDictionary withoutID = track();
    withoutID.remove("Track ID");
    PropertyDictionary withoutName = track();
    withoutName.remove("Name");
    // Locations fail for a scheme other than file, a foreign host, unescaped spaces, an empty path
    // or an escaped NUL. Numbers given as text or as a real are not converted: "42" is no track
    // ID, and neither is 42.5.
    const std::vector<std::pair<const char*, PropertyDictionary>> cases = {
        {"no location", withoutLocation},
        {"location as a number", with(track(), "Location", qlonglong(5))},
        {"a stream", track("http://radio.example.com/stream.mp3")},
        {"another host", track("file://server/Music/Song.mp3")},
        {"not a URL", track("not a url at all")},
        {"raw spaces", track("file:///Users/a/My Song.mp3")},
        {"no path", track("file://")},
        {"a NUL in the path", track("file:///Users/a/x%00y.mp3")},
        {"no track ID", withoutID},
        {"track ID as text", with(track(), "Track ID", "42")},
        {"track ID as a real", with(track(), "Track ID", 42.5)},
        {"no name", withoutName},
        {"name as a number", with(track(), "Name", qlonglong(3))},
    };
    for (const auto& [name, dictionary] : cases) {
        EXPECT_FALSE(ITunesItemInfo::make(dictionary)) << name;
    }
}

// Optional facts of the wrong type do not prevent the item from being made; each one is left
// absent on its own and is not turned into zero or an empty text.
TEST(ITunesItemInfoTests, FactsOfAnotherKindOrRangeAreAbsent) {
    PropertyDictionary dictionary = track();
    dictionary.insert("Artist", qlonglong(5));
    dictionary.insert("Album", QVariantList{"x"});
    dictionary.insert("Play Count", "many");
    dictionary.insert("Play Date UTC", "yesterday");
    dictionary.insert("Loved", "yes");
    dictionary.insert("Rating", "high");
    dictionary.insert("Total Time", true);
    dictionary.insert("Bit Rate", qlonglong(4294968));  // kilobits: past 32 bits once scaled
    auto made = ITunesItemInfo::make(dictionary);
    ASSERT_TRUE(made);
    const auto& info = made->first;
    EXPECT_EQ(info->artist(), std::nullopt);
    EXPECT_EQ(info->album(), std::nullopt);
    EXPECT_EQ(info->playCount(), std::nullopt);
    EXPECT_EQ(info->playDate(), std::nullopt);
    EXPECT_EQ(info->loved(), std::nullopt);
    EXPECT_EQ(info->rating(), std::nullopt);
    EXPECT_EQ(info->duration(), std::nullopt);
    EXPECT_EQ(info->bitrate(), std::nullopt);

    // Tests the edge of the scaling. 4294967 kilobits give 4294967000, which is below the 32-bit
    // limit of 4294967295, while 4294968 above would give 4294968000. Zero is a real value and is
    // kept; a negative number or a real is refused.
    for (const auto& [kilobits, expected] : std::vector<std::pair<QVariant, std::optional<std::uint32_t>>>{
             {qlonglong(4294967), 4294967000u}, {qlonglong(-1), std::nullopt}, {qlonglong(0), 0u}, {320.0, std::nullopt}}) {
        auto scaled = ITunesItemInfo::make(with(track(), "Bit Rate", kilobits));
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->first->bitrate(), expected) << kilobits.toString().toStdString();
    }
}

TEST(ITunesItemInfoTests, ReimportPropertiesPassTheAllowList) {
    // The second list has one name more than the first, the rating.
    EXPECT_EQ(ITunesItemInfo::reimportPropertyNames().size(), 44u);
    EXPECT_EQ(ITunesItemInfo::reimportPropertyNamesWithRating().size(), 45u);
    EXPECT_FALSE(ITunesItemInfo::reimportPropertyNames().contains("rating"));

    // Mixes allowed names with others. "Track ID" and "location" are not on the list, and names
    // are case-sensitive, so "EQ" passes and "eq" does not.
    const PropertyDictionary properties = {{"rating", qlonglong(60)},   {"name", "Song"},     {"playedDate", kPlayed},
                                           {"Track ID", qlonglong(1)},  {"location", "/x"},   {"EQ", "Rock"},
                                           {"eq", "lower-case is another name"}};
    ITunesItemInfo::Facts rated;
    rated.name = "Song";
    // With a rating among the facts, the "rating" property is allowed too.
    rated.rating = 0.6f;
    const ITunesItemInfo withRating(rated, properties);
    // The keys come back sorted with capitals first, which is why "EQ" stands before "name".
    EXPECT_EQ(withRating.propertiesForReimport().keys(), (QStringList{"EQ", "name", "playedDate", "rating"}));

    // The same properties without a rating fact lose their "rating" entry.
    ITunesItemInfo::Facts unrated;
    unrated.name = "Song";
    const ITunesItemInfo withoutRating(unrated, properties);
    EXPECT_EQ(withoutRating.propertiesForReimport().keys(), (QStringList{"EQ", "name", "playedDate"}));
}

TEST(ITunesItemInfoTests, ArchiveKeepsFactsAbsentFactsAndProperties) {
    // Covers the kinds of value a property list can hold: text, integer, date, boolean, real,
    // bytes with a leading NUL, and a list with a dictionary nested in it.
    const PropertyDictionary properties = {
        {"name", "Chapter"},
        {"rating", qlonglong(60)},
        {"playedDate", kPlayed},
        {"enabled", true},
        {"volumeAdjustment", -12.5},
        {"bookmark", QByteArray("\x00\x01\xFF", 3)},
        {"comment", QVariantList{"a", qlonglong(2), QVariantMap{{"inner", kPlayed}}}},
    };
    auto decoded = roundTrip<ITunesItemInfo>(std::make_shared<const ITunesItemInfo>(allFacts(), properties));
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    const auto& info = **decoded;
    EXPECT_EQ(info.trackID(), 7);
    EXPECT_EQ(info.databaseID(), 99);
    EXPECT_EQ(info.playlistIDs(), (std::vector<std::string>{"A1", "B2"}));
    EXPECT_EQ(info.type(), ITunesItemType::audiobook);
    EXPECT_EQ(info.name(), "Chapter");
    EXPECT_EQ(info.artist(), "Reader");
    EXPECT_EQ(info.album(), "Book");
    EXPECT_EQ(info.playCount(), 3);
    EXPECT_EQ(info.playDate(), kPlayed);
    EXPECT_EQ(info.loved(), true);
    // Exact equality is meant: the float has to come back with the same value.
    EXPECT_EQ(info.rating(), 0.6f);
    EXPECT_EQ(info.duration(), 1234.5);
    EXPECT_EQ(info.bitrate(), 4294967295u);
    // Compares the whole dictionary, nested values included, so a value that came back as another
    // type or lost an entry would show.
    EXPECT_EQ(info.propertiesForReimport(), properties);

    // Audiobook is left out because the full round trip above already covers it.
    for (auto type : {ITunesItemType::track, ITunesItemType::podcast, ITunesItemType::movie, ITunesItemType::book}) {
        ITunesItemInfo::Facts bare;
        bare.type = type;
        bare.name = "n";
        auto plain = roundTrip<ITunesItemInfo>(std::make_shared<const ITunesItemInfo>(bare, PropertyDictionary()));
        ASSERT_TRUE(plain.ok()) << describe(plain.error());
        EXPECT_EQ((*plain)->type(), type);
        // From here on, facts that were not set have to come back absent; a zero or an empty text
        // would be a different statement about the track.
        EXPECT_EQ((*plain)->artist(), std::nullopt);
        EXPECT_EQ((*plain)->album(), std::nullopt);
        EXPECT_EQ((*plain)->playCount(), std::nullopt);
        EXPECT_EQ((*plain)->playDate(), std::nullopt);
        EXPECT_EQ((*plain)->loved(), std::nullopt);
        EXPECT_EQ((*plain)->rating(), std::nullopt);
        EXPECT_EQ((*plain)->duration(), std::nullopt);
        EXPECT_EQ((*plain)->bitrate(), std::nullopt);
        EXPECT_TRUE((*plain)->propertiesForReimport().isEmpty());
    }
}

TEST(ITunesItemInfoTests, DecodingFiltersPropertiesAgainAndRefusesIncompleteArchives) {
    // Writes the four keys the decoder requires, leaving out the one named by skip, so each case
    // can damage a single part of an otherwise complete archive.
    auto writeAll = [](archive::Encoder& e, const std::string& skip, const archive::Item& type,
                       const archive::Item& properties) {
        if (skip != "playlistIDs") e.encodeItem("playlistIDs", archive::Item(archive::ItemArray{}));
        if (skip != "type") e.encodeItem("type", type);
        if (skip != "name") e.encodeString("name", "n");
        if (skip != "properties") e.encodeItem("properties", properties);
    };
    // "Location" is not an allowed name and has to be filtered out, even though the archive holds
    // it.
    const archive::Item someProperties(archive::ItemDictionary{{"rating", archive::Item(std::int64_t{20})},
                                                               {"Location", archive::Item("/etc/passwd")},
                                                               {"name", archive::Item("kept")}});
    auto lenient = roundTrip<ITunesItemInfo>(std::make_shared<HandWritten>(
        "QNITunesItemInfo", [&](archive::Encoder& e) { writeAll(e, "", archive::Item("Track"), someProperties); }));
    ASSERT_TRUE(lenient.ok()) << describe(lenient.error());
    // The track ID was not written and decodes as 0, so it is not among the required keys.
    EXPECT_EQ((*lenient)->trackID(), 0);
    EXPECT_EQ((*lenient)->rating(), std::nullopt);
    // Decoding keeps the "rating" property although the archive has no rating fact, whereas the
    // constructor drops it in that case.
    EXPECT_EQ((*lenient)->propertiesForReimport().keys(), (QStringList{"name", "rating"}));

    struct Case {
        const char* name;
        std::string skip;
        archive::Item type;
        archive::Item properties;
    };
    // Each of the four required keys is missing once. The remaining cases have all the keys but a
    // value that cannot be used: an unknown type name, a type of the wrong kind, a list in place
    // of the dictionary, and a nil inside it.
    const std::vector<Case> cases = {
        {"no playlists", "playlistIDs", archive::Item("Track"), someProperties},
        {"no type", "type", archive::Item("Track"), someProperties},
        {"no name", "name", archive::Item("Track"), someProperties},
        {"no properties", "properties", archive::Item("Track"), someProperties},
        {"unknown type", "", archive::Item("Song"), someProperties},
        {"type as a number", "", archive::Item(std::int64_t{0}), someProperties},
        {"properties as a list", "", archive::Item("Track"), archive::Item(archive::ItemArray{})},
        {"nil inside the properties", "", archive::Item("Track"),
         archive::Item(archive::ItemDictionary{{"name", archive::Item(archive::Nil{})}})},
    };
    for (const auto& c : cases) {
        auto decoded = roundTrip<ITunesItemInfo>(std::make_shared<HandWritten>(
            "QNITunesItemInfo", [&](archive::Encoder& e) { writeAll(e, c.skip, c.type, c.properties); }));
        // Damage to a required key fails the decoding as a whole; no partly filled item is
        // returned.
        EXPECT_FALSE(decoded.ok()) << c.name;
    }
}

// A QVariant can hold a QPoint, but a property list has no form for it, so the encoding has to
// report an error and not leave the value out silently.
TEST(ITunesItemInfoTests, APropertyOfATypeNoPropertyListHoldsFailsTheArchive) {
    ITunesItemInfo::Facts facts;
    facts.name = "n";
    // The name has to be one the filter lets through; otherwise the value would be dropped on
    // construction and the archive would succeed.
    const auto info = std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary{{"start", QPoint(1, 2)}});
    // Calls the archiver directly, because the failure belongs to the encoding and there are no
    // bytes to decode.
    auto bytes = archive::archive(info);
    ASSERT_FALSE(bytes.ok());
    EXPECT_TRUE(bytes.error().is(archive::kArchiveErrorDomain, archive::kEncodingFailed)) << describe(bytes.error());
}
