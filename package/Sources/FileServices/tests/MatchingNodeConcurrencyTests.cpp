// Concurrent first reads of the lazy facts: every fact is fetched once, every reader sees the one
// answer, and readers of a composite item and of its members at the same time do not deadlock.
// Run under ThreadSanitizer as well (the module's tests are in the tsan build).
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Matching/MatchingPhotosItemNode.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using namespace matchingtest;

namespace {

// The barrier count, the thread count and the expected totals all derive from this value, so it
// can be changed in one place.
constexpr int kThreads = 8;

// Each fetch takes a little while, so first reads overlap.
class SlowFactory final : public FakeFactory {
public:
    // The pause comes before the base class does its fetch, which widens the window in which
    // another thread could find the fact missing and start a second fetch.
    AudioInfoPtr fetchAudioInfo(const MatchingNode& node) override {
        pause();
        return FakeFactory::fetchAudioInfo(node);
    }
    ImageFactsFetch fetchImageInfo(const MatchingNode& node, bool wantsHash, ImageInfoPtr known) override {
        pause();
        return FakeFactory::fetchImageInfo(node, wantsHash, std::move(known));
    }
    BundleInfoPtr fetchBundleInfo(const MatchingNode& node) override {
        pause();
        return FakeFactory::fetchBundleInfo(node);
    }

private:
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

// Runs the work on kThreads threads released at the same moment, passing each its index. All are
// joined before it returns, so callers can capture locals by reference and read plain counters
// afterwards. There is no timeout: a deadlock shows as a test that does not end.
template <typename Work>
void runTogether(Work work) {
    // The count must match the number of threads started below, or arrive_and_wait would block
    // forever.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop variable changes while the threads run;
        // the barrier and the work outlive them and are shared by reference.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace

TEST(MatchingNodeConcurrencyTests, ConcurrentFirstReadsFetchEachFactOnce) {
    auto factory = std::make_shared<SlowFactory>();
    factory->audio = std::make_shared<const AudioInfo>(2.0, "a", "b", "c", std::nullopt, 64);
    factory->image = imageOfSize(100, 100);
    factory->imageHash = PerceptualImageHashes{1, 2, 3, 4};
    // The last two patterns use the same group name, so simply joining them into one expression
    // would produce a duplicate name. The rules are set before any thread starts.
    factory->rules().setNodeNameRegExpByMembershipMode({{"Transparent", {"^skip"}}, {"Untouchable", {"^keep", "(?<n>x)", "(?<n>y)"}}});

    auto bundle = factory->folder("B.bundle", nullptr, true);
    auto inner = factory->folder("B.bundle/inner", bundle);
    auto song = factory->node("B.bundle/inner/s.mp3", fileAttributes("public.mp3"), inner);
    auto picture = factory->node("B.bundle/inner/p.jpg", fileAttributes("public.jpeg"), inner);
    // Its name matches ^skip, so it is counted as a node but not as a matchable one.
    auto skipped = factory->node("B.bundle/inner/skipme", fileAttributes(), inner);
    const std::vector<MatchingNodePtr> files{song, picture, skipped};

    runTogether([&](int thread) {
        // Start at a different node in each thread, and read the facts in a different order.
        for (int k = 0; k < 3; ++k) {
            // Thread 0 visits nodes 0, 1, 2 and thread 1 visits 1, 2, 0, so different facts of
            // different nodes are first read at the same time, while every thread still visits all
            // three.
            const auto& node = files[(thread + k) % files.size()];
            // Even threads ask for the hash before the image facts and odd threads the other way
            // round, so a hash fetch can meet a fetch of the facts alone.
            if (thread % 2 == 0) {
                EXPECT_EQ(node->audioInfo(), factory->audio);
                EXPECT_EQ(node->imageHash(), factory->imageHash);
                EXPECT_EQ(node->imageInfo(), factory->image);
                EXPECT_TRUE(node->isChildOfBundle());
            } else {
                EXPECT_EQ(node->imageInfo(), factory->image);
                EXPECT_TRUE(node->isChildOfBundle());
                EXPECT_EQ(node->imageHash(), factory->imageHash);
                EXPECT_EQ(node->audioInfo(), factory->audio);
            }
            node->type();
            node->isModelingIntoDuplicateAllowed();
            node->content();
            // Repeated on purpose: 8 threads adding 3 nodes make 24 additions, and a lost update
            // would show in the totals.
            inner->addChildNode(*node);
            inner->insert(thread, 1, 1);
            node->insertClaimer(MatchingNodeClaimers(thread % 2 ? MatchingNodeClaimers::exactMatch : MatchingNodeClaimers::similarMatch));
            // Threads store different bytes and the last one wins, so the checks afterwards look
            // only at the size, which does not depend on the winner.
            node->setExactFileHashData(archive::Bytes{std::uint8_t(thread)});
        }
        inner->isEnumerationAllowed();
        inner->mediaLibraryInfo();
        bundle->bundleInfo();
        bundle->type();
    });

    // One fetch for each of the three nodes, although 24 reads were made.
    EXPECT_EQ(factory->audioFetches, 3);
    // Per node one fetch decides the hash (and the facts with it); a read of the facts alone that
    // came first adds at most one fetch of the facts only.
    EXPECT_EQ(factory->hashFetches, 3);
    // imageFetches includes the fetches that also wanted the hash, so the difference is the number
    // of fetches for the facts alone. It varies with timing between 0 and 3, hence an upper bound
    // instead of an exact value.
    EXPECT_LE(factory->imageFetches - factory->hashFetches, 3);
    EXPECT_EQ(factory->mediaLibraryFetches, 1);
    for (const auto& node : files) {
        // Every node was claimed by even threads with one bit and by odd threads with the other; a
        // lost insert would leave one of them out.
        EXPECT_EQ(node->claimers().rawValue(), MatchingNodeClaimers::similarMatch | MatchingNodeClaimers::exactMatch);
        EXPECT_EQ(node->exactFileHash()->size, 64);
    }
    EXPECT_EQ(inner->numberOfNodes(), 3 * kThreads);
    // Two of the three nodes are matchable, so 16 of the 24 additions count.
    EXPECT_EQ(inner->numberOfMatchableNodes(), 2 * kThreads);
    EXPECT_EQ(inner->childHashesAccumulator().size(), 3 * kThreads);
    // Each thread inserts the same value three times, and the 24 entries show that duplicates are
    // kept.
    EXPECT_EQ(inner->childHashesAccumulator().childHashes().size(), 3u * kThreads);
}

// Even threads go through the composite items, which reach into their members, while odd threads
// read the members directly and in reverse. If an item and its members waited on each other's
// locks, these opposite orders would bring it out.
TEST(MatchingNodeConcurrencyTests, PhotosItemsAndTheirMembersAreReadTogetherWithoutDeadlock) {
    auto factory = std::make_shared<SlowFactory>();
    factory->image = imageOfSize(10, 10);
    factory->imageHash = PerceptualImageHashes{5, 6, 7, 8};
    factory->rules().setNodeNameRegExpByMembershipMode({{"Regular", {"^ignored"}}});
    auto library = factory->folder("L.photoslibrary", nullptr, true);
    // Set before the threads start, so the type is already fixed when items and members are read.
    library->setType(NodeType::photosLibrary);

    std::vector<std::shared_ptr<MatchingPhotosItemNode>> items;
    std::vector<MatchingNodePtr> members;
    for (int i = 0; i < 4; ++i) {
        const std::string base = "L.photoslibrary/" + std::to_string(i);
        auto master = factory->node(base + "/m.jpg", fileAttributes("public.jpeg"), library);
        auto preview = factory->node(base + "/p.jpg", fileAttributes("public.jpeg"), library);
        // Only the last item gets a thumbnail whose name matches ^ignored, which decides the two
        // validation checks at the end.
        auto thumbnail = factory->node(base + (i == 3 ? "/ignored-t.jpg" : "/t.jpg"), fileAttributes("public.jpeg"), library);
        // The item takes the factory by reference; the factory is declared earlier in the test and
        // so outlives the items.
        items.push_back(std::make_shared<MatchingPhotosItemNode>(*factory, locationOf(base + "/item"), fileAttributes(), library,
                                                                 std::make_shared<const PhotosItemInfo>(
                                                                     std::to_string(i), std::nullopt, QDateTime::currentDateTimeUtc(),
                                                                     false, 1, 1, "f", nullptr),
                                                                 master, preview, std::vector<MatchingNodePtr>{thumbnail}));
        members.insert(members.end(), {master, preview, thumbnail});
    }

    runTogether([&](int thread) {
        if (thread % 2 == 0) {
            for (const auto& item : items) {
                EXPECT_EQ(item->imageHash(), factory->imageHash);
                item->validationReport();
                item->type();
                item->isModelingIntoDuplicateAllowed();
                item->content();
            }
        } else {
            for (auto it = members.rbegin(); it != members.rend(); ++it) {
                EXPECT_EQ((*it)->imageHash(), factory->imageHash);
                (*it)->validationReport();
                (*it)->isChildOfBundle();
                (*it)->type();
            }
        }
        library->mediaLibraryInfo();
    });

    // 4 items with 3 members each make 12 fetches. The items add none of their own, so their hash
    // has to come from the members.
    EXPECT_EQ(factory->hashFetches, static_cast<int>(members.size()));
    EXPECT_LE(factory->imageFetches - factory->hashFetches, static_cast<int>(members.size()));
    EXPECT_EQ(factory->mediaLibraryFetches, 1);
    EXPECT_FALSE(items[0]->validationReport().isIgnored);
    // One ignored member is enough to make the whole item ignored; item 0, which has none, is not.
    EXPECT_TRUE(items[3]->validationReport().isIgnored);
}

// Uses the real factory instead of the fake one, so building nodes, matching names against the
// rules and counting children in the folder run concurrently too.
TEST(MatchingNodeConcurrencyTests, TheFactorysValidatorAndCurrentLibraryAreMadeOnceUnderConcurrentFirstReads) {
    auto rules = ExtendedScanRules::make();
    rules->setNodeNameRegExpByMembershipMode({{"Regular", {"^a", "b$"}}, {"Untouchable", {"(?<n>c)", "(?<n>d)"}}});
    auto factory = std::make_shared<MatchingNodesFactory>(rules, testResolver(), dispatch::SerialQueue::create("concurrency-test"), true,
                                 MatchingNodesFactory::Readers{nullptr, std::make_shared<NoCurrentMusicLibrary>()});
    // The child counters checked at the end belong to the directory type, while buildNode returns
    // the general node pointer, hence the cast.
    auto folder = std::dynamic_pointer_cast<MatchingDirectoryNode>(factory->buildNode(nullptr, locationOf("dir"), folderAttributes()));
    // Sized beforehand so that each thread writes its own slot and no lock is needed.
    std::vector<std::shared_ptr<const NodesValidator>> seen(kThreads);
    runTogether([&](int thread) {
        seen[thread] = factory->validator();
        for (int i = 0; i < 20; ++i) {
            // Odd numbers give names such as 0-1a, even ones such as 0-0xc. The folder name dir
            // contains a d, which is one of the Untouchable patterns, so the rules must be applied
            // to the node's name and not to its path, or no child would be matchable.
            auto node = factory->buildNode(folder, locationOf("dir/" + std::to_string(thread) + "-" + std::to_string(i) + (i % 2 ? "a" : "xc")),
                                          fileAttributes("public.jpeg"));
            node->imageInfo();  // no reader: fails, and is logged in the fetch log meanwhile
            node->audioInfo();
        }
        factory->pathOfCurrentITunesLibrary();
    });
    // The same pointer in every slot means one validator was made and shared, not several equal
    // ones.
    for (const auto& validator : seen) EXPECT_EQ(validator, seen.front());
    // Building a node with a parent already counts it there: 8 threads with 20 nodes each give
    // 160, split evenly into 80 and 80 by the two kinds of names.
    EXPECT_EQ(folder->numberOfNodes(), 20 * kThreads);
    EXPECT_EQ(folder->numberOfUnsafeToMatchNodes(), 10 * kThreads);  // "...xc" ends in c
    EXPECT_EQ(folder->numberOfMatchableNodes(), 10 * kThreads);
}
