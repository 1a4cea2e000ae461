/*
 * Checks how an XML library export is streamed into track and playlist callbacks, and how the read
 * ends when its input is refused. Most tests pass in-memory XML through one helper that collects
 * what the handlers receive beside the final result, so an early refusal can be told from one that
 * came after entries were delivered. The others read from a path, where links matter, or install a
 * key filter. Failures are told apart by error code: declared entities, an exceeded limit,
 * malformed content or an unreadable file.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryExportReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTimeZone>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace musictest;

namespace {

// Result and entries are kept side by side because a failed result alone does not say whether
// entries were handed over before the failure.
struct ReadExport {
    Result<void> result;
    std::vector<PropertyDictionary> tracks;
    std::vector<ITunesExportPlaylist> playlists;
};

// The handlers capture the local read by reference and copy each entry into it, so the reader has
// to be done with them when its call returns. It answers with a plain Result rather than a future,
// which fits that.
ReadExport readExport(const std::string& xml, const ITunesLibraryExportLimits& limits = {}) {
    QByteArray bytes = QByteArray::fromStdString(xml);
    // QBuffer works on the array it is pointed to and takes no ownership, so bytes must live as
    // long as the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadExport read;
    ITunesLibraryExportReader::Handlers handlers;
    handlers.track = [&](const PropertyDictionary& track) {
        read.tracks.push_back(track);
        return true;
    };
    handlers.playlist = [&](const ITunesExportPlaylist& playlist) {
        read.playlists.push_back(playlist);
        return true;
    };
    read.result = ITunesLibraryExportReader::read(buffer, handlers, limits);
    return read;
}

// Covers the value kinds date, integer, true, real, data and array. These seven keys alone already
// exceed the cap of 3 values per entry used further down.
const std::string kTrackKeys =
    "<key>Play Date UTC</key><date>2021-03-04T05:06:07Z</date><key>Total Time</key><integer>215000</integer>"
    "<key>Loved</key><true/><key>Rating</key><integer>80</integer><key>Volume</key><real>0.5</real>"
    "<key>Artwork</key><data>AAEC</data><key>Tags</key><array><string>a</string></array>";

}  // namespace

TEST(ITunesLibraryExportReaderTests, TracksAndPlaylistsComeWithTheirPropertyListKinds) {
    const auto read = readExport(exportXML({{7, "file://localhost/M/iTunes%20Media/a.mp3", "Song", kTrackKeys}},
                                           {{"Library", "AB12", true, {7}}}));
    ASSERT_TRUE(read.result.ok()) << describe(read.result.error());
    ASSERT_EQ(read.tracks.size(), 1u);
    const auto& track = read.tracks[0];
    EXPECT_EQ(track.value("Track ID").toLongLong(), 7);
    // toLongLong would also convert a numeric string, so the stored type is checked apart from the
    // value.
    EXPECT_EQ(track.value("Track ID").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(track.value("Name").toString(), "Song");
    EXPECT_EQ(track.value("Play Date UTC").toDateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc()))
        << "dates are kept";
    EXPECT_EQ(track.value("Loved").metaType().id(), QMetaType::Bool);
    EXPECT_DOUBLE_EQ(track.value("Volume").toDouble(), 0.5);
    // AAEC is base64 for the bytes 0, 1 and 2. The length is passed explicitly because the first
    // byte is zero, and without it the literal would be taken as an empty C string.
    EXPECT_EQ(track.value("Artwork").toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(track.value("Tags").toList().size(), 1);
    ASSERT_EQ(read.playlists.size(), 1u);
    EXPECT_TRUE(read.playlists[0].properties.value("Master").toBool());
    EXPECT_EQ(read.playlists[0].properties.value("Name").toString(), "Library");
    EXPECT_EQ(read.playlists[0].trackIDs, std::vector<std::int64_t>{7});
}

TEST(ITunesLibraryExportReaderTests, ADoctypeThatDeclaresEntitiesIsRefusedBeforeAnythingIsRead) {
    const std::string cases[] = {
        R"(<!DOCTYPE plist [<!ENTITY secret SYSTEM "file:///etc/passwd">]>)",
        R"(<!DOCTYPE plist [<!ENTITY big "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">]>)",
    };
    for (const auto& doctype : cases) {
        // The track name refers to two entities while each doctype declares just one of them, yet
        // the expected code is the one for entities. So the declaration itself must end the read,
        // before the first track reaches the handler.
        const auto read = readExport(exportXML({{1, "file:///a.mp3", "&secret;&big;"}}, {}, doctype));
        ASSERT_FALSE(read.result.ok()) << doctype;
        EXPECT_TRUE(read.result.error().is(kITunesLibraryExportErrorDomain, static_cast<std::int64_t>(ITunesLibraryExportError::entities)))
            << describe(read.result.error());
        EXPECT_TRUE(read.tracks.empty()) << doctype;
    }
    // An entity that is not declared is no text either.
    const auto undeclared = readExport(exportXML({{1, "file:///a.mp3", "&secret;"}}));
    // Only failure and the absence of tracks are required here; the error code is left open.
    EXPECT_FALSE(undeclared.result.ok());
    EXPECT_TRUE(undeclared.tracks.empty());
}

// Each limits value changes one cap and leaves the rest at their defaults, so a tooLarge result
// can be traced to that cap.
TEST(ITunesLibraryExportReaderTests, CapsEndTheReadAsTooLarge) {
    struct Case {
        const char* name;
        ITunesLibraryExportLimits limits;
    };
    // The export holds two tracks, so the second one goes over this cap.
    ITunesLibraryExportLimits fewTracks;
    fewTracks.maxTracks = 1;
    ITunesLibraryExportLimits fewValues;
    fewValues.maxValuesPerEntry = 3;
    // A track sits three dictionaries deep: the root, Tracks, then the track's own dictionary.
    ITunesLibraryExportLimits shallow;
    shallow.maxDepth = 2;
    ITunesLibraryExportLimits shortTexts;
    shortTexts.maxTextLength = 4;
    const auto xml = exportXML({{1, "file:///a.mp3", "One", kTrackKeys}, {2, "file:///b.mp3", "Two"}});
    for (const auto& c : {Case{"tracks", fewTracks}, Case{"values", fewValues}, Case{"depth", shallow}, Case{"text", shortTexts}}) {
        const auto read = readExport(xml, c.limits);
        ASSERT_FALSE(read.result.ok()) << c.name;
        EXPECT_EQ(read.result.error().code(), static_cast<std::int64_t>(ITunesLibraryExportError::tooLarge)) << c.name;
    }
    // The same XML passes under the default limits, which shows that the failures above came from
    // the lowered caps and not from the content.
    EXPECT_TRUE(readExport(xml).result.ok());
}

TEST(ITunesLibraryExportReaderTests, WhatIsNoXmlExportIsMalformedAndAFileMustBeARegularOne) {
    // Three ways to be malformed: bytes that are not XML, a root that is an array instead of a
    // dictionary, and a Track ID of twenty digits, which is above the 64-bit maximum of
    // 9223372036854775807 and must fail rather than wrap or be cut.
    for (const std::string& bytes : {std::string("bplist00\x01\x02", 10), std::string("<plist><array/></plist>"),
                                    std::string("<plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Track ID</key>"
                                                "<integer>99999999999999999999</integer></dict></dict></dict></plist>")}) {
        const auto read = readExport(bytes);
        ASSERT_FALSE(read.result.ok());
        EXPECT_EQ(read.result.error().code(), static_cast<std::int64_t>(ITunesLibraryExportError::malformed)) << describe(read.result.error());
    }
    quorin::testing::TempDir folder;
    const auto real = writeFile(folder.path() / "iTunes Library.xml", exportXML({{1, "file:///a.mp3", "One"}}));
    std::filesystem::create_symlink(real, folder.path() / "link.xml");
    // Handlers with no callbacks set are accepted, so the read can serve as a plain check of the
    // file.
    ITunesLibraryExportReader::Handlers none;
    EXPECT_TRUE(ITunesLibraryExportReader::read(real, none).ok());
    // A library's export may be a link to it: read like any other. Whatever it leads to must still
    // be a regular file.
    EXPECT_TRUE(ITunesLibraryExportReader::read(folder.path() / "link.xml", none).ok());
    // The link itself is fine, but it resolves to a directory. The expected code is unreadable,
    // not malformed, because there is no content to judge.
    std::filesystem::create_symlink(folder.path(), folder.path() / "folder-link.xml");
    const auto toFolder = ITunesLibraryExportReader::read(folder.path() / "folder-link.xml", none);
    ASSERT_FALSE(toFolder.ok());
    EXPECT_EQ(toFolder.error().code(), static_cast<std::int64_t>(ITunesLibraryExportError::unreadable));
}

TEST(ITunesLibraryExportReaderTests, ATrackKeyFilterLeavesTheOtherValuesUnread) {
    QByteArray bytes = QByteArray::fromStdString(exportXML({{7, "file:///iTunes%20Media/a.mp3", "Song", kTrackKeys}}));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<PropertyDictionary> tracks;
    ITunesLibraryExportReader::Handlers handlers;
    handlers.track = [&](const PropertyDictionary& track) {
        tracks.push_back(track);
        return true;
    };
    // The predicate comes from the class that later consumes the dictionary, so the filter and
    // make agree on which keys matter.
    handlers.keepTrackKey = &ITunesItemInfo::isTrackDictionaryKey;
    ASSERT_TRUE(ITunesLibraryExportReader::read(buffer, handlers).ok());
    ASSERT_EQ(tracks.size(), 1u);
    // Volume, Artwork and Tags are gone; the other four extra keys stay beside Track ID, Name and
    // Location. The list is compared in sorted key order.
    EXPECT_EQ(tracks[0].keys(), (QStringList{"Location", "Loved", "Name", "Play Date UTC", "Rating", "Total Time", "Track ID"}));
    const auto made = ITunesItemInfo::make(tracks[0]);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->first->name(), "Song");
    // Total Time is 215000 milliseconds, so 215 seconds. A missing duration would show up as 0 and
    // fail the comparison.
    EXPECT_DOUBLE_EQ(made->first->duration().value_or(0), 215);
}

// A playlist hands over its plain values and its items' track IDs, nothing else: its other arrays
// and dictionaries (smart criteria, a playlist's artwork lists), the items' other keys and the
// root's other members are skipped unread, however deep, and its items count against the cap.
TEST(ITunesLibraryExportReaderTests, APlaylistGivesItsValuesAndTrackIDsAndSkipsTheRestUnread) {
    // Forty nested arrays, placed once under a root key and once inside Smart Criteria. The read
    // must succeed with default limits in both places, since skipped values are not held to the
    // depth cap.
    std::string deep;
    for (int level = 0; level < 40; ++level) deep += "<array>";
    for (int level = 0; level < 40; ++level) deep += "</array>";
    const std::string xml =
        "<plist><dict><key>Deep</key>" + deep +
        "<key>Tracks</key><dict/><key>Playlists</key><array>"
        "<dict><key>Name</key><string>Mix</string><key>Smart Criteria</key><dict><key>x</key>" + deep + "</dict>"
        "<key>Playlist Items</key><array>"
        "<dict><key>Track ID</key><integer>3</integer><key>Extra</key><array><string>x</string></array></dict>"
        "<dict><key>Other</key><string>no id</string></dict>"
        "<dict><key>Track ID</key><integer>9</integer></dict>"
        "</array><key>Folder</key><true/></dict>"
        "<string>not a playlist</string>"
        "</array></dict></plist>";
    const auto read = readExport(xml);
    ASSERT_TRUE(read.result.ok()) << describe(read.result.error());
    ASSERT_EQ(read.playlists.size(), 1u);
    // The middle item has no Track ID and is dropped without an error, so the IDs on either side
    // of it stay in order.
    EXPECT_EQ(read.playlists[0].trackIDs, (std::vector<std::int64_t>{3, 9}));
    // Smart Criteria and Playlist Items are containers and do not appear among the properties.
    EXPECT_EQ(read.playlists[0].properties.keys(), (QStringList{"Folder", "Name"}));

    ITunesLibraryExportLimits fewItems;
    // Three items and two plain values stand against a cap of 2, so the playlist that was just
    // read in full now ends the read.
    fewItems.maxValuesPerPlaylist = 2;
    const auto capped = readExport(xml, fewItems);
    ASSERT_FALSE(capped.result.ok());
    EXPECT_EQ(capped.result.error().code(), static_cast<std::int64_t>(ITunesLibraryExportError::tooLarge));
}
