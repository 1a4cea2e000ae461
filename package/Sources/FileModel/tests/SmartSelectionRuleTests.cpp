/*
 * Checks the rules that propose which files to select for removal, and the record that pairs a
 * rule with an enabled flag. The rule tests cover texts, opposites, whether a rule may be
 * suggested, and JSON and data round trips; the record tests add equality, copying, key access and
 * keyed archives. The helper everyRule() feeds the text and round-trip tests, and its order must
 * match the table of expected texts. A missing flag means different things in the two stored
 * forms: enabled in JSON, disabled in a keyed archive.
 */
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"

#include <gtest/gtest.h>

#include "FileModelTestSupport.h"
#include "RulesTestSupport.h"

using namespace rulestest;
using Kind = SmartSelectionRule::Kind;

namespace {

// Lists the three rules that carry a string, then walks the enum by number from
// nonBiggestImageDimension to nonLatestAppVersion. The walk relies on the enumerators in that
// range being contiguous and needing no string. A kind added inside the range joins the result by
// itself and then needs a row at the same position in TextsOfEveryRule.
std::vector<SmartSelectionRule> everyRule() {
    std::vector<SmartSelectionRule> rules{SmartSelectionRule::sameUTIType("public.jpeg"),
                                          SmartSelectionRule::sameSoftware("Pixel Studio"),
                                          SmartSelectionRule::nonSoftwareAndOriginal("Pixel Studio")};
    for (int kind = static_cast<int>(Kind::nonBiggestImageDimension); kind <= static_cast<int>(Kind::nonLatestAppVersion); ++kind) {
        rules.push_back(SmartSelectionRule::simple(static_cast<Kind>(kind)));
    }
    return rules;
}

// Takes the rule by value and moves that copy into the record, so callers can pass a shared
// constant such as newer or older and keep using it.
SmartSelectionRuleInfoPtr info(SmartSelectionRule rule, bool isEnabled) {
    return std::make_shared<SmartSelectionRuleInfo>(std::move(rule), isEnabled);
}

}  // namespace

TEST(SmartSelectionRuleTests, TextsOfEveryRule) {
    struct Row {
        const char* identifier;
        const char* analytics;
        const char* description;
        const char* question;  // nullptr: never proposed
        bool exact;
    };
    // Neither the question nor the description can be derived from the other by one pattern:
    // "Prefer all older files for removal" goes with "Would you like to select all older files for
    // removal?", while other descriptions already start with "Select". Each text is therefore
    // spelled out in full.
    const std::vector<Row> rows{
        {"SameUTIType", "Files of Same Type", "Select all JPEG image files", "Would you like to select all JPEG image files for removal?", false},
        {"SameSoftware", "Images Edited via Pixel Studio App", "Prefer to select images that were edited via Pixel Studio app",
         "Would you like to select images that were edited via Pixel Studio app?", false},
        {"NonSoftwareAndOriginal", "Images Edited via Any App Except Pixel Studio",
         "Do not prefer to select images that were edited via Pixel Studio app", nullptr, false},
        {"NonBiggestImageDimension", "Images with Smaller Dimensions", "Select all images of smaller dimensions",
         "Would you like to select all images of smaller dimensions for removal?", false},
        {"NonSmallestImageDimension", "Images with Larger Dimensions", "Select all images of larger dimensions",
         "Would you like to select all images of larger dimensions for removal?", false},
        {"NonHighestRating", "Lower Rated Audio Files", "Select all lower rated audios",
         "Would you like to select all lower rated audios for removal?", false},
        {"NonNewestModificationDate", "Older Files", "Prefer all older files for removal",
         "Would you like to select all older files for removal?", true},
        {"NonOldestModificationDate", "Newer Files", "Prefer all newer files for removal",
         "Would you like to select all newer files for removal?", true},
        {"NonBiggestExactSize", "Smaller Files", "Select all smaller files", "Would you like to select all smaller files for removal?", false},
        {"NonSmallestExactSize", "Larger Files", "Select all larger files", "Would you like to select all larger files for removal?", false},
        {"NonLowestBitRate", "Audio Files With Higher Bitrate", "Select all higher bitrate audios",
         "Would you like to select all higher bitrate audios for removal?", false},
        {"NonHighestBitRate", "Audio Files With Lower Bitrate", "Select all lower bitrate audios",
         "Would you like to select all lower bitrate audios for removal?", false},
        {"NonFavorite", "Not Favorited Images", "Select all non-favorited images",
         "Would you like to select all non-favorited images for removal?", false},
        {"NonLoved", "Not Favorited Audio Files", "Select all non-loved audios", "Would you like to select all non-loved audios for removal?", false},
        {"NonLatestAppVersion", "Apps With Earlier Versions", "Select all earlier application versions",
         "Would you like to select all earlier application versions for removal?", false},
    };
    const auto rules = everyRule();
    // Rows and rules are matched by index alone. This must stop the test on a mismatch, because
    // the loop would otherwise read past the end of the shorter rule list.
    ASSERT_EQ(rules.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& rule = rules[i];
        EXPECT_EQ(rule.identifier(), rows[i].identifier);
        EXPECT_EQ(rule.analyticsIdentifier(), rows[i].analytics) << rows[i].identifier;
        EXPECT_EQ(rule.description(), rows[i].description) << rows[i].identifier;
        // The null pointer is turned into nullopt before a string is built, since constructing
        // std::string from a null pointer is undefined. A rule without a question must return no
        // value, not an empty string.
        EXPECT_EQ(rule.suggestionQuestion(), rows[i].question ? std::optional<std::string>(rows[i].question) : std::nullopt)
            << rows[i].identifier;
        EXPECT_EQ(rule.supportsExactEquivalences(), rows[i].exact) << rows[i].identifier;
        // Unequal booleans mean that exactly one of the two holds: a rule serves exact or similar
        // equivalences, never both and never neither. In the table only the two modification-date
        // rows are exact.
        EXPECT_NE(rule.supportsSimilarEquivalences(), rows[i].exact) << rows[i].identifier;
    }
    // A type the platform does not describe is named by its identifier.
    EXPECT_EQ(SmartSelectionRule::sameUTIType("org.example.unknown").description(), "Select all org.example.unknown files");
}

TEST(SmartSelectionRuleTests, SimpleRulesAndOpposites) {
    const auto& simple = SmartSelectionRule::simpleRules();
    // Twelve kinds are made without a string; the two ruled out in the loop below leave ten.
    ASSERT_EQ(simple.size(), 10u);
    // The order is part of the contract for the first two entries: the rule that selects older
    // files comes before the one that selects newer files.
    EXPECT_EQ(simple[0].kind(), Kind::nonNewestModificationDate);
    EXPECT_EQ(simple[1].kind(), Kind::nonOldestModificationDate);
    for (const auto& rule : simple) {
        EXPECT_NE(rule.kind(), Kind::nonLowestBitRate);
        EXPECT_NE(rule.kind(), Kind::nonFavorite);
    }
    // Each pair is tested in both directions, so the relation has to be symmetric, and the
    // one-element vectors demand exactly one opposite per rule.
    const std::vector<std::pair<Kind, Kind>> pairs{{Kind::nonNewestModificationDate, Kind::nonOldestModificationDate},
                                                   {Kind::nonBiggestImageDimension, Kind::nonSmallestImageDimension},
                                                   {Kind::nonBiggestExactSize, Kind::nonSmallestExactSize},
                                                   {Kind::nonLowestBitRate, Kind::nonHighestBitRate}};
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(SmartSelectionRule::simple(a).oppositeRules(), std::vector<SmartSelectionRule>{SmartSelectionRule::simple(b)});
        EXPECT_EQ(SmartSelectionRule::simple(b).oppositeRules(), std::vector<SmartSelectionRule>{SmartSelectionRule::simple(a)});
    }
    // These kinds have no counterpart, and the answer is then an empty list.
    for (auto kind : {Kind::nonHighestRating, Kind::nonFavorite, Kind::nonLoved, Kind::nonLatestAppVersion}) {
        EXPECT_TRUE(SmartSelectionRule::simple(kind).oppositeRules().empty());
    }
    EXPECT_TRUE(SmartSelectionRule::sameSoftware("A").oppositeRules().empty());
}

TEST(SmartSelectionRuleTests, CanSuggest) {
    // A kind is named after the file it spares: nonOldestModificationDate selects everything but
    // the oldest, hence newer. The two constants are opposites of each other, which the cases
    // below depend on.
    const auto newer = SmartSelectionRule::simple(Kind::nonOldestModificationDate);
    const auto older = SmartSelectionRule::simple(Kind::nonNewestModificationDate);
    struct Case {
        const char* name;
        SmartSelectionRule rule;
        std::vector<SmartSelectionRuleInfoPtr> infos;
        bool expected;
    };
    // Two things block a suggestion: the same rule already in the list, even if disabled, and an
    // opposite rule that is enabled. A disabled opposite does not block. The string is part of a
    // rule's identity, so software "A" is free to be suggested next to "B" but not next to a
    // disabled "A".
    const std::vector<Case> cases{
        {"empty list", newer, {}, true},
        {"enabled opposite", newer, {info(older, true)}, false},
        {"disabled opposite", newer, {info(older, false)}, true},
        {"itself, disabled", newer, {info(newer, false)}, false},
        {"unrelated", newer, {info(SmartSelectionRule::simple(Kind::nonLoved), true)}, true},
        {"other application", SmartSelectionRule::sameSoftware("A"), {info(SmartSelectionRule::sameSoftware("B"), true)}, true},
        {"same application", SmartSelectionRule::sameSoftware("A"), {info(SmartSelectionRule::sameSoftware("A"), false)}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule.canSuggest(c.infos), c.expected) << c.name;
}

TEST(SmartSelectionRuleTests, JSONAndDataRoundTrips) {
    for (const auto& rule : everyRule()) {
        auto object = exportJSON(rule);
        ASSERT_TRUE(object.ok());
        EXPECT_EQ(importJSON<SmartSelectionRule>(*object).value(), rule) << object->dump();
        // The data form is a second way to store a rule, separate from the JSON object above; the
        // keyed archive of a record keeps it under "data".
        auto data = SmartSelectionRuleInfo::dataFromRule(rule);
        ASSERT_TRUE(data.ok());
        EXPECT_EQ(SmartSelectionRuleInfo::ruleFromData(*data).value(), rule);
    }
    // The key of the string depends on the rule: "UTIType" here, "name" for sameSoftware further
    // down. A rule without a string writes its identifier alone.
    EXPECT_EQ(exportJSON(SmartSelectionRule::sameUTIType("public.png"))->dump(), R"({"identifier":"SameUTIType","UTIType":"public.png"})");
    EXPECT_EQ(exportJSON(SmartSelectionRule::simple(Kind::nonLoved))->dump(), R"({"identifier":"NonLoved"})");

    struct Case {
        const char* text;
        std::int64_t code;
    };
    // Identifiers are case-sensitive. "nonLoved" is present but matches no rule, so it is an
    // import failure and not a missing value. The next two rows lack the software name and the
    // identifier itself, and 7 is present with the wrong type.
    const std::vector<Case> failures{
        {R"({"identifier":"nonLoved"})", JSONError::importFailedCode},
        {R"({"identifier":"SameSoftware"})", JSONError::initializationFailedMissingValueCode},
        {R"({"UTIType":"public.png"})", JSONError::initializationFailedMissingValueCode},
        {R"({"identifier":7})", JSONError::initializationFailedWithWrongValueTypeCode},
    };
    for (const auto& c : failures) {
        auto rule = importJSON<SmartSelectionRule>(json(c.text));
        ASSERT_FALSE(rule.ok()) << c.text;
        EXPECT_EQ(rule.error().code(), c.code) << c.text;
    }
    EXPECT_EQ(importJSON<SmartSelectionRule>(json(R"({"identifier":"nonLoved"})")).error().description(), "Invalid identifier nonLoved");
    // Malformed bytes must come back as a failed result; an exception would fail the test as well.
    EXPECT_FALSE(SmartSelectionRuleInfo::ruleFromData(archive::Bytes{'{', 'x'}).ok());
}

TEST(SmartSelectionRuleInfoTests, EqualityCopyingAndKeys) {
    auto enabled = info(SmartSelectionRule::simple(Kind::nonLoved), true);
    auto disabled = info(SmartSelectionRule::simple(Kind::nonLoved), false);
    // Equality compares the rules and leaves the flag out. Code that cares about the flag has to
    // check isEnabled() separately, as the tests below do.
    EXPECT_EQ(*enabled, *disabled);
    auto copy = disabled->copy();
    // The copy must be a distinct object. Since equality would not notice a lost flag, the flag is
    // checked on its own.
    EXPECT_NE(copy.get(), disabled.get());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(enabled->value<std::string>("description"), "Select all non-loved audios");
    EXPECT_EQ(enabled->value<bool>("supportsSimilarEquivalences"), true);
    // A rule with no question reads by key as an empty AnyValue, not as an empty string.
    EXPECT_EQ(info(SmartSelectionRule::nonSoftwareAndOriginal("A"), true)->valueForKey("suggestionQuestion"), kv::AnyValue());
}

TEST(SmartSelectionRuleInfoTests, JSONForms) {
    auto exported = exportJSON(info(SmartSelectionRule::sameSoftware("A"), false));
    ASSERT_TRUE(exported.ok());
    // The flag sits next to the rule's own keys instead of the rule being nested, so a plain rule
    // object is also a valid record.
    EXPECT_EQ(exported->dump(), R"({"identifier":"SameSoftware","name":"A","isEnabled":false})");
    auto withoutFlag = importJSON<SmartSelectionRuleInfoPtr>(json(R"({"identifier":"NonLoved"})"));
    ASSERT_TRUE(withoutFlag.ok());
    // Without a flag the record counts as enabled.
    EXPECT_TRUE((*withoutFlag)->isEnabled());
    // An unknown identifier, a root that is no object and a missing identifier all give the same
    // wrong-type code with the key "root". Importing the bare rule is finer grained: there an
    // unknown and a missing identifier have different codes.
    for (const char* text : {R"({"identifier":"Nothing"})", R"([1])", R"({"isEnabled":true})"}) {
        auto failed = importJSON<SmartSelectionRuleInfoPtr>(json(text));
        ASSERT_FALSE(failed.ok()) << text;
        EXPECT_EQ(failed.error().code(), JSONError::initializationFailedWithWrongValueTypeCode) << text;
        EXPECT_EQ(failed.error().infoString(JSONError::kKeyKey), "root") << text;
    }
    // The flag may be absent but not of the wrong type: "yes" fails the whole import, and the
    // error names "isEnabled" instead of "root".
    auto badFlag = importJSON<SmartSelectionRuleInfoPtr>(json(R"({"identifier":"NonLoved","isEnabled":"yes"})"));
    ASSERT_FALSE(badFlag.ok());
    EXPECT_EQ(badFlag.error().infoString(JSONError::kKeyKey), "isEnabled");
}

TEST(SmartSelectionRuleInfoTests, KeyedArchive) {
    auto original = info(SmartSelectionRule::sameUTIType("public.png"), true);
    auto decoded = filemodeltest::roundTrip<SmartSelectionRuleInfo>(original);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(**decoded, *original);
    // Needed beside the comparison above, which would pass with the flag lost.
    EXPECT_TRUE((*decoded)->isEnabled());
    auto keys = archivedKeys(original);
    EXPECT_TRUE(keys["data"].is_binary());

    // Builds an archive by hand under the real class name with the rule data but no flag. Such an
    // archive decodes as disabled, the reverse of the JSON default.
    auto withoutFlag = std::make_shared<filemodeltest::HandWritten>(SmartSelectionRuleInfo::kArchiveClassName, [](archive::Encoder& e) {
        e.encodeData("data", SmartSelectionRuleInfo::dataFromRule(SmartSelectionRule::simple(Kind::nonLoved)).value());
    });
    auto disabled = filemodeltest::roundTrip<SmartSelectionRuleInfo>(withoutFlag);
    ASSERT_TRUE(disabled.ok());
    EXPECT_FALSE((*disabled)->isEnabled());
    // The rule data is required: an archive with only the flag must fail to decode instead of
    // giving a record without a rule.
    auto withoutData = std::make_shared<filemodeltest::HandWritten>(SmartSelectionRuleInfo::kArchiveClassName,
                                                                    [](archive::Encoder& e) { e.encodeBool("isEnabled", true); });
    EXPECT_FALSE(filemodeltest::roundTrip<SmartSelectionRuleInfo>(withoutData).ok());
}
