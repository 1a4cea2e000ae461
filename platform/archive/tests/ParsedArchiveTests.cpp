// An archive parsed once and then decoded answers as unarchive() does for the same bytes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ArchiveFixtures.h"
#include "platform/archive/ParsedArchive.h"
#include "platform/archive/WireFormat.h"

using namespace archivetest;

namespace {

// What a decode gave, in a form two decodes can be compared by: the error's code, or the root's
// class with its first leaf's name and whether its two links share one object.
std::string outcome(const quorin::Result<CodablePtr>& decoded) {
    // Gives only the code, so two refusals compare as equal even if their descriptions differ.
    if (!decoded.ok()) return "error " + std::to_string(decoded.error().code());
    // A successful decode may still hold a null root, so this must come before the pointer is
    // used.
    if (!*decoded) return "nil";
    const auto pair = std::dynamic_pointer_cast<const Pair>(*decoded);
    if (!pair) return (*decoded)->archiveClassName();
    const auto leaf = std::dynamic_pointer_cast<const Leaf>(pair->first);
    // Compares the two links as pointers, not by name: two separate leaves both named "kept" would
    // read as "apart". A first link that is no leaf shows as "?".
    return "pair of " + (leaf ? leaf->name : std::string("?")) + (pair->first == pair->second ? ", shared" : ", apart");
}

// Returns a value, so it cannot use ASSERT. A failure is recorded and empty bytes are returned in
// its place.
Bytes archived(const CodablePtr& root) {
    auto bytes = archive(root);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : Bytes();
}

}  // namespace

TEST(ParsedArchiveTests, ADecodedParsedArchiveAnswersAsUnarchiveDoes) {
    auto leaf = std::make_shared<Leaf>("kept");
    auto pair = std::make_shared<Pair>();
    pair->first = leaf;
    pair->second = leaf;
    const Bytes pairBytes = archived(pair);
    const Bytes nilBytes = archived(nullptr);
    const Bytes notAnArchive = nlohmann::json::to_cbor(nlohmann::json{{"some", "map"}});
    Limits shallow;
    shallow.maxDepth = 1;  // the pair's links nest one level deeper
    Limits small;
    // One byte less than the pair's archive takes, so that archive exceeds the limit by exactly
    // one.
    small.maxBytes = pairBytes.size() - 1;
    Limits fewObjects;
    // The pair and its shared leaf are two objects, one more than this allows.
    fewObjects.maxObjects = 1;

    struct Case {
        const char* what;
        const Bytes* bytes;
        AllowedClasses allowed;
        // Limits for parsing and for decoding are set apart, because a tree may be parsed under
        // wide limits and then decoded under narrow ones.
        Limits parsedUnder;
        Limits decodedUnder;
        std::string expected;
    };
    const Case cases[] = {
        {"a shared leaf", &pairBytes, {"Test.Pair"}, {}, {}, "pair of kept, shared"},
        {"a nil root", &nilBytes, {"Test.Pair"}, {}, {}, "nil"},
        {"a root class not allowed", &pairBytes, {"Test.Leaf"}, {}, {}, "error " + std::to_string(kClassNotAllowed)},
        {"a map that is no archive", &notAnArchive, {"Test.Pair"}, {}, {}, "error " + std::to_string(kMalformed)},
        {"bytes over the limit", &pairBytes, {"Test.Pair"}, small, small, "error " + std::to_string(kTooLarge)},
        {"more objects than the limit", &pairBytes, {"Test.Pair"}, {}, fewObjects, "error " + std::to_string(kTooLarge)},
        // Parsed under wider limits than the decode's: the decode still refuses what its own refuse.
        {"parsed deeper than the decode allows", &pairBytes, {"Test.Pair"}, {}, shallow, "error " + std::to_string(kTooDeep)},
        {"parsed larger than the decode allows", &pairBytes, {"Test.Pair"}, {}, small, "error " + std::to_string(kTooLarge)},
    };
    for (const auto& c : cases) {
        auto o = options(c.allowed);
        o.limits = c.decodedUnder;
        // The direct decode is held to the expected text first, so the comparison below cannot
        // pass by both ways being wrong alike.
        const auto direct = outcome(unarchive(*c.bytes, o));
        EXPECT_EQ(direct, c.expected) << c.what;
        auto parsed = ParsedArchive::parse(*c.bytes, c.parsedUnder);
        // A refusal may come from the parse or from the later decode, and either counts as the
        // outcome. Bytes over the limit under small stop at the parse; with default parse limits
        // the same bytes parse and are refused by the decode. The parsed archive is moved in, so
        // each one serves a single decode.
        const auto throughParse = parsed.ok() ? outcome(unarchive(std::move(*parsed), o)) : outcome(parsed.error());
        EXPECT_EQ(throughParse, direct) << c.what;
    }
}

TEST(ParsedArchiveTests, TheParsedTreeShowsTheArchiveBeforeItIsDecodedAsItsRootClass) {
    const Bytes bytes = archived(std::make_shared<Leaf>("seen"));
    auto parsed = ParsedArchive::parse(bytes, {});
    ASSERT_TRUE(parsed.ok()) << quorin::describe(parsed.error());
    // A reference into the parsed archive. All looks at the tree must come before the archive is
    // moved into unarchiveAs below.
    const auto& tree = parsed->tree();
    const auto objects = tree.find(CborTree::root(), wire::kObjectsKey);
    ASSERT_TRUE(objects);
    ASSERT_EQ(tree.at(*objects).size, 1u);
    const auto className = tree.find(tree.firstElement(*objects), wire::kClassKey);
    ASSERT_TRUE(className);
    EXPECT_EQ(tree.text(*className), "Test.Leaf");

    auto typed = unarchiveAs<Leaf>(std::move(*parsed), options({"Test.Leaf"}));
    ASSERT_TRUE(typed.ok()) << quorin::describe(typed.error());
    ASSERT_TRUE(*typed);
    EXPECT_EQ((*typed)->name, "seen");

    // Parsed anew because the first archive was given away to the decode above.
    auto again = ParsedArchive::parse(bytes, {});
    ASSERT_TRUE(again.ok());
    // Test.Leaf is allowed here, so the refusal comes from asking for a Pair and not from the
    // class list: kTypeMismatch, not kClassNotAllowed.
    auto mistyped = unarchiveAs<Pair>(std::move(*again), options({"Test.Leaf"}));
    ASSERT_FALSE(mistyped.ok());
    EXPECT_EQ(mistyped.error().code(), kTypeMismatch);
}
