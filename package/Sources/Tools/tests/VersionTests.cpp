/*
 * Covers version numbers from text to JSON: parsing, order, equality, hashing, description, labels
 * and the import errors. A version is a list of integers with a release label, and the tests hold
 * its comparisons to one rule: trailing zeros do not count, the numbers decide first and the label
 * breaks ties. Tables drive parsing and import, where an empty optional marks the opposite outcome
 * in each: a failed parse in the first, a successful import in the second.
 */
#include "Tools/Sources/Version.h"

#include <unordered_set>

#include <gtest/gtest.h>

using quorin::Version;
using Label = Version::Label;

TEST(VersionTests, ParsingTable) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::int64_t>> components;
        Label label;
    };
    // Each run of digits becomes a component, even one that belongs to the label: "1.0-RC1" gives
    // 1, 0, 1. Label text that is not recognised as a whole falls back to release, as "alpha beta"
    // and the spelled-out "release candidate" do. Text that yields no component fails to parse,
    // which is why 9223372036854775808, one past the 64-bit limit and the only run, gives nothing.
    const std::vector<Case> cases = {
        {"abc", std::nullopt, Label::release},
        {"", std::nullopt, Label::release},
        {"v2", std::vector<std::int64_t>{2}, Label::release},
        {"1.0-RC1", std::vector<std::int64_t>{1, 0, 1}, Label::releaseCandidate},
        {"1.0 release candidate", std::vector<std::int64_t>{1, 0}, Label::release},
        {"2.9.8 (1234)", std::vector<std::int64_t>{2, 9, 8, 1234}, Label::release},
        {"1.0b3", std::vector<std::int64_t>{1, 0, 3}, Label::beta},
        {"10.5 Beta 2", std::vector<std::int64_t>{10, 5, 2}, Label::beta},
        {"2.0 alpha beta", std::vector<std::int64_t>{2, 0}, Label::release},
        {"3 dev", std::vector<std::int64_t>{3}, Label::development},
        {"4.1GM", std::vector<std::int64_t>{4, 1}, Label::goldenMaster},
        // Runs too large for 64 bits are skipped, not clamped; the rest keep their order.
        {"1.99999999999999999999.2", std::vector<std::int64_t>{1, 2}, Label::release},
        {"9223372036854775807", std::vector<std::int64_t>{9223372036854775807LL}, Label::release},
        {"9223372036854775808", std::nullopt, Label::release},
        // Digits outside ASCII cut nothing loose and read as nothing.
        {"1.\xd9\xa3.2", std::vector<std::int64_t>{1, 2}, Label::release},
    };
    for (const auto& c : cases) {
        auto parsed = Version::parse(c.text);
        // Stops the test on a mismatch, since the checks below read both optionals.
        ASSERT_EQ(parsed.has_value(), c.components.has_value()) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->components(), *c.components) << c.text;
        EXPECT_EQ(parsed->label(), c.label) << c.text;
    }
}

TEST(VersionTests, OrderAgreesWithEqualityAndHash) {
    const Version v29({2, 9});
    const Version v290({2, 9, 0});
    const Version v2900({2, 9, 0, 0});
    EXPECT_EQ(v29, v290);
    EXPECT_EQ(v29, v2900);
    EXPECT_FALSE(v29 < v290);
    EXPECT_FALSE(v290 < v29);
    // Equal versions must hash alike, or the set below could hold the same version more than once.
    EXPECT_EQ(v29.hash(), v2900.hash());
    std::unordered_set<Version> set{v29, v290, v2900};
    EXPECT_EQ(set.size(), 1u);

    // 1.0.0 and 1.0 have equal numbers, so the label decides and beta comes before release.
    EXPECT_LT(Version({1, 0, 0}, Label::beta), Version({1, 0}));
    EXPECT_LT(Version({1, 0}, Label::beta), Version({1, 0}));
    EXPECT_NE(Version({1, 0}, Label::beta), Version({1, 0}));
    // Components compare as numbers; as text, "10" would come before "9".
    EXPECT_LT(Version({1, 9}), Version({1, 10}));
    EXPECT_LT(Version({2, 9}), Version({2, 9, 1}));
    // A higher number wins over a lower label: 3 development comes after 2.99 release.
    EXPECT_GT(Version({3}, Label::development), Version({2, 99}));
    EXPECT_LE(v29, v290);
    EXPECT_GE(v29, v290);
}

TEST(VersionTests, Description) {
    // The label follows the numbers without a space, and release is written out too.
    EXPECT_EQ(Version({2, 9, 8}).description(), "2.9.8release");
    EXPECT_EQ(Version({1, 0, 3}, Label::beta).description(), "1.0.3beta");
    EXPECT_EQ(Version::labelName(Label::releaseCandidate), "release candidate");
}

TEST(VersionTests, LabelsFromRawValuesAndText) {
    // A raw value outside the known labels gives nothing, while empty text below reads as release.
    EXPECT_FALSE(Version::labelFromRawValue(0));
    EXPECT_FALSE(Version::labelFromRawValue(7));
    EXPECT_EQ(Version::labelFromRawValue(4), Label::releaseCandidate);
    // Letter case does not matter in label text.
    EXPECT_EQ(Version::labelFromText("ALPHA"), Label::alpha);
    EXPECT_EQ(Version::labelFromText(""), Label::release);
}

TEST(VersionTests, JSONRoundTripAndErrors) {
    using namespace quorin;
    for (const auto& version : {Version({2, 9, 8}), Version({1, 0}, Label::releaseCandidate)}) {
        auto exported = exportJSON(version);
        ASSERT_TRUE(exported.ok());
        auto imported = importJSON<Version>(*exported);
        ASSERT_TRUE(imported.ok());
        // Compares the component lists themselves, because version equality would not notice a
        // lost trailing zero in 1.0.
        EXPECT_EQ(imported->components(), version.components());
        EXPECT_EQ(imported->label(), version.label());
    }
    // Release is exported as an empty label, unlike in the description, where it is spelled out.
    EXPECT_EQ(exportJSON(Version({2, 9, 8}))->dump(), R"({"components":[2,9,8],"label":""})");

    struct Case {
        const char* json;
        std::optional<std::int64_t> errorCode;
        std::string typeName;
        std::string key;
    };
    // A missing label is accepted and means release, but a label that is null or a number is an
    // error reported against Version.Label. A missing "components" gives code 0 and one of the
    // wrong type gives code 1, also when only an element is wrong, as in [1,"0"]. A top-level
    // array gives code 5 and names neither type nor key.
    const std::vector<Case> cases = {
        {R"({"label":"b"})", 0, "Version", "components"},
        {R"({"components":"1.0"})", 1, "Version", "components"},
        {R"({"components":[1,"0"]})", 1, "Version", "components"},
        {R"({"components":[1],"label":null})", 0, "Version.Label", "self"},
        {R"({"components":[1],"label":3})", 0, "Version.Label", "self"},
        {R"({"components":[1]})", std::nullopt, "", ""},
        {R"([1])", 5, "", ""},
    };
    for (const auto& c : cases) {
        // The parse result is used unchecked, so each row must be well-formed JSON; the errors
        // tested here come from the import.
        auto imported = importJSON<Version>(*Value::parse(c.json));
        ASSERT_EQ(imported.ok(), !c.errorCode) << c.json;
        if (imported.ok()) {
            EXPECT_EQ(imported->label(), Label::release);
            // A successful import has no error to look at.
            continue;
        }
        EXPECT_TRUE(imported.error().is(JSONError::kDomain, *c.errorCode)) << c.json;
        EXPECT_EQ(imported.error().infoString(JSONError::kTypeKey), c.typeName) << c.json;
        EXPECT_EQ(imported.error().infoString(JSONError::kKeyKey), c.key) << c.json;
    }
}
