/*
 * Treats an exported library file as if it were the scripted music application, and checks the
 * three layers built on it. The scripting object answers questions about sources, playlists and
 * tracks from the file; the provider opens it for scans and refuses other actions; the agent runs
 * on the scripting object and turns down changes. Each test first writes its own export into a
 * temporary folder, because opening requires a readable file.
 */
#include "FileServices/Sources/AppAgents/ITunesLibraryExportScripting.h"

#include <gtest/gtest.h>

#include "FileServices/Sources/AppAgents/ITunesLibraryExportAgentProvider.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace musictest;

namespace {

// A track with a rating of its own and a video flag. The 215500 milliseconds are chosen so that
// the conversion to seconds has a fraction to lose: 215.5, not 215.
const std::string kRatedVideo =
    "<key>Total Time</key><integer>215500</integer><key>Bit Rate</key><integer>256</integer>"
    "<key>Rating</key><integer>60</integer><key>Has Video</key><true/><key>Play Count</key><integer>3</integer>";
// The counterpart: a rating marked as computed, and a podcast without a video flag.
const std::string kComputedRating = "<key>Rating</key><integer>40</integer><key>Rating Computed</key><true/><key>Podcast</key><true/>";

class ITunesLibraryExportScriptingTests : public ::testing::Test {
protected:
    // The export goes into a Library subfolder, which leaves the temporary folder itself without
    // one. The provider test relies on that for its case of a library lacking an export.
    std::filesystem::path writeExport(const std::string& xml) { return writeFile(folder_.path() / "Library" / "iTunes Library.xml", xml); }

    quorin::testing::TempDir folder_;
};

}  // namespace

TEST_F(ITunesLibraryExportScriptingTests, ExportKeysMapOntoTheScriptingPropertiesTheAgentReads) {
    // The library playlist lists ID 42, which no track has, and track 3, whose location is an http
    // address. The first must vanish from both counts, the second only from the count of file
    // tracks: four items give 3 tracks and 2 file tracks.
    const auto file = writeExport(exportXML({{1, "file://localhost/Music/iTunes%20Media/a.m4v", "Video", kRatedVideo},
                                             {2, "file://localhost/Music/iTunes%20Media/b.mp3", "Cast", kComputedRating},
                                             {3, "http://example.org/stream", "Stream"}},
                                            {{"Library", "L1", true, {1, 2, 3, 42}}, {"Mix", "U1", false, {2}}}));
    auto opened = ITunesLibraryExportScripting::open(file);
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    // A reference into what opened holds, so opened has to stay in scope while app is used.
    const auto& app = **opened;
    const auto source = app.sources().at(0);
    const auto library = app.libraryPlaylists(source);
    const auto user = app.userPlaylists(source);
    ASSERT_EQ(library.size(), 1u);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(library[0].persistentID, "L1");
    EXPECT_EQ(user[0].name, "Mix");
    EXPECT_EQ(app.trackCount(library[0]), 3) << "an item naming no track is none";
    EXPECT_EQ(app.fileTrackCount(library[0]), 2) << "a stream is no file track";

    const auto tracks = app.fileTracks(library[0]);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].id, 1);
    EXPECT_EQ(tracks[0].databaseID, 1);
    // The localhost host is dropped and %20 is decoded, leaving a plain local path.
    EXPECT_EQ(tracks[0].location->path(), "/Music/iTunes Media/a.m4v");
    EXPECT_DOUBLE_EQ(tracks[0].duration, 215.5) << "milliseconds become seconds";
    EXPECT_EQ(tracks[0].bitRate, 256);
    EXPECT_EQ(tracks[0].rating, 60);
    // A rating counts as the user's own unless the export marks it as computed, as it does for the
    // second track.
    EXPECT_EQ(tracks[0].ratingKind, kRatingKindUser);
    EXPECT_EQ(tracks[0].videoKind, kVideoKindMovie);
    EXPECT_EQ(tracks[0].playedCount, 3);
    EXPECT_FALSE(tracks[0].loved) << "not answered when the export has no Loved";
    EXPECT_EQ(tracks[1].ratingKind, kRatingKindComputed);
    EXPECT_EQ(tracks[1].podcast, true);
    EXPECT_EQ(tracks[1].videoKind, kVideoKindNone);
}

TEST_F(ITunesLibraryExportScriptingTests, RunningMeansTheExportCanBeReadAndObserversHearAChange) {
    const auto file = writeExport(exportXML({}));
    auto opened = ITunesLibraryExportScripting::open(file);
    ASSERT_TRUE(opened.ok());
    // Records the notifications in order, so a superfluous one would be noticed as well as a
    // missing one.
    std::vector<bool> heard;
    auto subscription = (*opened)->observeRunning([&](bool running) { heard.push_back(running); });
    EXPECT_TRUE((*opened)->isRunning());
    std::filesystem::remove(file);
    EXPECT_FALSE((*opened)->isRunning());
    // Exactly one entry: neither subscribing nor the first query, which found the file present,
    // called the observer. The list is compared right after the second query without waiting, so
    // the change must have been announced by then.
    EXPECT_EQ(heard, std::vector<bool>{false});
}

TEST_F(ITunesLibraryExportScriptingTests, TheProviderGivesScanAgentsOnlyAndRefusesEveryEdit) {
    const auto file = writeExport(exportXML({}));
    const FileUrl library(file.parent_path(), true);
    ITunesLibraryExportAgentProvider provider;
    // The export exists and is readable here, so the refusal is due to the action alone.
    for (const auto action : {AppAgentAction::clean, AppAgentAction::revert}) {
        // The callback is asked whether to go on; returning true keeps it from being the reason
        // for a failure.
        const auto agent = provider.applicationAgent(library, action, [] { return true; }).wait();
        ASSERT_FALSE(agent.ok());
        EXPECT_TRUE(agent.error().is(kFileServicesErrorDomain, static_cast<std::int64_t>(FileServicesError::unableToOpenITunesBridge)));
    }
    const auto agent = provider.applicationAgent(library, AppAgentAction::scan, [] { return true; }).wait();
    ASSERT_TRUE(agent.ok()) << describe(agent.error());
    // The agent names the same code that the provider returns below for a library without an
    // export, so a caller can compare the two.
    EXPECT_EQ((*agent)->unableToOpenBridgeErrorCode(), -31091);
    EXPECT_TRUE((*agent)->isAppRunning());

    EXPECT_FALSE(provider.applicationAgent(library, AppAgentAction::scan, [] { return false; }).wait().ok()) << "cancelled";
    const auto without = provider.applicationAgent(FileUrl(folder_.path(), true), AppAgentAction::scan, [] { return true; }).wait();
    ASSERT_FALSE(without.ok()) << "a library without an export cannot be read";
    EXPECT_EQ(without.error().code(), -31091);
}

TEST_F(ITunesLibraryExportScriptingTests, AnAgentOverTheExportFindsTracksButRefusesEveryLibraryChange) {
    const auto track = writeFile(folder_.path() / "Library" / "a.mp3", audioFileBytes("a"));
    const auto file = writeExport(exportXML({{1, fileURL(track), "A"}}, {{"Library", "L1", true, {1}}, {"Mix", "U1", false, {1}}}));
    // Taken before the export is opened and over the whole folder, so it covers the audio file and
    // the export, and would also reveal a file added by opening.
    const auto exportBefore = fs::testing::snapshot(file.parent_path());
    auto opened = ITunesLibraryExportScripting::open(file);
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    const auto& app = **opened;
    // The library playlist is expected first and the user playlist after it; the lookups below
    // depend on that order.
    const auto all = app.playlists(app.sources().at(0));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].persistentID, "L1");
    EXPECT_EQ(all[1].persistentID, "U1");
    ASSERT_TRUE(app.trackWithID(all[1], 1));
    EXPECT_EQ(app.trackWithID(all[1], 1)->name, "A");
    // An ID that is not in the playlist gives an empty answer, not an error.
    EXPECT_FALSE(app.trackWithID(all[1], 2));

    const auto agent = std::make_shared<QNITunesApplicationAgent>(*opened);
    const auto isRefusal = [](const std::optional<Error>& error) {
        return error && error->is(kFileServicesErrorDomain, static_cast<std::int64_t>(FileServicesError::unableToOpenITunesBridge));
    };
    // The callback holds a copy of the promise while the future is taken from the original, so
    // copies have to share one state. Waiting on the future keeps the test correct whichever
    // thread calls back.
    dispatch::Promise<std::pair<bool, std::optional<Error>>> deleted;
    // Track 1 does exist in the export, so the failure is a refusal to edit and not a failed
    // lookup.
    agent->deleteTrack(1, [deleted](bool done, std::optional<Error> error) { deleted.succeed({done, std::move(error)}); });
    const auto deletion = deleted.future().wait().value();
    EXPECT_FALSE(deletion.first);
    EXPECT_TRUE(isRefusal(deletion.second));

    ITunesItemInfo::Facts facts;
    // Both playlists exist in the export and the file is on disk, so nothing about the request
    // itself explains the refusal.
    facts.playlistIDs = {"U1", "L1"};
    PropertyDictionary properties;
    properties.insert("genre", QString("Jazz"));
    dispatch::Promise<std::pair<ConvertedITunesFileTrackPtr, std::optional<Error>>> putBack;
    agent->putBackTrack(FileUrl(track), std::make_shared<const ITunesItemInfo>(facts, properties),
                        [putBack](ConvertedITunesFileTrackPtr added, std::optional<Error> error) { putBack.succeed({added, std::move(error)}); });
    const auto putting = putBack.future().wait().value();
    EXPECT_FALSE(putting.first) << "nothing was added, so nothing is reported as added";
    EXPECT_TRUE(isRefusal(putting.second));

    EXPECT_EQ(fs::testing::snapshot(file.parent_path()), exportBefore) << "the library folder is untouched";
    EXPECT_EQ(app.fileTrackCount(all[0]), 1);
}
