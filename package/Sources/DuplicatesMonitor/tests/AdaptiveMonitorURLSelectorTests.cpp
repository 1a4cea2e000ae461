// The choice of folders the monitor's matcher keeps: ranks, order and the node budget.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/Workflow/AdaptiveMonitorURLSelector.h"
#include "FileServices/tests/MatchingTestSupport.h"

namespace quorin {
namespace {

using Selector = AdaptiveMonitorURLSelectorImpl;
// Must match the root under which FakeFactory places its nodes: nameOf and names cut it off by
// length, and markJunk builds paths that have to equal node paths.
constexpr const char* kScan = "/home/u/scan";

// A tree of folders directly below the scan location, each with its date and files.
class SelectorTree {
public:
    // `daysAgo` from a fixed day; `junk` of the `files` are known duplicates.
    MatchingDirectoryNodePtr folder(const std::string& name, int daysAgo, int files, int junk = 0,
                                    MatchingDirectoryNodePtr parent = nullptr) {
        NodeAttributes::Fields fields;
        fields.vnodeType = VNodeType::directory;
        fields.UTIType = "public.folder";
        // A larger daysAgo gives an older folder. The LL suffix keeps the product in 64 bits.
        fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'700'000'000 - daysAgo * 86400LL, Qt::UTC);
        fields.dateOfModification = fields.dateOfCreation;
        auto node = factory_->node<MatchingDirectoryNode>(name, std::make_shared<NodeAttributes>(std::move(fields)), parent);
        nodes_[node->location().path()] = node;
        for (int i = 0; i < files; ++i) {
            // Passing node as the parent is what ties a file to this folder for the selector; the
            // path alone is not relied on here. The first `junk` files are marked, so a value
            // above `files` marks them all.
            auto file = factory_->node(name + "/f" + std::to_string(i), matchingtest::fileAttributes(), node);
            if (i < junk) junk_.insert(file->location().path());
            nodes_[file->location().path()] = file;
        }
        return node;
    }
    // No parent is given and no folder node is added, so the file is in the map with nothing to
    // rank it under.
    void orphanFile(const std::string& name) {
        auto file = factory_->node(name, matchingtest::fileAttributes());
        nodes_[file->location().path()] = file;
    }
    // Adds the path whether or not a node has it, which lets a test mark a folder.
    void markJunk(const std::string& name) { junk_.insert(std::string(kScan) + "/" + name); }

    const NodeByPath& nodes() const { return nodes_; }
    const std::unordered_set<std::string>& junk() const { return junk_; }

private:
    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
    // Folders and files share this one map, keyed by full path, as selectPaths takes them.
    NodeByPath nodes_;
    std::unordered_set<std::string> junk_;
};

std::string nameOf(const Selector::ScoreContainerPtr& container) {
    // The extra 1 skips the slash after the root. A path equal to kScan would make substr throw.
    return container->node()->location().path().substr(std::string(kScan).size() + 1);
}

// Sorted, so a chosen set compares with a literal one; the order of choice is lost.
std::set<std::string> names(const std::unordered_set<std::string>& paths) {
    std::set<std::string> result;
    for (const auto& path : paths) result.insert(path.substr(std::string(kScan).size() + 1));
    return result;
}

TEST(AdaptiveMonitorURLSelectorTests, RanksDenselyAndOrdersByTotalThenOlderFirst) {
    SelectorTree tree;
    tree.folder("A", 0, 50, 10);
    tree.folder("B", 1, 50, 0);
    tree.folder("C", 0, 5, 5);
    const auto ranked = Selector::rankedContainers(tree.nodes(), tree.junk());
    ASSERT_EQ(ranked.size(), 3u);
    std::map<std::string, std::vector<double>> scores;
    for (const auto& c : ranked) {
        scores[nameOf(c)] = {c->dateOfModificationScore, c->leafChildrenCountScore, c->junkLeafNodesRatioScore, c->totalScore()};
    }
    // Lower ranks are better: newer date, more files, higher junk ratio. A's ratio is 10/50 = 0.2,
    // behind C's 1.0 and ahead of B's 0, hence rank 1; its date and file count share the best
    // rank, so the total is 0 + 0 + 1 = 1.
    EXPECT_EQ(scores["A"], (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(scores["B"], (std::vector<double>{1, 0, 2, 3}));
    EXPECT_EQ(scores["C"], (std::vector<double>{0, 1, 0, 1}));
    // A and C tie on total and date: the folder list's order.
    EXPECT_EQ(nameOf(ranked[0]), "A");
    EXPECT_EQ(nameOf(ranked[1]), "C");
    EXPECT_EQ(nameOf(ranked[2]), "B");
    EXPECT_EQ(names(Selector::shared().selectPaths(tree.nodes(), tree.junk())), (std::set<std::string>{"A", "B", "C"}));
}

TEST(AdaptiveMonitorURLSelectorTests, EqualDatesShareARankAndTheNextDateIsOneMore) {
    SelectorTree tree;
    tree.folder("P", 0, 1);
    tree.folder("Q", 0, 1);
    tree.folder("R", 3, 1);
    tree.folder("S", 7, 1);
    std::map<std::string, double> dateScores;
    for (const auto& c : Selector::rankedContainers(tree.nodes(), tree.junk())) dateScores[nameOf(c)] = c->dateOfModificationScore;
    // Q's tie uses up no rank, so R gets 1, not 2. The size of a gap does not count either: three
    // days and four days each add one.
    EXPECT_EQ(dateScores, (std::map<std::string, double>{{"P", 0}, {"Q", 0}, {"R", 1}, {"S", 2}}));
}

TEST(AdaptiveMonitorURLSelectorTests, TotalsTieBrokenByTheOlderFolder) {
    SelectorTree tree;
    // Old: date rank 1, leaf rank 0 (more files). New: date rank 0, leaf rank 1. Both total 1.
    tree.folder("New", 0, 1);
    tree.folder("Old", 5, 3);
    const auto ranked = Selector::rankedContainers(tree.nodes(), tree.junk());
    ASSERT_EQ(ranked.size(), 2u);
    // Guards the next check: without equal totals, the order would say nothing about the
    // tie-break.
    EXPECT_EQ(ranked[0]->totalScore(), ranked[1]->totalScore());
    // New comes first both by name and by order of adding, so neither can explain Old leading.
    EXPECT_EQ(nameOf(ranked[0]), "Old");
}

// The walk over the budget; costs are files + 1, and the folder that crosses the budget is kept.
TEST(AdaptiveMonitorURLSelectorTests, BudgetWalk) {
    struct Folder {
        std::string name;
        int daysAgo;
        int files;
    };
    struct Case {
        const char* what;
        // The walk goes on while what is left is zero or more. With 10 and costs 5, 5, 1, 1 the
        // rest runs 5, 0, -1: the third folder is still taken and the fourth is not.
        std::int64_t budget;
        // Listed in the expected rank order. Each case keeps it by making every folder older than
        // the one before and never giving it more files; with no junk, the ratios tie.
        std::vector<Folder> folders;
        std::set<std::string> chosen;
    };
    // The budget is scaled down a thousand times: costs 200 + 150 stand for 200000 + 150000.
    const std::vector<Case> cases = {
        {"both costs are spent, nothing after them", 300, {{"X", 0, 199}, {"Y", 1, 149}, {"Z", 2, 0}}, {"X", "Y"}},
        {"a folder over the whole budget ranks first and ends the walk", 300, {{"Big", 0, 301}, {"Small", 1, 2}}, {"Big"}},
        {"a budget spent to nothing goes on to the next folder", 10, {{"X", 0, 4}, {"Y", 1, 4}, {"Z", 2, 0}, {"W", 3, 0}},
         {"X", "Y", "Z"}},
        {"an empty folder costs one", 1, {{"E1", 0, 0}, {"E2", 1, 0}, {"E3", 2, 0}}, {"E1", "E2"}},
        {"no folders", 300, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectorTree tree;
        for (const auto& f : c.folders) tree.folder(f.name, f.daysAgo, f.files);
        // A selector with its own budget is built here, since these small trees are meant to reach
        // the limit. Only membership is checked, not order.
        EXPECT_EQ(names(Selector(c.budget).selectPaths(tree.nodes(), tree.junk())), c.chosen);
    }
}

TEST(AdaptiveMonitorURLSelectorTests, FilesWithoutParentsAndNoNodesChooseNothing) {
    SelectorTree tree;
    EXPECT_TRUE(Selector::shared().selectPaths(tree.nodes(), tree.junk()).empty());
    tree.orphanFile("loose1");
    tree.orphanFile("loose2");
    EXPECT_TRUE(Selector::shared().selectPaths(tree.nodes(), tree.junk()).empty());
}

TEST(AdaptiveMonitorURLSelectorTests, OnlyFilesDirectlyInsideCountAndOnlyJunkFilesRaiseTheRatio) {
    SelectorTree tree;
    auto parent = tree.folder("Parent", 0, 2);
    tree.folder("Parent/Child", 0, 4, 1, parent);
    tree.markJunk("Parent");  // a folder path among the junk paths changes nothing
    std::map<std::string, std::pair<std::int64_t, double>> facts;
    for (const auto& c : Selector::rankedContainers(tree.nodes(), tree.junk())) {
        facts[nameOf(c)] = {c->leafChildrenCount(), c->junkLeafNodesRatio()};
    }
    // Counting the child folder too would give 3, and counting its files as well would give 7. The
    // child's one junk file leaves the parent's ratio at 0/2.
    EXPECT_EQ(facts["Parent"], std::make_pair(std::int64_t(2), 0.0));
    EXPECT_EQ(facts["Parent/Child"], std::make_pair(std::int64_t(4), 0.25));
}

TEST(AdaptiveMonitorURLSelectorTests, ScoreContainerFacts) {
    SelectorTree tree;
    auto folder = tree.folder("F", 0, 0);
    struct Case {
        std::vector<bool> leaves;  // isDuplicate of each leaf listed under the folder
        std::int64_t count;
        double ratio;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0.0},
        {{true, false, false, false}, 4, 0.25},
        {{true, true, true, true}, 4, 1.0},
    };
    for (const auto& c : cases) {
        Selector::LeafEntriesByParentPath leaves;
        // With no leaves the folder's key is left out altogether, so the lookup of a missing key
        // is covered, and the ratio must come out as 0 rather than 0/0.
        if (!c.leaves.empty()) {
            // The folder itself serves as the leaf node, as only the number of entries and their
            // flags matter to the checks below.
            for (bool junk : c.leaves) leaves[folder->location().path()].push_back({folder, junk});
        }
        // A junk leaf under another path. If it were counted, the empty case would give 1 instead
        // of 0.
        leaves[folder->location().path() + "/elsewhere"].push_back({folder, true});
        const auto container = Selector::scoreContainer(folder, leaves);
        EXPECT_EQ(container->leafChildrenCount(), c.count);
        EXPECT_DOUBLE_EQ(container->junkLeafNodesRatio(), c.ratio);
        EXPECT_EQ(container->dateOfModification(), folder->attributes().dateOfModification());
        // scoreContainer gathers facts only; the ranks stay at zero until the containers are
        // compared with each other.
        EXPECT_EQ(container->totalScore(), 0.0);
    }
    Selector::ScoreContainer container(folder, 0, 0);
    container.dateOfModificationScore = 2;
    container.leafChildrenCountScore = 0;
    container.junkLeafNodesRatioScore = 5;
    // The total is the plain sum of the three ranks: 2 + 0 + 5.
    EXPECT_EQ(container.totalScore(), 7.0);
}

}  // namespace
}  // namespace quorin
