/*
 * Tests how selection rules for folders are stored in a prefix tree and looked up for a file, and
 * how the rule settings pass through JSON and archives. The tree is checked first on its own:
 * walking, replacing and ownership of nodes. Folder lists are then turned into a tree by path
 * components, and a file's path is split by the same resolver to find the deepest rule above it.
 * The last tests cover export, import and what an import does with malformed lists.
 */
#include "FileModel/Sources/Preferences/AutoselectionRules.h"

#include <gtest/gtest.h>

#include "RulesTestSupport.h"

using namespace rulestest;
using Rule = ExtendedAutoselectionRules::SelectionRule;
using Tree = PrefixTree<std::string, int>;
using Path = std::vector<std::string>;

namespace {

// A fixed home folder makes "~" and "/home/someone" mean the same place on whatever machine runs
// the tests.
const TZURLResolver kResolver(FileUrl("/home/someone", true), FileUrl("/", true));

std::optional<Rule> ruleFor(const ExtendedAutoselectionRules::SelectionTree& tree, const std::string& path) {
    // The path must be split by the resolver that built the tree; components made with another
    // home folder would not match its keys.
    return ExtendedAutoselectionRules::selectionRule(tree, kResolver.abbreviatedPathComponentsForPath(path));
}

}  // namespace

TEST(PrefixTreeTests, GetNodeWalksAsFarAsAsked) {
    auto tree = Tree::make();
    tree->setValueForPath(Path{"a", "b", "c"}, 3);
    // An empty path names no node, whether or not a partial match is allowed.
    EXPECT_EQ(tree->getNode(Path{}, false), nullptr);
    EXPECT_EQ(tree->getNode(Path{}, true), nullptr);
    EXPECT_EQ(tree->getNode(Path{"x"}, true), nullptr);
    EXPECT_EQ(tree->getNode(Path{"a", "x"}, false), nullptr);
    // With true, the walk returns the deepest node it reached: "a" exists and "x" does not, so "a"
    // is the answer. If even the first component is missing, as with "x" alone, the result is
    // null.
    EXPECT_EQ(tree->getNode(Path{"a", "x"}, true)->key(), "a");
    EXPECT_EQ(tree->getNode(Path{"a", "b", "c", "d", "e"}, true)->key(), "c");
    EXPECT_EQ(tree->getValue(Path{"a", "b", "c"}, false), 3);
    // Intermediate nodes exist but hold no value.
    EXPECT_NE(tree->getNode(Path{"a", "b"}, false), nullptr);
    EXPECT_EQ(tree->getValue(Path{"a", "b"}, false), std::nullopt);
    auto c = tree->getNode(Path{"a", "b", "c"}, false);
    EXPECT_EQ(c->parentNode()->key(), "b");
    EXPECT_EQ(c->parentNode()->parentNode()->key(), "a");
    // The topmost node has no parent node; from there the way up continues through parentTree.
    EXPECT_EQ(c->parentNode()->parentNode()->parentNode(), nullptr);
    EXPECT_EQ(c->parentNode()->parentNode()->parentTree().get(), tree.get());
    // Asked of a node, paths start below it.
    EXPECT_EQ(tree->nodeForKey("a")->getValue(Path{"b", "c"}, false), 3);
    // A value set at the empty path must not end up on a top-level node.
    tree->setValueForPath(Path{}, 9);
    EXPECT_TRUE(tree->valueForKey("a") == std::nullopt);
}

TEST(PrefixTreeTests, ValueSubscriptReplacesTheSubtree) {
    auto tree = Tree::make();
    tree->setValueForPath(Path{"a", "b"}, 1);
    // Assigning by key puts a new node in place of the old one, so the child "b" goes with it.
    tree->setValueForKey("a", 5);
    EXPECT_EQ(tree->valueForKey("a"), 5);
    EXPECT_EQ(tree->getNode(Path{"a", "b"}, false), nullptr);
    // Setting a null node removes the key itself, and does not leave an empty entry behind.
    tree->setNodeForKey("a", nullptr);
    EXPECT_TRUE(tree->childNodesByKey().empty());
}

TEST(PrefixTreeTests, ReleasingTheRootReleasesTheNodes) {
    std::weak_ptr<Tree::Node> leaf;
    {
        auto tree = Tree::make();
        tree->setValueForPath(Path{"a", "b"}, 1);
        // The weak pointer does not keep the leaf alive, so until the block ends the tree is what
        // holds it. If children owned their parents, the cycle would keep the leaf alive and the
        // last check would fail.
        leaf = tree->getNode(Path{"a", "b"}, false);
        ASSERT_FALSE(leaf.expired());
    }
    EXPECT_TRUE(leaf.expired());
}

TEST(AutoselectionRulesTests, DefaultsAndPlainConstructionHaveEverySwitchOff) {
    for (const auto& rules : {AutoselectionRules::defaultRules(), AutoselectionRules::make()}) {
        EXPECT_FALSE(rules->allowAutoselectionWithinHardlinkedGroups());
        EXPECT_FALSE(rules->allowSelectionOfMembersOfInvalidMediaLibraries());
        EXPECT_FALSE(rules->selectRandomAmongEqual());
    }
    // The switch is turned on in a copy. The dump at the end of the test shows that the shared
    // defaults stayed off.
    auto stored = AutoselectionRules::makeCopy(*AutoselectionRules::defaultRules());
    stored->setSelectRandomAmongEqual(true);
    // Widening stored rules to the extended kind carries the switches over and starts with empty
    // lists.
    auto extended = ExtendedAutoselectionRules::makeCopy(*stored);
    EXPECT_TRUE(extended->selectRandomAmongEqual());
    EXPECT_TRUE(extended->alwaysSelectPaths().empty());
    EXPECT_TRUE(extended->smartSelectionRuleInfos().empty());
    EXPECT_EQ(AutoselectionRules::defaultRules()->exportJSON()->dump(),
              R"({"allowAutoselectionWithinHardlinkedGroups":false,"allowSelectionOfMembersOfInvalidMediaLibraries":false,)"
              R"("selectRandomAmongEqual":false})");
}

TEST(AutoselectionRulesTests, MostSpecificLocationDecides) {
    auto rules = ExtendedAutoselectionRules::make();
    // The folders are written in mixed forms, with a tilde or in full, with and without a closing
    // slash. All forms of one folder must land on one node, and naming it twice does no harm.
    rules->setAlwaysSelectPaths({"~/Downloads/", "/srv/both", "/srv/twice", "/srv/twice/"});
    rules->setNeverSelectPaths({"/home/someone/Downloads/Keep/", "/srv/both/"});
    auto tree = rules->buildPrefixTreeOfPathComponentWithSelectionRule(kResolver);
    struct Case {
        const char* path;
        std::optional<Rule> rule;
    };
    // "/srv/both" stands in both lists and neverSelect wins the tie. "DownloadsOld" gets no rule
    // because whole components are compared, not leading text. A rule also covers the folder it
    // names, not just what lies inside.
    const std::vector<Case> cases{
        {"/home/someone/Downloads/Keep/Inner/a.jpg", Rule::neverSelect},
        {"/home/someone/Downloads/Other/a.jpg", Rule::alwaysSelect},
        {"/home/someone/Downloads", Rule::alwaysSelect},
        {"/home/someone/Documents/a.jpg", std::nullopt},
        {"/home/someone/DownloadsOld/a.jpg", std::nullopt},
        {"/srv/both/x", Rule::neverSelect},
        {"/srv/twice/x", Rule::alwaysSelect},
        {"/srv/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ruleFor(*tree, c.path), c.rule) << c.path;
}

// Files in the home folder are looked up by abbreviated components, yet rules on its ancestors
// must still reach them. These cases pin that down for "/" and "/home".
TEST(AutoselectionRulesTests, LocationsAboveTheHomeFolderCoverIt) {
    struct Case {
        const char* name;
        std::vector<std::string> always;
        std::vector<std::string> never;
        const char* path;
        std::optional<Rule> rule;
    };
    // Depth decides before the kind of rule: alwaysSelect on "/home" beats neverSelect on "/". An
    // empty path is ignored and not taken for the root, so "/etc/a" stays without a rule.
    const std::vector<Case> cases{
        {"root", {}, {"/"}, "/etc/a", Rule::neverSelect},
        {"root over home", {}, {"/"}, "/home/someone/a", Rule::neverSelect},
        {"empty path", {}, {""}, "/etc/a", std::nullopt},
        {"parent of home", {}, {"/home/"}, "/home/someone/Pictures/a.jpg", Rule::neverSelect},
        {"sibling of home", {}, {"/home/other/"}, "/home/someone/a", std::nullopt},
        {"nearer ancestor wins", {"/home"}, {"/"}, "/home/someone/a", Rule::alwaysSelect},
        {"inside home wins", {"~/Downloads"}, {"/home"}, "/home/someone/Downloads/a", Rule::alwaysSelect},
        {"home itself wins", {"~"}, {"/"}, "/home/someone/a", Rule::alwaysSelect},
        {"rest of home", {"~/Downloads"}, {"/home"}, "/home/someone/Documents/a", Rule::neverSelect},
    };
    for (const auto& c : cases) {
        auto rules = ExtendedAutoselectionRules::make();
        rules->setAlwaysSelectPaths(c.always);
        rules->setNeverSelectPaths(c.never);
        auto tree = rules->buildPrefixTreeOfPathComponentWithSelectionRule(kResolver);
        EXPECT_EQ(ruleFor(*tree, c.path), c.rule) << c.name;
    }
}

TEST(AutoselectionRulesTests, JSONAndArchiveRoundTrips) {
    auto rules = ExtendedAutoselectionRules::make();
    rules->setAllowAutoselectionWithinHardlinkedGroups(true);
    rules->setAlwaysSelectPaths({"~/Downloads/"});
    rules->setNeverSelectPaths({"/Volumes/Backup/"});
    rules->setSmartSelectionRuleInfos({std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::sameSoftware("A"), false),
                                       std::make_shared<SmartSelectionRuleInfo>(
                                           SmartSelectionRule::simple(SmartSelectionRule::Kind::nonLoved), true)});
    auto exported = rules->exportJSON();
    ASSERT_TRUE(exported.ok());
    // Key order is part of the expectation: the three switches come first, then the lists.
    EXPECT_EQ(exported->keys(), (std::vector<std::string>{"allowAutoselectionWithinHardlinkedGroups",
                                                           "allowSelectionOfMembersOfInvalidMediaLibraries", "selectRandomAmongEqual",
                                                           "alwaysSelectPaths", "neverSelectPaths", "smartSelectionRuleInfos"}));
    // A rule without a name, such as NonLoved, writes no name key, while the enabled state is
    // written for both entries.
    EXPECT_EQ((*exported)["smartSelectionRuleInfos"].dump(),
              R"([{"identifier":"SameSoftware","name":"A","isEnabled":false},{"identifier":"NonLoved","isEnabled":true}])");
    // Shared by the JSON and the archive trip, so both are held to the same result. The ASSERT on
    // the size guards the indexing after it.
    auto check = [&](const ExtendedAutoselectionRules& read) {
        EXPECT_TRUE(read.allowAutoselectionWithinHardlinkedGroups());
        EXPECT_EQ(read.alwaysSelectPaths(), rules->alwaysSelectPaths());
        EXPECT_EQ(read.neverSelectPaths(), rules->neverSelectPaths());
        ASSERT_EQ(read.smartSelectionRuleInfos().size(), 2u);
        // Both sides are dereferenced because reading creates new objects; comparing the pointers
        // would fail.
        EXPECT_EQ(*read.smartSelectionRuleInfos()[0], *rules->smartSelectionRuleInfos()[0]);
        EXPECT_FALSE(read.smartSelectionRuleInfos()[0]->isEnabled());
        EXPECT_TRUE(read.smartSelectionRuleInfos()[1]->isEnabled());
    };
    auto imported = ExtendedAutoselectionRules::fromJSON(*exported);
    ASSERT_TRUE(imported.ok());
    check(**imported);
    auto keys = archivedKeys(rules);
    // In the archive the rule list is wrapped under a "$json" key.
    EXPECT_TRUE(keys["smartSelectionRuleInfos"].contains("$json"));
    auto decoded = archiveRoundTrip(rules);
    ASSERT_NE(decoded, nullptr);
    check(*decoded);
}

TEST(AutoselectionRulesTests, OneBadRuleInfoEmptiesTheList) {
    // Set up before the import, so that the messages logged during it are recorded.
    LogRecorder log;
    // NonLoved alone would be valid, but the unknown second entry discards the list as a whole.
    // The paths value is a single text where a list is required, and is not taken as a list of
    // one.
    auto imported = ExtendedAutoselectionRules::fromJSON(json(
        R"({"smartSelectionRuleInfos":[{"identifier":"NonLoved"},{"identifier":"Unknown"}],"alwaysSelectPaths":"~/Downloads"})"));
    // Bad values do not fail the import: the affected lists end up empty and each one is reported
    // in the log.
    ASSERT_TRUE(imported.ok());
    EXPECT_TRUE((*imported)->smartSelectionRuleInfos().empty());
    EXPECT_TRUE((*imported)->alwaysSelectPaths().empty());
    EXPECT_TRUE(log.contains("key smartSelectionRuleInfos is not a list of smart selection rules"));
    EXPECT_TRUE(log.contains("key alwaysSelectPaths is not a list of texts"));
}
