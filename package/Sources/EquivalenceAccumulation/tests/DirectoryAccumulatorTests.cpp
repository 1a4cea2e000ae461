/*
 * Checks how folders become duplicates of each other from the hashes their children report, first
 * with the accumulator alone and then through the provider that feeds it. The accumulator tests
 * build a tree whose files report into their parent folders, hand over the folders, finish, and
 * compare the groups as lists of relative paths. Matched folders report a derived hash to their
 * own parents, so grouping climbs from the innermost folders outward. The mixing test guards the
 * arithmetic beneath this, and the provider tests leave the hash reports to the provider and look
 * at claims too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/DirectoryEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "FileServices/Sources/Matching/IntegerMixing.h"

namespace quorin {
namespace {

using accumulation_testing::digestOf;
using accumulation_testing::DigestingProviderDelegate;
using accumulation_testing::RecordingAccumulatorDelegate;
using Names = std::vector<std::string>;

// Has to equal what the factory puts before the paths the tests pass in, or folderAt finds nothing
// and the expected names are off.
const std::string kScanPrefix = "/home/u/scan/";

// Cuts by length without comparing the prefix: "/home/u/scan/A/x" loses its first 13 characters
// and becomes "A/x". A path shorter than the prefix makes substr throw.
std::string relativePathOf(const MatchingNodePtr& node) { return node->location().path().substr(kScanPrefix.size()); }

// Keeps the order of the groups and of the members within each, so a comparison with the result
// checks both orders as well as the contents.
std::vector<Names> pathsOf(const std::vector<EquivalenceCandidateBridgePtr>& groups) {
    std::vector<Names> paths;
    for (const auto& group : groups) {
        paths.push_back(group->mapDuplicates([](const DuplicateCandidateBridgePtr& member) { return relativePathOf(member->node()); }));
    }
    return paths;
}

// A tree of folder and file nodes, counted in their folders as the factory counts them. A file
// reports the hash it is given into its folder, as the provider does for a child's key; a file
// given no hash reports only its size, like one whose digest was never taken. Names starting with
// "keep" are untouchable.
class FolderTree {
public:
    FolderTree() { factory_->rules().setNodeNameRegExpByMembershipMode({{"Untouchable", {"^keep"}}}); }

    // A folder without a parent is a top of the tree: it is counted nowhere and its hash has no
    // folder to go to.
    MatchingDirectoryNodePtr folder(const std::string& path, const MatchingDirectoryNodePtr& parent = nullptr) {
        auto folder = factory_->folder(path, parent);
        if (parent) parent->addChildNode(*folder);
        folders_.push_back(folder);
        return folder;
    }
    // Counts the child in its folder and reports its hash as two separate steps, so a folder can
    // know of more children than it has hashes for. The one size is reported twice because insert
    // takes two sizes. Unlike for a folder, the parent may not be null.
    MatchingNodePtr file(const std::string& path, const MatchingDirectoryNodePtr& parent, std::optional<std::int64_t> hash,
                         std::int64_t size = 10) {
        auto file = factory_->node<MatchingFileNode>(path, matchingtest::attributesOf({.exactSize = size}), parent);
        parent->addChildNode(*file);
        parent->insert(hash, size, size);
        files_.push_back(file);
        return file;
    }
    // Every folder, in the order it was made.
    const std::vector<MatchingDirectoryNodePtr>& folders() const { return folders_; }
    // Answers null for a path that was never made; callers that dereference the result at once
    // must name a folder they built.
    MatchingDirectoryNodePtr folderAt(const std::string& path) const {
        for (const auto& folder : folders_) {
            if (relativePathOf(folder) == path) return folder;
        }
        return nullptr;
    }

private:
    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
    std::vector<MatchingDirectoryNodePtr> folders_;
    // Keeps the files alive as long as the tree, since callers often drop the pointer that file()
    // returns.
    std::vector<MatchingNodePtr> files_;
};

// The tree is built in full before finish() is called, so each folder has its direct reports from
// files by then, and what is still to come are the hashes of matched subfolders.
class DirectoryAccumulatorTests : public ::testing::Test {
protected:
    // Adds every folder of the tree, finishes, and answers the groups in the order they formed.
    std::vector<EquivalenceCandidateBridgePtr> finish(const FolderTree& tree) {
        // Folders go in as they were made, which puts "A" before "A/B". The accumulator has to
        // work out for itself that inner folders come first.
        for (const auto& folder : tree.folders()) accumulator_->add(folder, DirectoryEquivalenceInfo::make());
        EquivalenceCandidatesMatchingContext context;
        accumulator_->finishAccumulation(context);
        return context.equivalencesToModel;
    }

    // Declared before the accumulator because members are initialised in this order and the
    // accumulator's initialiser reads it. The fixture's pointer also keeps the delegate alive, as
    // the accumulator accepts it as a weak pointer.
    std::shared_ptr<RecordingAccumulatorDelegate> delegate_ = std::make_shared<RecordingAccumulatorDelegate>();
    std::shared_ptr<DirectoryEquivalenceCandidatesAccumulator> accumulator_ =
        std::make_shared<DirectoryEquivalenceCandidatesAccumulator>(delegate_);
};

// Each case builds a tree and lists the groups it must give, in order. The cases with no groups
// matter as much as the others: a folder that is wrongly matched claims its whole contents, so
// anything not fully known must end without a partner.
TEST_F(DirectoryAccumulatorTests, FoldersGroupByTheCompleteSetOfTheirChildrensHashes) {
    struct Case {
        const char* name;
        std::function<void(FolderTree&)> build;
        std::vector<Names> groups;  // in the order they formed
    } cases[] = {
        {"children reported in another order",
         [](FolderTree& t) {
             // A receives 1 then 2 and B receives 2 then 1, so the fold over child hashes may not
             // depend on the order of arrival.
             auto a = t.folder("A"), b = t.folder("B");
             t.file("A/x", a, 1), t.file("A/y", a, 2);
             t.file("B/y", b, 2), t.file("B/x", b, 1);
         },
         {{"A", "B"}}},
        {"a folder with no equal",
         [](FolderTree& t) {
             auto a = t.folder("A"), b = t.folder("B");
             t.file("A/x", a, 1), t.file("A/y", a, 2);
             t.file("B/x", b, 1);
         },
         {}},
        {"nested trees: the inner folders first, then their parents, then nothing",
         [](FolderTree& t) {
             // A/B and A2/B2 both hold {2} and match first. Both then report the same derived hash
             // h, which makes A and A2 equal with {1, h}. Before that step the outer folders have
             // one hash for two children and cannot be compared.
             auto a = t.folder("A"), b = t.folder("A/B", a);
             auto a2 = t.folder("A2"), b2 = t.folder("A2/B2", a2);
             t.file("A/f", a, 1), t.file("A/B/g", b, 2);
             t.file("A2/f2", a2, 1), t.file("A2/B2/g2", b2, 2);
         },
         {{"A/B", "A2/B2"}, {"A", "A2"}}},
        {"a child without a hash leaves its folder and every folder above without a key",
         [](FolderTree& t) {
             // A/B has two children but only the hash 2, so it gets no key and reports nothing.
             // That leaves A with the hash 1 for two children, and it gets no key either, although
             // A/f and A2/f2 are equal.
             auto a = t.folder("A"), b = t.folder("A/B", a);
             auto a2 = t.folder("A2"), b2 = t.folder("A2/B2", a2);
             t.file("A/f", a, 1), t.file("A/B/g", b, 2), t.file("A/B/h", b, std::nullopt);
             t.file("A2/f2", a2, 1), t.file("A2/B2/g2", b2, 2), t.file("A2/B2/h2", b2, std::nullopt);
         },
         {}},
        {"a folder with an untouchable child matches neither a folder without it nor one with it",
         [](FolderTree& t) {
             // C and C2 look alike down to the untouchable child and still do not match, so such a
             // child is not simply skipped when the key is made. A/B fails against A2/B2 for the
             // same reason and takes A with it.
             auto a = t.folder("A"), b = t.folder("A/B", a);
             auto a2 = t.folder("A2"), b2 = t.folder("A2/B2", a2);
             auto c = t.folder("C"), c2 = t.folder("C2");
             t.file("A/f", a, 1), t.file("A/B/g", b, 2), t.file("A/B/keep", b, std::nullopt);
             t.file("A2/f2", a2, 1), t.file("A2/B2/g2", b2, 2);
             t.file("C/f", c, 1), t.file("C/keep", c, std::nullopt);
             t.file("C2/f", c2, 1), t.file("C2/keep", c2, std::nullopt);
         },
         {}},
        {"a folder the walk did not see wholly matches nothing, and neither does any folder above it",
         [](FolderTree& t) {
             // The same tree as the nested case that does match. Marking only one of the two inner
             // folders is enough, because the other is then left without an equal.
             auto a = t.folder("A"), b = t.folder("A/B", a);
             auto a2 = t.folder("A2"), b2 = t.folder("A2/B2", a2);
             t.file("A/f", a, 1), t.file("A/B/g", b, 2);
             t.file("A2/f2", a2, 1), t.file("A2/B2/g2", b2, 2);
             b2->markUnseenContent();
         },
         {}},
        {"folders of twice the same hash do not match folders of empty folders",
         [](FolderTree& t) {
             // P/S1 holds {7, 7}. If equal hashes cancelled out, as 7 ^ 7 = 0 does, its key would
             // be that of an empty folder: S1, S2, E1 and E2 would fall into one group, and P
             // would then match Q.
             auto p = t.folder("P"), s1 = t.folder("P/S1", p), s2 = t.folder("P/S2", p);
             auto q = t.folder("Q");
             t.folder("Q/E1", q), t.folder("Q/E2", q);
             t.file("P/S1/x", s1, 7), t.file("P/S1/x2", s1, 7);
             t.file("P/S2/x", s2, 7), t.file("P/S2/x2", s2, 7);
         },
         {{"P/S1", "P/S2"}, {"Q/E1", "Q/E2"}}},
        {"a folder holding two empty folders does not match a folder holding one",
         [](FolderTree& t) {
             // All six innermost folders are empty and share one group, so they report one hash e.
             // X/P then holds {e, e} and Y/F holds {e}; these must differ, and the difference must
             // carry on up to X and Y.
             auto x = t.folder("X"), p = t.folder("X/P", x);
             auto x2 = t.folder("X2"), p2 = t.folder("X2/P2", x2);
             auto y = t.folder("Y"), f = t.folder("Y/F", y);
             auto y2 = t.folder("Y2"), f2 = t.folder("Y2/F2", y2);
             t.folder("X/P/E1", p), t.folder("X/P/E2", p), t.folder("X2/P2/E3", p2), t.folder("X2/P2/E4", p2);
             t.folder("Y/F/E5", f), t.folder("Y2/F2/E6", f2);
         },
         {{"X/P/E1", "X/P/E2", "X2/P2/E3", "X2/P2/E4", "Y/F/E5", "Y2/F2/E6"},
          {"X/P", "X2/P2"},
          {"Y/F", "Y2/F2"},
          {"X", "X2"},
          {"Y", "Y2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case, so that candidates left over from one tree cannot join the
        // groups of the next. The delegate is replaced first because the accumulator is built from
        // it.
        delegate_ = std::make_shared<RecordingAccumulatorDelegate>();
        accumulator_ = std::make_shared<DirectoryEquivalenceCandidatesAccumulator>(delegate_);
        FolderTree tree;
        c.build(tree);
        const auto groups = finish(tree);
        EXPECT_EQ(pathsOf(groups), c.groups);
        for (const auto& group : groups) {
            EXPECT_EQ(group->equivalenceKind(), EquivalenceKind::directory);
            EXPECT_EQ(group->claimer(), MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch));
            group->forEachDuplicate([](const DuplicateCandidateBridgePtr& member) {
                // The claim is on the nodes themselves by the time finishing returns, which is
                // what later keeps the contents of matched folders from being modelled.
                EXPECT_TRUE(member->node()->claimers().contains(MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch)));
            });
        }
        // Only the folders left unmatched stay candidates.
        for (const auto& candidate : accumulator_->candidates()) {
            EXPECT_FALSE(candidate->didMatch);
            EXPECT_TRUE(candidate->node()->claimers().isEmpty());
        }
    }
}

TEST_F(DirectoryAccumulatorTests, MatchedFoldersTakeTheFirstMembersSizeAndReportOneHashToTheirParents) {
    FolderTree tree;
    auto root = tree.folder("R");
    auto a = tree.folder("R/A", root), b = tree.folder("R/B", root);
    // Both folders hold the hashes {1, 2}, but A sums to 10 + 20 = 30 and B to 5 + 5 = 10. They
    // match on hashes alone, and B shows 30 afterwards because A is the group's first member.
    tree.file("R/A/x", a, 1, 10), tree.file("R/A/y", a, 2, 20);
    tree.file("R/B/x", b, 1, 5), tree.file("R/B/y", b, 2, 5);
    const auto groups = finish(tree);

    EXPECT_EQ(pathsOf(groups), (std::vector<Names>{{"R/A", "R/B"}}));
    // The delegate records bare names, while pathsOf gives paths relative to the scan.
    EXPECT_EQ(delegate_->recorded.added, (std::vector<Names>{{"A", "B"}}));
    for (const auto& folder : {a, b}) {
        EXPECT_EQ(folder->attributes().diskSize(), 30);
        EXPECT_EQ(folder->attributes().exactSize(), 30);
    }
    const auto reported = root->childHashesAccumulator();
    // One report for each member, not one for the group: the root has two children and needs two
    // hashes to be complete.
    ASSERT_EQ(reported.childHashes().size(), 2u);
    EXPECT_EQ(reported.childHashes()[0], reported.childHashes()[1]);
    // 30 for each member. With B's own sum it would be 30 + 10 = 40.
    EXPECT_EQ(reported.size(), 60);
    // The root alone has no equal: it stays a candidate.
    ASSERT_EQ(accumulator_->candidates().size(), 1u);
    EXPECT_EQ(accumulator_->candidates()[0]->node(), root);
}

TEST_F(DirectoryAccumulatorTests, EmptyFoldersFormOneGroupAndCountOnceInTheirParent) {
    FolderTree tree;
    auto p = tree.folder("P");
    tree.folder("P/E1", p), tree.folder("P/E2", p);
    // Keeps P from being a folder of nothing but empty folders; its set of one file and two empty
    // folders has no equal here.
    tree.file("P/f", p, 1);
    tree.folder("E3");
    // E3 lies at the top and the other two inside P, so depth does not split a group.
    const auto groups = finish(tree);

    EXPECT_EQ(pathsOf(groups), (std::vector<Names>{{"P/E1", "P/E2", "E3"}}));
    EXPECT_EQ(p->numberOfEmptyChildDirectories(), 2);
    EXPECT_EQ(tree.folderAt("E3")->numberOfEmptyChildDirectories(), 0);
    // An empty folder is never modelled into a duplicate of its own.
    EXPECT_FALSE(tree.folderAt("E3")->isModelingIntoDuplicateAllowed());
}

// Update, removal, cancelling and merging have no effect on this accumulator: A stays a candidate
// although its own path is given for removal, and the B held by the other accumulator is not taken
// over.
TEST_F(DirectoryAccumulatorTests, TheMonitorsOperationsLeaveTheCandidatesAlone) {
    FolderTree tree;
    auto a = tree.folder("A");
    tree.file("A/x", a, 1);
    accumulator_->add(a, DirectoryEquivalenceInfo::make());
    accumulator_->update(a, DirectoryEquivalenceInfo::make(), true);
    accumulator_->removeNodes({a->location().path()});
    accumulator_->cancelAccumulation();
    DirectoryEquivalenceCandidatesAccumulator other(delegate_);
    other.add(tree.folder("B"), DirectoryEquivalenceInfo::make());
    EXPECT_TRUE(accumulator_->merge(other, std::nullopt).empty());

    ASSERT_EQ(accumulator_->candidates().size(), 1u);
    const auto nodes = accumulator_->nodeByPath();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes.at(a->location().path()), a);
    // Marks the folder work as what a stop that keeps only light activities leaves out; the last
    // test of the provider relies on that.
    EXPECT_TRUE(accumulator_->requiresHeavyActivities());
}

TEST(DirectoryAccumulatorDeathTest, AFileNodeUnderAFolderKeyStopsTheProgram) {
    // This style runs the binary anew for the dying statement instead of only forking, so threads
    // already running do not disturb it. The body up to EXPECT_DEATH is therefore executed again
    // in the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FolderTree tree;
    auto file = tree.file("A/x", tree.folder("A"), 1);
    DirectoryEquivalenceCandidatesAccumulator accumulator{std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate>()};
    EXPECT_DEATH(accumulator.add(file, DirectoryEquivalenceInfo::make()), "Unreachable Condition");
}

// With a linear fold or an identity hash, {x, x} would fold to the empty folder's 0, and a folder
// of empty folders would report what one empty folder reports.
TEST(DirectoryKeyMixingTests, NoRepeatedOrZeroHashFoldsToTheEmptyValue) {
    const ChildHashesAccumulator empty;
    // Zero adds nothing to a plain sum or xor, so a folder with such a child would look empty; the
    // other values cover both signs and more than 32 bits.
    for (std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{0x5eed'1234'abcd}}) {
        SCOPED_TRACE(x);
        ChildHashesAccumulator single;
        single.insert(x, 1, 1);
        ChildHashesAccumulator twice = single;
        twice.insert(x, 1, 1);
        EXPECT_NE(single.hashValue(), empty.hashValue());
        EXPECT_NE(twice.hashValue(), empty.hashValue());
        EXPECT_NE(twice.hashValue(), single.hashValue());
        // What a matched folder reports upward must differ from its own key. Otherwise the 0 of an
        // empty folder would go up as 0.
        EXPECT_NE(hashMatchedFolderKey(x), x);
    }
    EXPECT_NE(hashMatchedFolderKey(0), mixChildHashValue(0));
}

// The whole road through the provider: children's digests reach their folders, the exact groups
// finish before the folder groups, and the folder claims keep the contents of matched folders out
// of the groups that are modelled.
TEST(DirectoryMatchingThroughTheProviderTests, ContentsOfMatchedFoldersAreNotModelledOnTheirOwn) {
    auto delegate = std::make_shared<DigestingProviderDelegate>();
    dispatch::DispatchGroup finishing;
    const auto rules = ExtendedScanRules::make();
    auto provider = EquivalenceCandidatesProviderImpl::make(rules, nullptr, delegate, EquivalenceCandidatesAccumulationMode::finite,
                                                            finishing, {EquivalenceKind::exactHash, EquivalenceKind::directory});
    FolderTree tree;
    auto a = tree.folder("A"), b = tree.folder("A/B", a);
    auto a2 = tree.folder("A2"), b2 = tree.folder("A2/B2", a2);
    auto loose = tree.folder("loose");
    const auto digest = [](std::uint8_t content) { return ExactHashEquivalenceInfo::make(digestOf(content, 10)); };
    for (const auto& [path, parent, content] : std::vector<std::tuple<std::string, MatchingDirectoryNodePtr, std::uint8_t>>{
             {"A/f", a, 1}, {"A/B/g", b, 2}, {"A2/f2", a2, 1}, {"A2/B2/g2", b2, 2}, {"loose/f3", loose, 1}, {"loose/other", loose, 9}}) {
        // The file is made without a hash so that only the provider reports one; giving it in both
        // places would report the child twice. The digest's size of 10 is the default size of
        // file().
        provider->add(tree.file(path, parent, std::nullopt), digest(content));
    }
    for (const auto& folder : tree.folders()) provider->add(folder, DirectoryEquivalenceInfo::make());

    auto finished = provider->finishAccumulationAndProvideEquivalences().wait();
    ASSERT_TRUE(finished.ok());
    // Content 1 stands in three files and content 2 in two, while 9 has no equal. So the folder
    // "loose" holds a set no other folder has and is absent from the groups.
    EXPECT_EQ(pathsOf(*finished),
              (std::vector<Names>{{"A/f", "A2/f2", "loose/f3"}, {"A/B/g", "A2/B2/g2"}, {"A/B", "A2/B2"}, {"A", "A2"}}));

    std::vector<Names> modelled;
    for (const auto& group : *finished) {
        Names members;
        group->forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) {
            // Asks with the claim of the member's own group. The two g files are refused because
            // their folders matched, and A/B and A2/B2 because A and A2 matched around them.
            if (member->isModelingIntoDuplicateAllowed(*rules, group->claimer())) members.push_back(relativePathOf(member->node()));
        });
        modelled.push_back(members);
    }
    // Only the outermost folders remain; the loose copy of f has no copy left to stand beside.
    EXPECT_EQ(modelled, (std::vector<Names>{{"loose/f3"}, {}, {}, {"A", "A2"}}));
}

TEST(DirectoryMatchingThroughTheProviderTests, AScanStoppedWithResultsKeptMatchesNoFolders) {
    auto delegate = std::make_shared<DigestingProviderDelegate>();
    dispatch::DispatchGroup finishing;
    auto provider = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, delegate,
                                                            EquivalenceCandidatesAccumulationMode::finite, finishing,
                                                            {EquivalenceKind::exactHash, EquivalenceKind::directory});
    FolderTree tree;
    auto a = tree.folder("A"), a2 = tree.folder("A2");
    provider->add(tree.file("A/f", a, std::nullopt), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    provider->add(tree.file("A2/f", a2, std::nullopt), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    provider->add(a, DirectoryEquivalenceInfo::make());
    provider->add(a2, DirectoryEquivalenceInfo::make());
    // Waits for the work tied to this group before stopping, so that the result does not depend on
    // how far the digests had come.
    finishing.wait();
    // The exact group is still delivered after this stop, but the folders are not compared,
    // although A and A2 hold the same single content and would match in a full run.
    provider->cancelAccumulation(CancellationMode::keepLightActivities);

    auto finished = provider->finishAccumulationAndProvideEquivalences().wait();
    ASSERT_TRUE(finished.ok());
    EXPECT_EQ(pathsOf(*finished), (std::vector<Names>{{"A/f", "A2/f"}}));
    EXPECT_TRUE(a->claimers().isEmpty());
}

}  // namespace
}  // namespace quorin
