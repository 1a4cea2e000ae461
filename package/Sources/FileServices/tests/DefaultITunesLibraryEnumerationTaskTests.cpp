/*
 * Checks how a media library folder is turned into item nodes. The current library with a readable
 * export is asked of an application agent, here a scripted double; another library, or one without
 * such an export, is read from its files. The fixture builds the library folder in a temporary
 * tree, runs a task on it and collects its reports and result. The tests then compare nodes,
 * reports and the number of agents asked for and given back.
 */
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultITunesLibraryEnumerationTask.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/tests/FastWalkTestSupport.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace musictest;
using walktest::TempTree;
using Report = ITunesLibraryEnumerationReport;

namespace {

// Hands out agents over one scripting double, or refuses them; counts both directions.
class ScriptedAgentProvider final : public ITunesApplicationAgentProvider {
public:
    std::shared_ptr<InMemoryMusicScripting> app = std::make_shared<InMemoryMusicScripting>();
    std::optional<Error> refusal;
    std::atomic<int> asked{0};
    std::atomic<int> finished{0};

    // Counts the request before it may refuse it, so a refusal shows as asked but not finished.
    // The agents it hands out share one scripting double, which the test fills before the run.
    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction action, std::function<bool()>) override {
        ++asked;
        EXPECT_EQ(action, AppAgentAction::scan);
        if (refusal) return dispatch::makeFailedFuture<AgentPtr>(*refusal);
        return dispatch::makeSucceededFuture(std::make_shared<QNITunesApplicationAgent>(app));
    }
    void didFinishUsingApplicationAgent(const AgentPtr&) override { ++finished; }
};

struct Outcome {
    std::vector<Report> reports;
    Result<ITunesLibraryEnumerationResult> result;
};

class DefaultITunesLibraryEnumerationTaskTests : public ::testing::Test {
protected:
    // The library folder "Lib" of the tree as the walk would hand it over.
    MatchingDirectoryNodePtr libraryNode(bool isDefault) {
        const auto path = tree_.folder("Lib");
        auto attributes = readNodeAttributes(path, fs::ProcessCredentials::current());
        EXPECT_TRUE(attributes.ok());
        auto node = std::dynamic_pointer_cast<MatchingDirectoryNode>(
            fixture_.factory->buildNode(nullptr, fixture_.factory->location(FileUrl(path, true), fixture_.scanLocation), *attributes));
        // The first argument decides whether the task takes this for the current library, and so
        // whether it may ask for an agent at all.
        node->setMediaLibraryInfo(std::make_shared<ITunesLibraryInfo>(isDefault, std::nullopt, true));
        return node;
    }

    Outcome run(const MatchingDirectoryNodePtr& library, bool cancelFirst = false) {
        auto task = DefaultITunesLibraryEnumerationTask::create(ITunesLibraryEnumerationRequest(library), provider_,
                                                                dispatch::SerialQueue::create("service"), {&log_.logger(), {}});
        auto collect = dispatch::SerialQueue::create("reports");
        Outcome outcome{{}, Error()};
        // Registered before the start so that the first reports are not missed; the serial queue
        // keeps the appends to the vector from overlapping.
        task->resultContainer().onUpdate(collect, [&outcome](const Report& report) { outcome.reports.push_back(report); });
        // Cancelling comes before start(), so the task has to notice it before it reads anything.
        if (cancelFirst) task->cancel(CancellationMode::stopAllActivities);
        task->start();
        outcome.result = task->resultContainer().completion().wait();
        // The result can arrive while reports are still queued. The empty block runs behind them,
        // so the handler has finished with the local outcome before it is returned.
        EXPECT_TRUE(collect->sync([] {}).ok());
        return outcome;
    }

    std::filesystem::path song(const std::string& relative, std::uint8_t seed = 1) {
        return writeFile(tree_ / relative, audioFileBytes(relative, seed));
    }

    // The tree comes first because the fixture is built from it, and members are initialised in
    // the order of declaration.
    TempTree tree_;
    walktest::WalkFixture fixture_{tree_};
    walktest::CapturingLogger log_;
    std::shared_ptr<ScriptedAgentProvider> provider_ = std::make_shared<ScriptedAgentProvider>();
};

// A skip report stands for as many steps as its count: two processed tracks and one skip of 3 make
// 5.
std::int64_t steps(const std::vector<Report>& reports) {
    std::int64_t total = 0;
    for (const auto& report : reports) {
        if (std::holds_alternative<Report::DidProcessTrack>(report.value)) ++total;
        if (const auto* skipped = std::get_if<Report::DidSkipProcessingTracks>(&report.value)) total += skipped->count;
    }
    return total;
}

// The names of the files of a folder opened while this lives (IN_OPEN, which a stat or an O_PATH
// look-up does not raise): read once the work is done, as the kernel queues each event before the
// open returns.
class OpenedFiles {
public:
    // Non-blocking, so that names() stops at an empty event queue instead of waiting for another
    // file to be opened.
    explicit OpenedFiles(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << "inotify";
        if (fd_ >= 0) EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder;
    }
    ~OpenedFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    std::set<std::string> names() {
        // Aligned for the event structure, because the bytes read are accessed in place as such
        // events.
        alignas(inotify_event) char buffer[4096];
        // Reads until nothing is left; on an empty queue read() returns -1, which ends the loop.
        // Without a valid descriptor it does not read at all.
        for (ssize_t length; fd_ >= 0 && (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // An event about the watched folder itself carries no name and is passed over.
                if (event->len > 0) names_.insert(event->name);
                // Records vary in size: the name field follows the fixed part, and its length
                // already includes the padding.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names_;
    }

private:
    int fd_;
    std::set<std::string> names_;
};

// Keeps the order of the nodes, so tests comparing with a vector also fix that order.
std::vector<std::string> names(const std::vector<std::shared_ptr<MatchingITunesItemNode>>& nodes, const TempTree& tree) {
    std::vector<std::string> found;
    for (const auto& node : nodes) found.push_back(tree.relative(node->url()->path()));
    return found;
}

}  // namespace

TEST_F(DefaultITunesLibraryEnumerationTaskTests, TheCurrentLibraryIsAskedOfItsAgentAndReportsEveryStep) {
    // Even an export without tracks is needed here: without a readable one the current library
    // would be read from its files and no agent asked.
    writeFile(tree_ / "Lib/iTunes Library.xml", exportXML({}));
    quorin::testing::TempDir outside;
    auto& app = *provider_->app;
    app.tracks[1] = trackAt(1, song("Lib/Media/song.mp3", 1));
    app.tracks[2] = trackAt(2, song("Lib/Media/clip.m4v", 2));
    app.tracks[2].videoKind = kVideoKindMovie;
    app.tracks[3] = trackAt(3, song("Lib/Media/book.m4b", 3));
    app.tracks[4] = trackAt(4, writeFile(outside.path() / "elsewhere.mp3", audioFileBytes("x", 4)));
    app.addPlaylist("Library", true, {1, 2, 4});
    app.addPlaylist("Audiobooks", true, {3}, kSpecialKindAudiobooks);
    app.addPlaylist("Mix", false, {1, 2});

    const auto outcome = run(libraryNode(true));
    ASSERT_TRUE(outcome.result.ok()) << describe(outcome.result.error());
    ASSERT_GE(outcome.reports.size(), 2u);
    const auto* counted = std::get_if<Report::DidDetectNumberOfTracks>(&outcome.reports.front().value);
    ASSERT_NE(counted, nullptr);
    // With four tracks the announced count is 2 * 4 + 2 = 10, and the steps reported must reach
    // it. Track 4 is part of that count although it gets no node.
    EXPECT_EQ(counted->count, 2 * 4 + 2);
    EXPECT_EQ(steps(outcome.reports), 10);
    const auto* nodeCount = std::get_if<Report::DidDetectNumberOfNodes>(&outcome.reports.back().value);
    ASSERT_NE(nodeCount, nullptr) << "the node count comes last";
    EXPECT_EQ(nodeCount->count, 3) << "a track outside the scan location gets no node";

    // Keyed by path, so the order of the nodes does not matter. The movie becomes a video, and the
    // track in the audiobooks playlist a document rather than audio.
    std::map<std::string, NodeType> types;
    for (const auto& node : outcome.result->nodes) types.emplace(tree_.relative(node->url()->path()), node->type());
    EXPECT_EQ(types, (std::map<std::string, NodeType>{
                         {"Lib/Media/song.mp3", NodeType::audio}, {"Lib/Media/clip.m4v", NodeType::video}, {"Lib/Media/book.m4b", NodeType::document}}));
    EXPECT_EQ(provider_->asked.load(), 1);
    EXPECT_EQ(provider_->finished.load(), 1);
}

// The library may name any file as a track: on the application road one outside the scan location
// is never opened, not even to read what it is, while the tracks inside are.
TEST_F(DefaultITunesLibraryEnumerationTaskTests, ATrackOutsideTheScanLocationIsNeverOpenedOnTheApplicationRoad) {
    writeFile(tree_ / "Lib/iTunes Library.xml", exportXML({}));
    quorin::testing::TempDir outside;
    auto& app = *provider_->app;
    app.tracks[1] = trackAt(1, song("Lib/Media/inside.mp3", 1));
    app.tracks[2] = trackAt(2, writeFile(outside.path() / "outside.mp3", audioFileBytes("outside", 2)));
    app.addPlaylist("Library", true, {1, 2});
    // The watches are set only after the files are written, as writing opens them too and would
    // put their names in the sets.
    OpenedFiles openedInside(tree_ / "Lib/Media");
    OpenedFiles openedOutside(outside.path());

    const auto outcome = run(libraryNode(true));
    ASSERT_TRUE(outcome.result.ok()) << describe(outcome.result.error());
    EXPECT_EQ(names(outcome.result->nodes, tree_), std::vector<std::string>{"Lib/Media/inside.mp3"});
    // Without this check an empty set for the outside folder could just mean that the watch sees
    // nothing.
    EXPECT_EQ(openedInside.names(), std::set<std::string>{"inside.mp3"}) << "the watch sees a track's file opened";
    EXPECT_TRUE(openedOutside.names().empty());
}

TEST_F(DefaultITunesLibraryEnumerationTaskTests, ACurrentLibraryWhoseAgentIsRefusedFailsWithThatError) {
    writeFile(tree_ / "Lib/iTunes Library.xml", exportXML({}));
    // A file that could be read directly is there, yet the refusal must not lead to the road
    // through the files: the task fails and reports nothing.
    song("Lib/Media/song.mp3");
    provider_->refusal = makeError(FileServicesError::unableToOpenITunesBridge);
    const auto outcome = run(libraryNode(true));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error(), *provider_->refusal);
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_EQ(provider_->finished.load(), 0) << "no agent was received";
}

TEST_F(DefaultITunesLibraryEnumerationTaskTests, AnotherLibraryIsReadFromItsFilesWithoutAnyAgent) {
    // The export was written while the library lived in another home folder.
    writeFile(tree_ / "Lib/iTunes Library.xml",
              exportXML({{11, fileURL("/home/old/Music/iTunes/iTunes Media/Music/Artist/listed.mp3"), "Listed"},
                         {12, fileURL("/home/old/Music/iTunes/iTunes Media/Music/Artist/gone.mp3"), "Gone"},
                         {13, fileURL("/home/old/Downloads/outside.mp3"), "Outside"}}));
    // An unreadable database beside the export must not keep the export from being used.
    writeFile(tree_ / "Lib/Library.musicdb", "not a property list");
    song("Lib/iTunes Media/Music/Artist/listed.mp3", 1);
    song("Lib/iTunes Media/Music/unlisted.mp3", 2);
    writeFile(tree_ / "Lib/iTunes Media/notes.txt", "text");

    const auto outcome = run(libraryNode(false));
    ASSERT_TRUE(outcome.result.ok()) << describe(outcome.result.error());
    const auto& nodes = outcome.result->nodes;
    // Of the three listed tracks one has a file here: its path below "iTunes Media" is the same,
    // though the library has moved. The unlisted file is found on disk, while the text file gives
    // no node.
    ASSERT_EQ(names(nodes, tree_), (std::vector<std::string>{"Lib/iTunes Media/Music/Artist/listed.mp3", "Lib/iTunes Media/Music/unlisted.mp3"}));
    EXPECT_EQ(outcome.reports.size(), 1u) << "only the node count";
    ASSERT_NE(nodes[0]->mediaItemIdentifier(), nullptr);
    EXPECT_EQ(nodes[0]->mediaItemIdentifier()->uniqueIdentifier(), 11);
    EXPECT_EQ(nodes[0]->iTunesItemInfo()->name(), "Listed");
    // A file the export does not list still becomes a node, but has neither an identifier nor
    // facts about the item.
    EXPECT_EQ(nodes[1]->mediaItemIdentifier(), nullptr);
    EXPECT_EQ(nodes[1]->iTunesItemInfo(), nullptr);
    EXPECT_EQ(provider_->asked.load(), 0);
}

TEST_F(DefaultITunesLibraryEnumerationTaskTests, AnExportDeclaringEntitiesIsNotReadAndItsFilesBecomeItemsWithoutFacts) {
    writeFile(tree_ / "secret.txt", "SECRET-CONTENT");
    // The entity names a file that exists, so expanding it would bring a text that the log check
    // below can recognise.
    const auto doctype = "<!DOCTYPE plist [<!ENTITY secret SYSTEM \"" + fileURL(tree_ / "secret.txt") + "\">]>";
    writeFile(tree_ / "Lib/iTunes Library.xml",
              exportXML({{11, fileURL("/old/iTunes Media/listed.mp3"), "&secret;"}}, {}, doctype));
    song("Lib/iTunes Media/listed.mp3");
    const auto outcome = run(libraryNode(false));
    ASSERT_TRUE(outcome.result.ok());
    ASSERT_EQ(outcome.result->nodes.size(), 1u);
    // The file is found on disk although the export lists it, and it has no facts because the
    // whole export was left unread.
    EXPECT_EQ(outcome.result->nodes[0]->iTunesItemInfo(), nullptr);
    const auto log = log_.text();
    EXPECT_NE(log.find("declares entities"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET-CONTENT"), std::string::npos) << log;
}

TEST_F(DefaultITunesLibraryEnumerationTaskTests, ALibraryWithADatabaseOnlyOrNoMediaFolderGivesWhatItHas) {
    // There is no XML export here, only a database, so the item can come only from the media
    // folder, which has its localized name this time.
    writeFile(tree_ / "Lib/Library.musicdb", "binary");
    song("Lib/Media.localized/a.mp3");
    auto outcome = run(libraryNode(false));
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_EQ(names(outcome.result->nodes, tree_), std::vector<std::string>{"Lib/Media.localized/a.mp3"});
    // The current library without a readable export takes the same road.
    outcome = run(libraryNode(true));
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_EQ(outcome.result->nodes.size(), 1u);
    EXPECT_EQ(provider_->asked.load(), 0);

    // A library without a media folder is a success with no nodes, not an error.
    std::filesystem::remove_all(tree_ / "Lib/Media.localized");
    outcome = run(libraryNode(false));
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_TRUE(outcome.result->nodes.empty());
}

TEST_F(DefaultITunesLibraryEnumerationTaskTests, ATaskCancelledBeforeItStartsReadsNothing) {
    // The same library would be asked of its agent if the task ran, so a count of zero shows that
    // the cancellation was seen first.
    writeFile(tree_ / "Lib/iTunes Library.xml", exportXML({}));
    const auto outcome = run(libraryNode(true), true);
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_TRUE(dispatch::isCancellation(outcome.result.error()));
    EXPECT_EQ(provider_->asked.load(), 0);
}
