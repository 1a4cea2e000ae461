/*
 * Checks the exclusion rules that scan rules keep by path and by path extension, from the
 * membership mode of a single rule up to the path lists worked out from a whole map. One helper
 * copies the default scan rules and fills both maps, and the archive, JSON and path tests start
 * from that same set. Rules with missing or odd keys are made through HandWritten, which writes
 * what a case gives under the class name of the real rule, so the ordinary decoder reads them.
 * Constructing and decoding fall back to different modes, and both fallbacks are pinned here.
 */
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"

#include <gtest/gtest.h>

#include "FileModelTestSupport.h"
#include "RulesTestSupport.h"

using namespace rulestest;
using filemodeltest::HandWritten;

namespace {

// Builds an ignored rule. The internal flag comes last here, so that most callers can leave it
// out, while the constructor takes it first.
ExclusionRulePtr ignored(ContainerMembershipMode mode, std::vector<std::string> paths = {}, bool isInternal = false) {
    return std::make_shared<const ExclusionRule>(isInternal, mode, std::move(paths));
}

// The lone argument is not the ignored flag: a rule made this way is not ignored even when it is
// true, as ConstructionAndArchive checks.
ExclusionRulePtr notIgnored() { return std::make_shared<const ExclusionRule>(false); }

// The copy leaves the shared defaults untouched. The path entries differ in mode, internal flag
// and inner paths, so a round trip that lost one of these would show, and both home-relative and
// absolute keys are present for the path test.
std::shared_ptr<ExtendedScanRules> rulesWithMaps() {
    auto rules = ExtendedScanRules::makeCopy(*ScanRules::defaultRules());
    rules->setExclusionRulesByPathExtension({{"photoslibrary", ignored(ContainerMembershipMode::untouchable)}});
    rules->setExclusionRulesByPath({
        {"~/Library/", ignored(ContainerMembershipMode::transparent, {"~/Library/Mobile Documents/"}, true)},
        {"~/Projects/", notIgnored()},
        {"~/Music/", std::make_shared<const ExclusionRule>(true, ContainerMembershipMode::regular, std::vector<std::string>{})},
        {"/Volumes/Gone/", ignored(ContainerMembershipMode::regular)},
        {"", ignored(ContainerMembershipMode::regular, {"~/Inside/"})},
    });
    return rules;
}

}  // namespace

TEST(ContainerMembershipModeTests, IdentifiersAndOrder) {
    EXPECT_EQ(containerMembershipModeFromId("Transparent"), ContainerMembershipMode::transparent);
    // Identifiers are case-sensitive: the mode is spelled "Regular", so the lower-case form names
    // nothing.
    EXPECT_FALSE(containerMembershipModeFromId("regular").has_value());
    // The second argument is the fallback for an unknown identifier.
    EXPECT_EQ(ContainerMembershipModeBox::box("regular", ContainerMembershipMode::untouchable)->boxed(),
              ContainerMembershipMode::untouchable);
    // The fallback differs from the expected mode, so the result shows that the identifier was
    // read.
    EXPECT_EQ(ContainerMembershipModeBox::box("Regular", ContainerMembershipMode::untouchable)->boxed(),
              ContainerMembershipMode::regular);
    // The expected order goes from untouchable through transparent to regular; the boxed list has
    // to follow the same order, element by element.
    const std::array<ContainerMembershipMode, 3> expected{ContainerMembershipMode::untouchable, ContainerMembershipMode::transparent,
                                                          ContainerMembershipMode::regular};
    EXPECT_EQ(modesInCheckingOrder(), expected);
    const auto& boxes = ContainerMembershipModeBox::orderedModesBox();
    // Fatal on a wrong size, because the loop below indexes three boxes.
    ASSERT_EQ(boxes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(boxes[i]->boxed(), expected[i]);
    // Two separate boxes of one mode, so equality and hash have to come from the mode and not from
    // the address.
    ContainerMembershipModeBox a(ContainerMembershipMode::transparent), b(ContainerMembershipMode::transparent);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, *ContainerMembershipModeBox::regularBox());
    EXPECT_EQ(a.value<std::string>("id"), "Transparent");
}

TEST(ExclusionRuleTests, ConstructionAndArchive) {
    // A rule constructed without a mode is regular; one decoded without a mode is transparent, see
    // DecodingFallbacks.
    ExclusionRule kept(true);
    EXPECT_FALSE(kept.isIgnored());
    EXPECT_EQ(kept.membershipMode(), ContainerMembershipMode::regular);
    auto rule = ignored(ContainerMembershipMode::untouchable, {"~/a/", "~/b/"}, true);
    EXPECT_TRUE(rule->isIgnored());
    auto decoded = filemodeltest::roundTrip<ExclusionRule>(rule);
    ASSERT_TRUE(decoded.ok());
    // Both sides are dereferenced so that the rules are compared by value; the decoded rule is
    // another object.
    EXPECT_EQ(**decoded, *rule);
}

// A missing or unknown mode decodes as transparent, and a missing ignored flag as false. The
// "unknown mode" case also shows that a bad mode does not spoil the flag written beside it.
TEST(ExclusionRuleTests, DecodingFallbacks) {
    struct Case {
        const char* name;
        std::function<void(archive::Encoder&)> write;
        bool isIgnored;
        ContainerMembershipMode mode;
    };
    const std::vector<Case> cases{
        {"unknown mode", [](archive::Encoder& e) { e.encodeString("membershipMode", "Opaque"); e.encodeBool("isIgnored", true); },
         true, ContainerMembershipMode::transparent},
        {"lower-case mode", [](archive::Encoder& e) { e.encodeString("membershipMode", "regular"); }, false,
         ContainerMembershipMode::transparent},
        {"nothing at all", [](archive::Encoder&) {}, false, ContainerMembershipMode::transparent},
        {"regular", [](archive::Encoder& e) { e.encodeString("membershipMode", "Regular"); }, false, ContainerMembershipMode::regular},
    };
    for (const auto& c : cases) {
        // The hand-written object carries the rule's own class name, so the decoder builds an
        // ExclusionRule from the keys of this case.
        auto written = std::make_shared<HandWritten>(ExclusionRule::kArchiveClassName, c.write);
        auto decoded = filemodeltest::roundTrip<ExclusionRule>(written);
        ASSERT_TRUE(decoded.ok()) << c.name;
        EXPECT_EQ((*decoded)->isIgnored(), c.isIgnored) << c.name;
        EXPECT_EQ((*decoded)->membershipMode(), c.mode) << c.name;
        // No case writes these last two keys, so both checks are about their defaults.
        EXPECT_FALSE((*decoded)->isInternal()) << c.name;
        EXPECT_TRUE((*decoded)->pathsToEnumerate().empty()) << c.name;
    }
}

TEST(ExtendedScanRulesTests, StartsFromTheScanRulesWithEmptyMaps) {
    // Similars detection tells the two ways of starting apart: it is off in plain rules and on in
    // a copy of the defaults.
    auto plain = ExtendedScanRules::make();
    EXPECT_FALSE(plain->similarsDetectionEnabled());
    auto fromDefaults = ExtendedScanRules::makeCopy(*ScanRules::defaultRules());
    EXPECT_TRUE(fromDefaults->similarsDetectionEnabled());
    EXPECT_TRUE(fromDefaults->exclusionRulesByPath().empty());
    EXPECT_EQ(fromDefaults->minTestedVersonByNodeType().size(), 2u);
    auto exported = fromDefaults->exportJSON();
    ASSERT_TRUE(exported.ok());
    auto keys = exported->keys();
    // The two maps are the last of the 24 exported keys, at positions 22 and 23, and the extension
    // map comes first. A new scan rule key shifts these numbers.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[22], "exclusionRulesByPathExtension");
    EXPECT_EQ(keys[23], "exclusionRulesByPath");
    EXPECT_EQ((*exported)["exclusionRulesByPath"].dump(), "{}");
}

TEST(ExtendedScanRulesTests, ArchiveHoldsRuleObjectsAndRoundTrips) {
    auto rules = rulesWithMaps();
    auto keys = archivedKeys(rules);
    // The map is archived as a dictionary whose values are references to rule objects, not as
    // rules written in place.
    ASSERT_TRUE(keys["exclusionRulesByPath"].contains("$dict"));
    EXPECT_TRUE(keys["exclusionRulesByPath"]["$dict"]["~/Library/"].contains("$ref"));
    auto decoded = archiveRoundTrip(rules);
    ASSERT_NE(decoded, nullptr);
    // With equal sizes and every original key found below, the two maps hold the same keys. A
    // missing key would make at() throw.
    ASSERT_EQ(decoded->exclusionRulesByPath().size(), rules->exclusionRulesByPath().size());
    for (const auto& [key, rule] : rules->exclusionRulesByPath()) EXPECT_EQ(*decoded->exclusionRulesByPath().at(key), *rule) << key;
    EXPECT_EQ(*decoded->exclusionRulesByPathExtension().at("photoslibrary"), *ignored(ContainerMembershipMode::untouchable));
    EXPECT_TRUE(decoded->similarsDetectionEnabled());

    auto empty = archiveRoundTrip(ExtendedScanRules::make());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->exclusionRulesByPath().empty());
}

TEST(ExtendedScanRulesTests, JSONRoundTripAndDamagedMaps) {
    auto rules = rulesWithMaps();
    auto exported = rules->exportJSON();
    ASSERT_TRUE(exported.ok());
    // The full text pins the order of a rule's keys too, and that an empty path list is written
    // out and not left off.
    EXPECT_EQ((*exported)["exclusionRulesByPathExtension"].dump(),
              R"({"photoslibrary":{"isIgnored":true,"membershipMode":"Untouchable","pathsToEnumerate":[],"isInternal":false}})");
    auto imported = ExtendedScanRules::fromJSON(*exported);
    ASSERT_TRUE(imported.ok());
    // Comparing the two exports as text covers both maps and the other scan rules in one step.
    EXPECT_EQ((*imported)->exportJSON()->dump(), exported->dump());

    // Starts recording before the import, whose message is looked for below.
    LogRecorder log;
    // The flag is text where a boolean is needed. The map ends up empty and a message is logged,
    // yet the import as a whole succeeds.
    auto damaged = ExtendedScanRules::fromJSON(json(R"({"exclusionRulesByPath": {"~/a/": {"isIgnored": "yes"}}})"));
    ASSERT_TRUE(damaged.ok());
    EXPECT_TRUE((*damaged)->exclusionRulesByPath().empty());
    EXPECT_TRUE(log.contains("key exclusionRulesByPath is not a dictionary of exclusion rules"));
}

TEST(ExtendedScanRulesTests, IgnoredAndWhitelistedPaths) {
    // The first URL is the home folder, so "~/Music/" becomes "/home/someone/Music", without the
    // trailing slash.
    TZURLResolver resolver(FileUrl("/home/someone", true), FileUrl("/", true));
    auto paths = rulesWithMaps()->ignoredAndWhitelistedPaths(resolver);
    // Key order; the regular non-ignored rule and the key that does not expand give nothing.
    EXPECT_EQ(paths.ignored, (std::vector<std::string>{"/Volumes/Gone", "/home/someone/Library", "/home/someone/Music"}));
    // The whitelist comes from the inner paths of an ignored rule: "~/Library/" is ignored while
    // "~/Library/Mobile Documents/" inside it is still to be enumerated.
    EXPECT_EQ(paths.whitelisted, (std::vector<std::string>{"/home/someone/Library/Mobile Documents"}));
}
