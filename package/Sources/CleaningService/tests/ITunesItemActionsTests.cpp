// Deleting a library track through the Music agent while cleaning, and putting it back, over the
// agent's in-memory scripting double.

#include <gtest/gtest.h>

#include <future>

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"

using namespace cleaningtest;
using musictest::InMemoryMusicScripting;

namespace {

// Runs the deletion and the put back of a library track against an in-memory Music library, and
// checks the results, the error codes and the changes the library recorded. A test fills `app`,
// builds an item with trackItem() and takes a context from contextFor(), which also makes the
// performers, so contextFor() has to come before any use of `performers`. The agent works on its
// own queue, so a test whose clean gives up early has to drain that queue before it reads `app` or
// sets it up anew.
class ITunesItemActionsTests : public ::testing::Test {
protected:
    void SetUp() override { registerCleaningServiceArchiveClasses(); }

    // The playlist IDs are what a put back goes by; their order matters, since the first one
    // receives the file.
    static ITunesItemInfoPtr savedInfo(std::vector<std::string> playlistIDs = {"PL0"}) {
        ITunesItemInfo::Facts facts;
        facts.name = "Song";
        facts.playlistIDs = std::move(playlistIDs);
        return std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary());
    }

    // The node of "song.mp3" in the test folder as a library scan records it.
    CleaningItemPtr trackItem(std::optional<std::int64_t> id = 7, ITunesItemInfoPtr info = savedInfo()) const {
        const auto location = resultsstoretest::location(folder.path().native());
        FileSpec spec;
        spec.relative = {"song.mp3"};
        // Without an id the node gets a null identifier, and a null `info` is passed on as it is;
        // the failure cases use both.
        QNBaseNodePtr node = std::make_shared<QNITunesLibraryItemNode>(
            id ? std::make_shared<const QNITunesLibraryItemIdentifier>(*id) : nullptr, std::move(info),
            libraryNode(location, "Music", nullptr), fileParts(location, spec));
        return itemOf(node);
    }
    static CleaningItemPtr itemOf(const QNBaseNodePtr& node) {
        return std::make_shared<CleaningItem>(node, EquivalenceKind::exactHash, objectstore::ObjectID(), objectstore::ObjectID(),
                                              std::nullopt, *node->url(), std::vector<KeptCopy>{});
    }

    // Replaces the performers and the context on each call, so a reference from an earlier call
    // dangles afterwards. `waits` is not cleared and keeps adding up over the calls of one test.
    CleaningContext& contextFor(bool fake = false, bool withAgent = true) {
        FileActionEnvironment environment;
        environment.wait = [this](double seconds) { waits.push_back(seconds); };
        // A short slice keeps the tests quick: between slices the clean asks again whether it may
        // continue, which the stop test counts.
        environment.agentWaitSlice = std::chrono::milliseconds(5);
        performers = std::make_unique<FileActionPerformers>(std::move(environment));
        context = std::make_unique<CleaningContext>([](const SessionReport&) {}, session(std::make_shared<DefaultCleaningPolicy>(), fake),
                                                    [this] { return canContinue(); }, performers->performers());
        if (withAgent) context->setITunesAgent(agent);
        return *context;
    }

    // Returns once everything sent to the agent so far, with its callbacks, has run.
    void drainAgentQueue() const {
        dispatch::Promise<bool> drained;
        // The marker is queued last, so its turn comes after the work sent before it. Calling this
        // from the agent's own queue would block the marker it waits for.
        agent->internalQueue()->execute([drained] { drained.succeed(true); });
        (void)drained.future().wait();
    }

    quorin::testing::TempDir folder;
    std::shared_ptr<InMemoryMusicScripting> app = std::make_shared<InMemoryMusicScripting>();
    std::shared_ptr<QNITunesApplicationAgent> agent = std::make_shared<QNITunesApplicationAgent>(app);
    std::function<bool()> canContinue = [] { return true; };
    std::vector<double> waits;
    // Declared before `context`, so it is destroyed after it: the context is built from what these
    // performers hand out.
    std::unique_ptr<FileActionPerformers> performers;
    std::unique_ptr<CleaningContext> context;
};

}  // namespace

TEST_F(ITunesItemActionsTests, DeletingATrackRecordsTheInfoThatPutsItBack) {
    app->tracks[7] = musictest::trackAt(7, folder.path() / "song.mp3");
    app->addPlaylist("Library", true, {7});
    auto item = trackItem();
    auto& real = contextFor();
    const auto deleted = performers->performDeleteITunesItem(*item, real);
    ASSERT_TRUE(deleted.ok()) << describe(deleted.error());
    const auto* action = dynamic_cast<const CleaningDeletedITunesItemAction*>(deleted->get());
    ASSERT_TRUE(action);
    // Compares pointers: the action holds the very info object of the node, not an equal copy.
    EXPECT_EQ(action->iTunesItemInfo(), std::dynamic_pointer_cast<const QNITunesLibraryItemNode>(item->node())->iTunesItemInfo());
    EXPECT_EQ(app->changes, std::vector<std::string>{"delete 7"});
    // A real deletion does not use the environment's wait, so the list is still empty for the fake
    // run below.
    EXPECT_TRUE(waits.empty());

    // A fake removal only waits.
    app->changes.clear();
    // The track is set again so that a fake removal that did reach the library would have
    // something to delete and would show in `changes`.
    app->tracks[7] = musictest::trackAt(7, folder.path() / "song.mp3");
    auto& fake = contextFor(true);
    const auto faked = performers->performDeleteITunesItem(*item, fake);
    ASSERT_TRUE(faked.ok());
    EXPECT_TRUE(dynamic_cast<const CleaningDeletedITunesItemAction*>(faked->get()));
    // Exactly one wait, of the session's timeout, was added by the fake run.
    EXPECT_EQ(waits, std::vector<double>{fake.session()->fakeRemoveTimeout()});
    EXPECT_TRUE(app->changes.empty());
}

TEST_F(ITunesItemActionsTests, ADeletionThatCannotBeDoneFailsWithItsCodeAndLeavesTheLibrary) {
    const auto location = resultsstoretest::location(folder.path().native());
    struct Case {
        const char* name;
        CleaningItemPtr item;
        bool withAgent;
        std::string failingCall;
        std::int64_t code;
        std::optional<std::int64_t> agentCode = std::nullopt;  // the agent's error beneath
    };
    // The cases go from what the clean can tell by itself, such as a missing agent or identifier,
    // to what only the library can answer. Only track 7 exists, so asking for 8 finds none.
    const Case cases[] = {
        {"no agent", trackItem(), false, "", CleaningError::undefined},
        {"not a library track", itemOf(fileNode(location)), true, "", CleaningError::sourceURLIsInvalid},
        {"a track without the library's identifier", trackItem(std::nullopt), true, "", CleaningError::sourceURLIsInvalid},
        {"a track without its facts", trackItem(7, nullptr), true, "", CleaningError::sourceURLIsInvalid},
        {"the library has no track of the identifier", trackItem(8), true, "", CleaningError::undefined},
        {"the agent fails to delete", trackItem(), true, "delete", CleaningError::undefined, -1712},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one library, so each starts by undoing what the one before it set, above
        // all the failing call.
        app->tracks.clear();
        app->sourcePlaylists = {{}};
        app->failOn.clear();
        app->tracks[7] = musictest::trackAt(7, folder.path() / "song.mp3");
        app->addPlaylist("Library", true, {7});
        if (!c.failingCall.empty()) app->failOn[c.failingCall] = Error(kOSStatusErrorDomain, -1712);

        auto& cleaning = contextFor(false, c.withAgent);
        const auto result = performers->performDeleteITunesItem(*c.item, cleaning);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().is(CleaningError::kDomain, c.code)) << describe(result.error());
        // Compares optionals, so an underlying error where none is expected fails the test just as
        // a missing -1712 does.
        EXPECT_EQ(result.error().underlying() ? std::optional(result.error().underlying()->code()) : std::nullopt, c.agentCode);
        EXPECT_TRUE(app->changes.empty());
        EXPECT_EQ(app->tracks.count(7), 1u);
    }
}

TEST_F(ITunesItemActionsTests, AStopWhileTheAgentWorksFailsTheItemUnlessTheAgentHadAnswered) {
    // Lives outside the cases because their lambdas count in it by reference; it is set back to 0
    // before each run.
    int asked = 0;
    struct Case {
        const char* name;
        bool holdAgent;  // the agent's deletion waits for the test: the clean cannot see its answer
        std::function<bool()> canContinue;
        bool deleted;
        std::optional<int> asks;
    };
    // In the first case question 1 gives true and the clean waits a slice, then question 2 gives
    // false: 2 asks. In the second, 1 == 0 is false at once: 1 ask. The third lets the deletion
    // finish inside the question before it answers false, so the result is there despite the stop;
    // its asks are not checked, as the agent may answer before any question.
    const Case cases[] = {
        {"stopped during the wait", true, [&] { return ++asked == 1; }, false, 2},
        {"stopped before the first wait", true, [&] { return ++asked == 0; }, false, 1},
        {"stopped once the agent had answered", false,
         [&] {
             ++asked;
             drainAgentQueue();
             return false;
         },
         true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->changes.clear();
        app->sourcePlaylists = {{}};
        app->tracks[7] = musictest::trackAt(7, folder.path() / "song.mp3");
        app->addPlaylist("Library", true, {7});
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Holds only the "delete" call, and only when the case asks for it. Holding it in the
        // third case would deadlock, since that question drains the queue before `release` is set.
        app->onCall = [released, hold = c.holdAgent](const std::string& call) {
            if (hold && call == "delete") released.wait();
        };
        asked = 0;
        canContinue = c.canContinue;
        auto item = trackItem();
        auto& cleaning = contextFor();
        const auto result = performers->performDeleteITunesItem(*item, cleaning);
        // Releasing has to come before draining, or the drain would wait forever behind the held
        // deletion. Draining then lets the late deletion finish before `changes` is read and the
        // next case resets the library.
        release.set_value();
        drainAgentQueue();

        EXPECT_EQ(result.ok(), c.deleted);
        if (!result.ok()) {
            EXPECT_TRUE(result.error().is(CleaningError::kDomain, CleaningError::undefined)) << describe(result.error());
        }
        if (c.asks) {
            EXPECT_EQ(asked, *c.asks);
        }
        // Holds for the failed items too: a stop gives up the wait, not the deletion, so an item
        // can fail while its track still goes.
        EXPECT_EQ(app->changes, std::vector<std::string>{"delete 7"}) << "the agent finishes what it was sent";
    }
}

TEST_F(ITunesItemActionsTests, PuttingBackReAddsTheTrackAndTheItemTakesItsNewNode) {
    const auto file = musictest::writeFile(folder.path() / "song.mp3", musictest::audioFileBytes("song"));
    // The library starts without tracks, so the identifier the put back gets is new and differs
    // from the item's old 7.
    app->addPlaylist("Library", true, {});
    app->addPlaylist("Mix", false, {});
    auto item = trackItem(7, savedInfo({"PL1", "PL0"}));
    const CleaningDeletedITunesItemAction action(savedInfo({"PL1", "PL0"}));

    auto& putBack = contextFor();
    const auto result = performers->revert(action, *item, putBack);
    ASSERT_TRUE(result.ok()) << describe(result.error());
    // The file is added once, to the first saved playlist, and the track made by that is
    // duplicated into the next one. The order is that of the saved IDs, PL1 before PL0, not that
    // in which the playlists were added.
    EXPECT_EQ(app->changes, (std::vector<std::string>{"add song.mp3 to PL1", "duplicate 1 to PL0"}));
    const auto updated = std::dynamic_pointer_cast<const QNITunesLibraryItemNode>(item->updatedNode());
    ASSERT_TRUE(updated);
    ASSERT_TRUE(updated->mediaItemIdentifier());
    EXPECT_EQ(updated->mediaItemIdentifier()->uniqueIdentifier(), 1) << "the re-added track's identifier";
    EXPECT_EQ(updated->iTunesItemInfo()->playlistIDs(), (std::vector<std::string>{"PL1", "PL0"}));
    EXPECT_EQ(updated->url()->path(), file);
    // The new node hangs under the same library node object as the old one.
    EXPECT_EQ(updated->mediaLibraryNode(), std::dynamic_pointer_cast<const QNITunesLibraryItemNode>(item->node())->mediaLibraryNode());
}

TEST_F(ITunesItemActionsTests, APutBackThatGivesNoTrackFailsAndKeepsTheNode) {
    // The file is really there, so a missing file cannot be what makes the cases below fail.
    musictest::writeFile(folder.path() / "song.mp3", musictest::audioFileBytes("song"));
    struct Case {
        const char* name;
        bool withAgent;
        std::vector<std::string> savedPlaylists;
        std::string failingCall;
        std::int64_t code;
    };
    const Case cases[] = {
        {"no agent", false, {"PL0"}, "", CleaningError::unableToGetITunesAgent},
        {"none of the saved playlists exists", true, {"gone"}, "", CleaningError::undefined},
        {"the agent cannot add the file", true, {"PL0"}, "add", CleaningError::undefined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->sourcePlaylists = {{}};
        app->failOn.clear();
        app->addPlaylist("Library", true, {});
        if (!c.failingCall.empty()) app->failOn[c.failingCall] = Error(kOSStatusErrorDomain, -1712);
        // A new item for each case, so an updated node could only come from this put back.
        auto item = trackItem(7, savedInfo(c.savedPlaylists));
        const CleaningDeletedITunesItemAction action(savedInfo(c.savedPlaylists));
        auto& putBack = contextFor(false, c.withAgent);
        const auto result = performers->revert(action, *item, putBack);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().is(CleaningError::kDomain, c.code)) << describe(result.error());
        EXPECT_FALSE(item->updatedNode());
        // Nothing was put into the library beforehand, so a track here would be left over from a
        // failed put back.
        EXPECT_TRUE(app->tracks.empty());
    }
}
