// The service runs the Music/iTunes and Photos tasks of a scan one after the other.

#include "FileServices/Sources/MediaLibraryEnumeration/DefaultMediaLibraryEnumerationService.h"

#include <gtest/gtest.h>

#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "FileServices/tests/PhotosLibraryTestSupport.h"
#include "FileServices/tests/PhotosScriptingDouble.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"

using namespace quorin;
using namespace photostest;

namespace {

// One log serves both providers, so requests to Music and to Photos land in a single list and
// their order can be compared. The mutex is needed because the test polls the list while the
// service may still be asking providers from other threads.
struct AskedLog {
    std::mutex mutex;
    std::vector<std::string> asked;

    void record(const std::string& what) {
        std::lock_guard lock(mutex);
        asked.push_back(what);
    }
    // Returns a copy made under the lock, so the caller can compare it while further requests are
    // being recorded.
    std::vector<std::string> soFar() {
        std::lock_guard lock(mutex);
        return asked;
    }
};

// Holds the Music agent until the test lets it go.
class HeldMusicProvider final : public ITunesApplicationAgentProvider {
public:
    explicit HeldMusicProvider(std::shared_ptr<AskedLog> log) : log_(std::move(log)) {}
    // Stays unresolved until the test settles it. Until then the future handed out below is
    // pending, and the Music task cannot get its agent.
    dispatch::Promise<AgentPtr> agent;

    // The request is logged before the pending future is returned, so the log shows that Music was
    // asked although no agent has arrived.
    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction, std::function<bool()>) override {
        log_->record("music");
        return agent.future();
    }
    void didFinishUsingApplicationAgent(const AgentPtr&) override {}

private:
    std::shared_ptr<AskedLog> log_;
};

class DoublePhotosProvider final : public PhotosApplicationAgentProvider {
public:
    explicit DoublePhotosProvider(std::shared_ptr<AskedLog> log) : log_(std::move(log)) {}
    std::shared_ptr<InMemoryPhotosScripting> app = std::make_shared<InMemoryPhotosScripting>();
    // Each agent gets a raw pointer to this timer service, so the provider has to outlive the
    // agents it hands out.
    dispatch::TimerService timers{std::make_shared<dispatch::VirtualClock>()};

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction, std::function<bool()>) override {
        log_->record("photos");
        return dispatch::makeSucceededFuture(
            std::make_shared<QNPhotosApplicationAgent>(app, PhotosAgentEnvironment{std::make_shared<PhotosLibraryLocation>(), &timers}));
    }
    void didFinishUsingApplicationAgent(const AgentPtr&) override {}

private:
    std::shared_ptr<AskedLog> log_;
};

class BothProviders final : public AppAgentsProvider {
public:
    // Has to stay declared above the two providers: members are initialized in declaration order,
    // and both providers copy this pointer.
    std::shared_ptr<AskedLog> log = std::make_shared<AskedLog>();
    std::shared_ptr<HeldMusicProvider> music = std::make_shared<HeldMusicProvider>(log);
    std::shared_ptr<DoublePhotosProvider> photos = std::make_shared<DoublePhotosProvider>(log);

    std::shared_ptr<ITunesApplicationAgentProvider> iTunesAgentProvider() override { return music; }
    std::shared_ptr<PhotosApplicationAgentProvider> photosAgentProvider() override { return photos; }
};

}  // namespace

TEST(DefaultMediaLibraryEnumerationServiceTests, MusicThenPhotosRunOneAfterTheOther) {
    PhotosLibraryFixture fixture;
    PhotosDatabaseRows rows;
    rows.item("V1", "a.jpg");
    fixture.writeLibrary(rows);
    // The current Music library with an export takes the application road, held by its provider.
    const auto musicFolder = fixture.tree.folder("Music/Library");
    musictest::writeFile(musicFolder / "iTunes Library.xml", musictest::exportXML({}));
    auto attributes = readNodeAttributes(musicFolder, fs::ProcessCredentials::current());
    ASSERT_TRUE(attributes.ok());
    auto musicNode = std::dynamic_pointer_cast<MatchingDirectoryNode>(fixture.walk.factory->buildNode(
        nullptr, fixture.walk.factory->location(FileUrl(musicFolder, true), fixture.walk.scanLocation), *attributes));
    musicNode->setMediaLibraryInfo(std::make_shared<ITunesLibraryInfo>(true, std::nullopt, true));

    const auto providers = std::make_shared<BothProviders>();
    // Uses the identifier and file name of the database row above, so the scripting side and the
    // library files describe the same single item.
    providers->photos->app->items.push_back(itemProperties("V1", "a.jpg"));
    xdg::TemporaryFolder cache("photos-cache");
    MediaLibraryEnumerationServiceOptions options;
    options.photos.files.database.copiesRoot = cache.path();
    DefaultMediaLibraryEnumerationService service(providers, dispatch::backgroundExecutor(), options);
    EXPECT_FALSE(service.systemPhotoLibraryOnlyMode());

    // Music is requested first, and its agent is still pending when the Photos request is made.
    const auto music = service.perform(ITunesLibraryEnumerationRequest(musicNode));
    const auto photos = service.perform(PhotosLibraryEnumerationRequest(fixture.libraryNode(2059)));
    ASSERT_TRUE(doubles::eventually([&] { return providers->log->soFar().size() == 1; }));
    // Gives a Photos task that did not wait its turn time to reach its provider. Without the pause
    // the log could be read too early and the check would pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(providers->log->soFar(), std::vector<std::string>{"music"}) << "Photos waits for the Music result";

    const Error refused = makeError(FileServicesError::unableToOpenITunesBridge);
    // Releases the Music task by failing it. The Photos wait further down also depends on this,
    // since Photos starts after Music has its result.
    providers->music->agent.fail(refused);
    const auto musicResult = music->resultContainer().completion().wait();
    ASSERT_FALSE(musicResult.ok());
    EXPECT_EQ(musicResult.error(), refused);
    // The Music failure stays with its own request: Photos still runs and yields its one node.
    const auto photosResult = photos->resultContainer().completion().wait();
    ASSERT_TRUE(photosResult.ok()) << describe(photosResult.error());
    EXPECT_EQ(photosResult->nodes.size(), 1u);
    EXPECT_EQ(providers->log->soFar(), (std::vector<std::string>{"music", "photos"}));
}
