/*
 * Runs the iTunes agent's fetch, delete and put-back against an in-memory music application. A
 * test fills `app_` with tracks and playlists, calls a fixture helper that starts one operation
 * and waits for its completion, then compares the result, the delegate's events or the edits
 * listed in `app_->changes`. Errors are injected by call name through `failOn`. Playlists are
 * known as PL0, PL1 and so on in the order they are added, so reordering the `addPlaylist` calls
 * changes what the expected lists mean.
 */
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"

#include <gtest/gtest.h>

#include "FileServices/tests/FastWalkTestSupport.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace musictest;

namespace {

// What one fetch delivers. Tracks and error are not alternatives: a walk that fails can still hand
// over the tracks gathered before the failure.
struct Fetched {
    QNITunesApplicationAgent::Tracks tracks;
    std::optional<Error> error;
    std::vector<std::string> events;
};

class QNITunesApplicationAgentTests : public ::testing::Test {
protected:
    // A track whose file is a real audio file of its own.
    std::int64_t addTrack(std::int64_t id) {
        // The id goes into both the file name and the audio bytes, so tracks get different files.
        // It is cut to eight bits for the bytes, where 1 and 257 would be the same.
        app_->tracks[id] = trackAt(id, writeFile(folder_.path() / ("track" + std::to_string(id) + ".mp3"), audioFileBytes("t", std::uint8_t(id))));
        return id;
    }

    // Runs one fetch on a new agent and blocks until its completion. The completion leaves
    // `events` empty; they are copied from the delegate after the wait. The defaults let the walk
    // run to its end with an empty file filter.
    Fetched fetch(std::function<bool()> canContinue = [] { return true; }, QNITunesApplicationAgent::FileFilter acceptsFile = {}) {
        auto agent = std::make_shared<QNITunesApplicationAgent>(app_, nullptr, &log_.logger());
        auto delegate = std::make_shared<RecordingDelegate>();
        dispatch::Promise<Fetched> done;
        agent->fetchITunesTracks(
            delegate, std::move(canContinue),
            [&, done](auto tracks, auto error) { done.succeed(Fetched{std::move(tracks), std::move(error), {}}); }, std::move(acceptsFile));
        auto fetched = done.future().wait().value();
        fetched.events = delegate->events();
        return fetched;
    }

    // Both fields are needed, because a track that is not found gives false without an error.
    struct Deleted {
        bool deleted = false;
        std::optional<Error> error;
    };
    Deleted deleteTrack(std::int64_t id) {
        auto agent = std::make_shared<QNITunesApplicationAgent>(app_, nullptr, &log_.logger());
        dispatch::Promise<Deleted> done;
        agent->deleteTrack(id, [done](bool deleted, std::optional<Error> error) { done.succeed(Deleted{deleted, std::move(error)}); });
        return done.future().wait().value();
    }

    // Track and error can both be set, when the track was added but the last action on it failed,
    // and both can be empty, when no saved playlist exists.
    struct PutBack {
        ConvertedITunesFileTrackPtr track;
        std::optional<Error> error;
    };
    PutBack putBack(const std::filesystem::path& file, ITunesItemInfoPtr info) {
        auto agent = std::make_shared<QNITunesApplicationAgent>(app_, nullptr, &log_.logger());
        dispatch::Promise<PutBack> done;
        agent->putBackTrack(FileUrl(file), std::move(info), [done](ConvertedITunesFileTrackPtr track, std::optional<Error> error) {
            done.succeed(PutBack{std::move(track), std::move(error)});
        });
        return done.future().wait().value();
    }

    quorin::testing::TempDir folder_;
    // The helpers build an agent from the current `app_` on each call, so a test can put a fresh
    // application here halfway through and the next call uses it.
    std::shared_ptr<InMemoryMusicScripting> app_ = std::make_shared<InMemoryMusicScripting>();
    walktest::CapturingLogger log_;
};

std::vector<std::string> playlistIDsOf(const ConvertedITunesFileTrack& track) { return track.itemInfo()->playlistIDs(); }

// The info saved when a track was deleted: its playlists and two properties to set again.
ITunesItemInfoPtr savedInfo(std::vector<std::string> playlistIDs) {
    ITunesItemInfo::Facts facts;
    facts.name = "Saved";
    facts.playlistIDs = std::move(playlistIDs);
    PropertyDictionary properties;
    // The name is among the facts and not in this dictionary, so a put-back records two "set"
    // changes, genre and playedCount.
    properties.insert("genre", QString("Jazz"));
    properties.insert("playedCount", 12);
    return std::make_shared<const ITunesItemInfo>(facts, properties);
}

}  // namespace

TEST_F(QNITunesApplicationAgentTests, ATrackInTwoLibraryAndThreeUserPlaylistsListsFivePlaylistsInWalkOrder) {
    addTrack(1);
    addTrack(2);
    app_->addPlaylist("Library", true, {1, 2});
    app_->addPlaylist("Library 2", true, {1});
    app_->addPlaylist("Mix", false, {1, 2});
    app_->addPlaylist("Road", false, {1});
    // Track 1 is in this playlist twice. Both entries count among the six user tracks (2 + 1 + 2 +
    // 1), but PL4 appears once in the track's list.
    app_->addPlaylist("Party", false, {1, 1});
    // No file is written for this track. That does not matter, since a track met only in a user
    // playlist is never converted.
    app_->tracks[3] = trackAt(3, folder_.path() / "only-in-user-playlists.mp3");
    app_->addPlaylist("Loose", false, {3});

    const auto fetched = fetch();
    ASSERT_FALSE(fetched.error);
    ASSERT_EQ(fetched.tracks.size(), 2u) << "a track only in user playlists is not returned";
    EXPECT_EQ(fetched.tracks[0]->uniqueIdentifier()->uniqueIdentifier(), 1);
    EXPECT_EQ(playlistIDsOf(*fetched.tracks[0]), (std::vector<std::string>{"PL0", "PL1", "PL2", "PL3", "PL4"}));
    EXPECT_EQ(playlistIDsOf(*fetched.tracks[1]), (std::vector<std::string>{"PL0", "PL2"}));
    // 2 × 3 library file tracks + 6 user ones; then one step per track met and per conversion.
    ASSERT_FALSE(fetched.events.empty());
    EXPECT_EQ(fetched.events.front(), "count 12");
    // One count event, 3 library entries, 6 user entries and 2 conversions make 12 events. The
    // announced 12 steps are one more than the 11 taken: the count doubles the three library
    // entries, but track 1 is in both library playlists and is converted once.
    EXPECT_EQ(fetched.events.size(), 1u + 3 + 6 + 2);
}

// The library may name any file: one the filter refuses (outside the scan location) gives no
// track, and nothing of it is stated, bookmarked or opened (it is no audio, which reading it would log).
TEST_F(QNITunesApplicationAgentTests, AFileTheFilterRefusesIsNeverLookedAt) {
    addTrack(1);
    const auto outside = writeFile(folder_.path() / "outside" / "not-audio.mp3", "plain text, not audio");
    app_->tracks[2] = trackAt(2, outside);
    app_->addPlaylist("Library", true, {1, 2});
    const auto inside = folder_.path() / "track1.mp3";
    const auto fetched = fetch([] { return true; }, [&](const FileUrl& file) { return file.path() == inside; });
    ASSERT_FALSE(fetched.error);
    ASSERT_EQ(fetched.tracks.size(), 1u);
    EXPECT_EQ(fetched.tracks[0]->url().path(), inside);
    // Both fetches write to the same log, so this check has to come before the unfiltered one.
    EXPECT_EQ(log_.text().find("not-audio.mp3"), std::string::npos) << log_.text();
    // Without the filter the same file is read, and fails as audio.
    const auto unfiltered = fetch();
    EXPECT_EQ(unfiltered.tracks.size(), 1u);
    EXPECT_NE(log_.text().find("not-audio.mp3"), std::string::npos) << "the fixture's file is read when asked for";
}

TEST_F(QNITunesApplicationAgentTests, TheMusicPlaylistThatIsTheLibraryIsSkipped) {
    addTrack(1);
    addTrack(2);
    app_->addPlaylist("Library", true, {1, 2});
    // PL1 has the exact name and the library's two tracks, and is skipped. PL2, in lower case, and
    // PL-other, with the same name but one track, both stay in the lists.
    app_->addPlaylist("Music", false, {1, 2});
    app_->addPlaylist("music", false, {1});
    auto& otherCount = app_->addPlaylist("Music", false, {2});
    otherCount.scripting.persistentID = "PL-other";
    const auto fetched = fetch();
    ASSERT_FALSE(fetched.error);
    EXPECT_NE(std::find(fetched.events.begin(), fetched.events.end(), "skip 2"), fetched.events.end());
    ASSERT_EQ(fetched.tracks.size(), 2u);
    EXPECT_EQ(playlistIDsOf(*fetched.tracks[0]), (std::vector<std::string>{"PL0", "PL2"}));
    EXPECT_EQ(playlistIDsOf(*fetched.tracks[1]), (std::vector<std::string>{"PL0", "PL-other"}));
}

TEST_F(QNITunesApplicationAgentTests, AMusicPlaylistBesideSeveralLibraryPlaylistsEndsTheWalkWithTheAgentsError) {
    addTrack(1);
    app_->addPlaylist("Library", true, {1});
    app_->addPlaylist("Library 2", true, {1});
    app_->addPlaylist("Music", false, {1});
    const auto fetched = fetch();
    ASSERT_TRUE(fetched.error);
    EXPECT_TRUE(fetched.error->is("com.tervex.quorin.appagents", -31099));
    // The 2 matches the two library playlists. With a single one, as in the test above, the walk
    // goes on and the "Music" playlist is merely skipped.
    EXPECT_NE(fetched.error->infoString("NSException").find("count: 2"), std::string::npos);
    EXPECT_EQ(fetched.tracks.size(), 1u) << "the tracks gathered before the failure are converted";
}

TEST_F(QNITunesApplicationAgentTests, FileNotFoundIsIgnoredAndAnyOtherFailureIsReported) {
    addTrack(1);
    app_->addPlaylist("Library", true, {1});
    // Only the listing of user playlists fails. Track 1 was already met in the library playlist,
    // so it is still delivered.
    app_->failOn["userPlaylists"] = Error(kOSStatusErrorDomain, kFileNotFoundStatus);
    auto fetched = fetch();
    EXPECT_FALSE(fetched.error);
    EXPECT_EQ(fetched.tracks.size(), 1u);

    // Takes the place of the earlier error under the same call name, so only the status differs
    // between the two fetches.
    app_->failOn["userPlaylists"] = Error(kOSStatusErrorDomain, -1712);
    fetched = fetch();
    ASSERT_TRUE(fetched.error);
    EXPECT_EQ(fetched.error->code(), -1712);
}

TEST_F(QNITunesApplicationAgentTests, AStopMidWalkConvertsExactlyOneMoreTrack) {
    for (std::int64_t id = 1; id <= 4; ++id) addTrack(id);
    app_->addPlaylist("Library", true, {1, 2, 3, 4});
    int checks = 0;
    // Yes for the sources, the playlist and two tracks; then no.
    const auto fetched = fetch([&] { return ++checks <= 4; });
    EXPECT_FALSE(fetched.error) << "a stop is no error";
    // Checks 1 to 4 pass the sources, the playlist, track 1 and track 2, and the fifth says no.
    // Two tracks are gathered by then, but the conversion ends after the first, so one comes back
    // rather than two or none.
    ASSERT_EQ(fetched.tracks.size(), 1u);
    EXPECT_EQ(fetched.tracks[0]->uniqueIdentifier()->uniqueIdentifier(), 1);
}

TEST_F(QNITunesApplicationAgentTests, ItemInfosFollowTheTrackKinds) {
    const auto folder = folder_.path();
    auto make = [&](std::int64_t id, const std::string& extension) {
        app_->tracks[id] = trackAt(id, writeFile(folder / ("kind" + std::to_string(id) + extension), audioFileBytes("k", std::uint8_t(id))));
        // The pointer leads into `app_->tracks`, so changes made through it reach the track the
        // agent reads. `rated` is finished with before the next `make` adds an entry.
        return &app_->tracks[id];
    };
    make(1, ".mp3")->podcast = true;
    make(2, ".m4v")->videoKind = kVideoKindMovie;
    make(3, ".mp3");
    auto* rated = make(4, ".mp3");
    rated->rating = 80;
    rated->ratingKind = kRatingKindUser;
    rated->bitRate = 256;
    rated->duration = 61.5;
    make(5, ".mp3")->rating = 60;  // rated automatically
    app_->addPlaylist("Library", true, {1, 2, 4, 5});
    // Track 3 carries no kind of its own. It becomes a book through the special kind of the
    // playlist that holds it.
    app_->addPlaylist("Books", true, {3}, kSpecialKindAudiobooks);

    const auto fetched = fetch();
    ASSERT_FALSE(fetched.error);
    // Keyed by track id, because the walk meets track 3 last, in the second library playlist, and
    // positions would not match the ids.
    std::map<std::int64_t, ITunesItemInfoPtr> infos;
    for (const auto& track : fetched.tracks) infos[track->itemInfo()->trackID()] = track->itemInfo();
    ASSERT_EQ(infos.size(), 5u);
    EXPECT_EQ(infos[1]->type(), ITunesItemType::podcast);
    EXPECT_EQ(infos[2]->type(), ITunesItemType::movie);
    EXPECT_EQ(infos[3]->type(), ITunesItemType::book);
    EXPECT_EQ(infos[4]->type(), ITunesItemType::track);
    // A rating of 80 out of 100 becomes 0.8, and a bit rate of 256 becomes 256000. A missing
    // rating would compare as -1 and fail the check.
    EXPECT_FLOAT_EQ(infos[4]->rating().value_or(-1), 0.8f);
    EXPECT_EQ(infos[4]->bitrate(), 256000u);
    EXPECT_DOUBLE_EQ(infos[4]->duration().value_or(0), 61.5);
    EXPECT_EQ(infos[4]->loved(), false);
    EXPECT_FALSE(infos[5]->rating()) << "an automatic rating is no rating";
}

TEST_F(QNITunesApplicationAgentTests, ATrackWhoseFileIsMissingOrNoAudioIsDroppedWithALogLine) {
    addTrack(1);
    app_->tracks[2] = trackAt(2, writeFile(folder_.path() / "not-audio.mp3", "plain text, not audio"));
    app_->tracks[3] = trackAt(3, folder_.path() / "gone.mp3");
    app_->tracks[4] = trackAt(4, folder_.path() / "no-location.mp3");
    // The path given above is dropped again, so the track has no location at all, unlike track 3,
    // whose location names a file that was never written.
    app_->tracks[4].location.reset();
    app_->addPlaylist("Library", true, {1, 2, 3, 4});
    const auto fetched = fetch();
    ASSERT_FALSE(fetched.error);
    const auto log = log_.text();
    ASSERT_EQ(fetched.tracks.size(), 1u) << log;
    EXPECT_NE(log.find("Audio info fetching"), std::string::npos) << log;
    EXPECT_EQ(log.find("gone.mp3"), std::string::npos) << "a file that has no bookmarked form is dropped silently";
    EXPECT_NE(log.find("QNITunesApplicationAgent"), std::string::npos) << log;
    // The track without a location once in the walk, and the three dropped conversions.
    EXPECT_EQ(std::count(fetched.events.begin(), fetched.events.end(), "track none"), 4);
}

TEST_F(QNITunesApplicationAgentTests, DeleteRemovesTheFirstLibraryTrackOfTheIDOrAnswersWhyNot) {
    const Error failure(kOSStatusErrorDomain, -1712);
    struct Case {
        const char* name;
        std::int64_t id;
        bool withLibraryPlaylists;
        std::string failingCall;
        bool deleted;
        std::optional<std::int64_t> errorCode;
        std::vector<std::string> changes;
    };
    // With `withLibraryPlaylists` false the same two playlists are added as user playlists, so
    // track 1 exists but no library playlist holds it. Id 9 exists nowhere. Neither case counts as
    // an error.
    const Case cases[] = {
        {"a track of the second library playlist", 2, true, "", true, std::nullopt, {"delete 2"}},
        {"no library playlist holds a track of the id", 9, true, "", false, std::nullopt, {}},
        {"no source has a library playlist", 1, false, "", false, std::nullopt, {}},
        {"the search fails", 2, true, "trackWithID", false, -1712, {}},
        {"the deletion fails", 2, true, "delete", false, -1712, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh application for each case, as recorded changes and injected failures would
        // otherwise carry over into the next.
        app_ = std::make_shared<InMemoryMusicScripting>();
        addTrack(1);
        addTrack(2);
        app_->addPlaylist("Library", c.withLibraryPlaylists, {1});
        app_->addPlaylist("Library 2", c.withLibraryPlaylists, {2});
        app_->addPlaylist("Mix", false, {1, 2});
        if (!c.failingCall.empty()) app_->failOn[c.failingCall] = failure;

        const auto result = deleteTrack(c.id);
        EXPECT_EQ(result.deleted, c.deleted);
        // An ASSERT, because the lines below read the error's code whenever one is expected.
        ASSERT_EQ(result.error.has_value(), c.errorCode.has_value());
        if (c.errorCode) {
            EXPECT_EQ(result.error->code(), *c.errorCode);
        }
        // A deletion that fails leaves no entry, so the last two cases expect an empty list.
        EXPECT_EQ(app_->changes, c.changes);
    }
}

TEST_F(QNITunesApplicationAgentTests, PutBackAddsToTheFirstSavedPlaylistThatExistsAndDuplicatesIntoTheOthers) {
    const auto file = writeFile(folder_.path() / "back.mp3", audioFileBytes("back"));
    app_->addPlaylist("Library", true, {});         // PL0
    app_->addPlaylist("Mix", false, {});            // PL1
    app_->addPlaylist("Road", false, {});           // PL2

    // "gone" matches nothing and is passed over, PL2 is the first that exists and takes the file,
    // and its second mention is dropped. PL0 and PL1 then follow in the saved order, not in the
    // application's.
    const auto saved = savedInfo({"gone", "PL2", "PL0", "PL2", "PL1"});
    const auto result = putBack(file, saved);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.track);
    // The order is part of the check: the properties are set on the new track before it is
    // duplicated into the other playlists.
    EXPECT_EQ(app_->changes, (std::vector<std::string>{"add back.mp3 to PL2", "set 1 genre", "set 1 playedCount", "duplicate 1 to PL0",
                                                       "duplicate 1 to PL1"}));
    EXPECT_EQ(result.track->uniqueIdentifier()->uniqueIdentifier(), 1) << "the new track's id";
    EXPECT_EQ(result.track->url().path(), file);
    EXPECT_EQ(playlistIDsOf(*result.track), (std::vector<std::string>{"PL2", "PL0", "PL1"}));
    EXPECT_EQ(result.track->itemInfo()->propertiesForReimport(), saved->propertiesForReimport())
        << "the info is read from the track once its properties are set again";
    EXPECT_EQ(result.track->itemInfo()->type(), ITunesItemType::track);
}

TEST_F(QNITunesApplicationAgentTests, PutBackWithoutAnyOfTheSavedPlaylistsAddsNothing) {
    const auto file = writeFile(folder_.path() / "back.mp3", audioFileBytes("back"));
    app_->addPlaylist("Library", true, {});
    const auto result = putBack(file, savedInfo({"gone", "also gone"}));
    EXPECT_FALSE(result.track);
    // Finding no playlist is not reported as an error. The existing "Library" is not used as a
    // fallback either, since the saved info does not name it.
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(app_->changes.empty());
    EXPECT_TRUE(app_->tracks.empty());
}

TEST_F(QNITunesApplicationAgentTests, PutBackGoesOnAfterAFailedPlaylistAndHandsBackTheLastActionsError) {
    const auto file = writeFile(folder_.path() / "back.mp3", audioFileBytes("back"));
    app_->addPlaylist("Library", true, {});
    app_->addPlaylist("Mix", false, {});
    app_->addPlaylist("Road", false, {});
    const Error failure(kOSStatusErrorDomain, -1712);

    // Every duplicate fails: the track stays in the one playlist it went into, and says so.
    app_->failOn["duplicate"] = failure;
    // The file is added to PL0, then the duplicates to PL1 and PL2 fail. The last action is one of
    // those failures, so its error comes back beside the track.
    auto result = putBack(file, savedInfo({"PL0", "PL1", "PL2"}));
    ASSERT_TRUE(result.track);
    EXPECT_EQ(playlistIDsOf(*result.track), (std::vector<std::string>{"PL0"}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), -1712);

    // A failing property still leaves the added track, which is never added twice.
    app_ = std::make_shared<InMemoryMusicScripting>();
    // A fresh application starts the numbering again: "Library" is PL0 and "Mix" is PL1.
    app_->addPlaylist("Library", true, {});
    app_->addPlaylist("Mix", false, {});
    app_->failOn["setValue"] = failure;
    result = putBack(file, savedInfo({"PL1", "PL0"}));
    ASSERT_TRUE(result.track);
    // Both property changes fail and leave no entry. The duplicate after them succeeds, and as the
    // last action it decides the outcome.
    EXPECT_EQ(app_->changes, (std::vector<std::string>{"add back.mp3 to PL1", "duplicate 1 to PL0"}));
    EXPECT_FALSE(result.error) << "the last action succeeded";

    // A playlist listing that fails part way keeps what it found.
    app_ = std::make_shared<InMemoryMusicScripting>();
    app_->addPlaylist("Library", true, {});
    app_->addPlaylist("Mix", false, {});
    app_->failOn["playlists"] = failure;
    result = putBack(file, savedInfo({"PL1", "PL0"}));
    ASSERT_TRUE(result.track);
    EXPECT_EQ(app_->changes, (std::vector<std::string>{"add back.mp3 to PL0", "set 1 genre", "set 1 playedCount"}))
        << "only library playlists were listed";
    // PL1 is saved first but could not be found, so the file went to PL0. The listing's error is
    // not handed back, because the property changes that came later succeeded.
    EXPECT_FALSE(result.error);
}
