/*
 * Runs groups of duplicate copies through the JSON export and back, and compares a tested group
 * with a reference group. A copy is written as an abbreviated scan location, a path relative to it
 * and an optional selection, and the import joins these again through the same resolver. Groups
 * are sorted on export, so the expectations here rest on sorted positions and not on the order in
 * which a test lists its copies. The last tests check that text handed out piece by piece equals
 * the dump of the whole object, also when threads prepare the pieces, and that an error from the
 * receiver stops the writing.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ScanningService/Sources/Export/EquivalenceComparison.h"
#include "ScanningService/Sources/Export/EquivalenceExport.h"
#include "platform/error/Error.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

using Duplicate = Equivalence::Duplicate;

// The resolver takes home_ as the home folder, so paths below it are abbreviated with "~", while
// elsewhere_ gives a folder that has to be written in full.
class EquivalenceExportTests : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(home_.path() / "Pictures"); }

    // The folder flag becomes part of the URL. A folder below the home is expected with a trailing
    // slash, as in "~/Pictures/".
    FileUrl inHome(const std::string& relative, bool folder = false) const {
        return FileUrl(home_.path() / relative, folder);
    }
    // Builds a copy whose scan location is the Pictures folder, so the exported path is the given
    // relative name. Leaving out autoselect means that the selection is unknown, which is a third
    // state beside true and false.
    Duplicate copy(const std::string& relative, std::optional<bool> autoselect = std::nullopt) const {
        return Duplicate{inHome("Pictures", true), inHome("Pictures/" + relative), autoselect};
    }
    JSONObject exported(const Duplicate& duplicate) const {
        auto object = duplicate.exportJSONObject(resolver_);
        EXPECT_TRUE(object.ok());
        return *object;
    }

    // The temporary folders have to be declared before resolver_: members are initialized in
    // declaration order, and the resolver's initializer reads home_.path().
    quorin::testing::TempDir home_;
    quorin::testing::TempDir elsewhere_;
    TZURLResolver resolver_{FileUrl(home_.path(), true), FileUrl("/", true)};
};

}  // namespace

TEST_F(EquivalenceExportTests, ScanLocationsAreWrittenAbbreviated) {
    struct Case {
        const char* name;
        FileUrl scanLocation;
        std::string expected;
    };
    // The home itself becomes "~" without a slash, whereas folders below it or outside it end in
    // one. The root stays a single slash and does not become two.
    const Case cases[] = {
        {"home", FileUrl(home_.path(), true), "~"},
        {"root", FileUrl("/", true), "/"},
        {"folder in home", inHome("Pictures", true), "~/Pictures/"},
        {"folder elsewhere", FileUrl(elsewhere_.path(), true), elsewhere_.path().native() + "/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The copy lies directly in the scan location, so the relative path is "a.jpg" in each row
        // and just the scan location varies.
        const auto object = exported(Duplicate{test.scanLocation, test.scanLocation.appending("a.jpg"), std::nullopt});
        EXPECT_EQ(object["scanLocation"].stringValue(), test.expected);
        EXPECT_EQ(object["path"].stringValue(), "a.jpg");
        // The import turns both back into the same locations.
        auto imported = Duplicate::importJSONObject(object, resolver_);
        ASSERT_TRUE(imported.ok());
        EXPECT_EQ(imported->location.path(), test.scanLocation.appending("a.jpg").path());
        EXPECT_EQ(imported->scanLocation.path(), test.scanLocation.path());
    }
}

// A scan location can itself be the duplicate. Its relative path is then the empty string, which
// the import must accept and resolve to the scan location itself. An empty scanLocation, by
// contrast, is refused, as the table of import errors shows.
TEST_F(EquivalenceExportTests, CopyAtItsScanLocationHasAnEmptyPath) {
    const auto scanLocation = inHome("Pictures", true);
    const auto object = exported(Duplicate{scanLocation, scanLocation, true});
    EXPECT_EQ(object["path"].stringValue(), "");
    auto imported = Duplicate::importJSONObject(object, resolver_);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported->location.path(), scanLocation.path());
    EXPECT_EQ(imported->autoselect, std::optional<bool>(true));
}

// An unknown selection is expressed by leaving the key out, so the import can tell it from false.
// The comparison keeps that distinction: an unknown value on either side gives Undefined and not a
// mismatch.
TEST_F(EquivalenceExportTests, UnknownSelectionWritesNoKeyAndComparesUndefined) {
    const auto object = exported(copy("a.jpg"));
    EXPECT_FALSE(object.contains("autoselect"));
    auto imported = Duplicate::importJSONObject(object, resolver_);
    ASSERT_TRUE(imported.ok());
    EXPECT_FALSE(imported->autoselect.has_value());

    using Result = Duplicate::Difference::AutoselectionComparisonResult;
    struct Case {
        std::optional<bool> tested, reference;
        Result verdict;
    };
    // The verdict is seen from the tested side. Selected although the reference is not gives
    // FalsePositive; not selected although the reference is gives FalseNegative.
    const Case cases[] = {
        {std::nullopt, true, Result::Undefined}, {false, std::nullopt, Result::Undefined},
        {true, true, Result::OK},                {false, false, Result::OK},
        {true, false, Result::FalsePositive},    {false, true, Result::FalseNegative},
    };
    for (const auto& test : cases) {
        // Both copies have the same name and scan location, so the verdict can come from the
        // selection alone.
        EXPECT_EQ(Duplicate::Difference::fromDuplicates(copy("a", test.tested), copy("a", test.reference)), test.verdict);
    }
    // The raw values are the text used in the exported file, so each verdict must come back from
    // its own raw value.
    for (auto verdict : {Result::OK, Result::FalsePositive, Result::FalseNegative, Result::Undefined}) {
        EXPECT_EQ(Duplicate::Difference::fromRawValue(Duplicate::Difference::rawValue(verdict)), verdict);
    }
    // The lookup goes by the raw value and not by the enumerator's name, so "OK" in capitals finds
    // nothing.
    EXPECT_FALSE(Duplicate::Difference::fromRawValue("OK").has_value());
}

// Equality looks at the locations of the copies in their order, without regard to letter case. The
// two groups differ in kind, differences, scan location and case, and still count as equal.
TEST_F(EquivalenceExportTests, EqualityIgnoresCaseKindAndScanLocation) {
    const Equivalence a{EquivalenceKind::exactHash, {copy("A.jpg"), copy("b.JPG")}, {}};
    Equivalence b{EquivalenceKind::similarImage, {copy("a.jpg"), copy("B.jpg")}, {EquivalenceDifference::name}};
    // Moves just the scan location; the location of the copy stays the same, and that is what
    // equality reads.
    b.duplicates[0].scanLocation = FileUrl("/", true);
    EXPECT_EQ(a, b);
    // Equal groups must have equal hashes, or a hashed container would keep both. The hash
    // therefore has to ignore the same things as the equality does.
    EXPECT_EQ(a.hash(), b.hash());
    // A missing copy makes the groups unequal, and so does the same pair in the opposite order, as
    // the next line checks. Equality does not sort the copies first.
    EXPECT_NE(a, (Equivalence{EquivalenceKind::exactHash, {copy("a.jpg")}, {}}));
    EXPECT_NE(a, (Equivalence{EquivalenceKind::exactHash, {copy("b.jpg"), copy("a.jpg")}, {}}));
}

TEST_F(EquivalenceExportTests, GroupsRoundTripSortedWithNamesThatAreNotUTF8) {
    // The copies are listed as z, the name with invalid bytes, then a, and come out as a, z,
    // invalid bytes. The timing of 12.5 is there to show that it is not exported.
    const ExportableOutput output{{Equivalence{EquivalenceKind::exactAudioHash,
                                               {copy("z.mp3", true), copy("\xFF\xFE.mp3", false), copy("a.mp3")},
                                               {EquivalenceDifference::name, EquivalenceDifference::dateOfModification}}},
                                  12.5};
    auto object = output.exportJSONObject(resolver_);
    ASSERT_TRUE(object.ok());
    const auto group = (*object)["equivalences"].at(0);
    EXPECT_EQ(group["type"].stringValue(), "exact audio hash");
    // The differences are written in the order DateOfModification, Name, although the group was
    // given name first. A fixed order keeps the output of equal sets the same.
    EXPECT_EQ(group["differences"].dump(), R"(["DateOfModification","Name"])");
    EXPECT_EQ(group["duplicates"].at(0)["path"].stringValue(), "a.mp3");
    EXPECT_EQ(group["duplicates"].at(1)["path"].stringValue(), "z.mp3");
    // Timing stays out of the file, so the import further down reports 0 and not 12.5.
    EXPECT_FALSE(object->contains("timing"));

    // The object goes through text and the parser, and is not handed straight to the import. This
    // way the name that is not UTF-8 has to survive as a JSON string too.
    auto text = object->dump(2);
    auto parsed = Value::parse(text);
    ASSERT_TRUE(parsed.ok());
    auto imported = ExportableOutput::importJSON(*parsed, resolver_);
    ASSERT_TRUE(imported.ok()) << describe(imported.error());
    EXPECT_EQ(imported->timing, 0);
    ASSERT_EQ(imported->equivalences.size(), 1u);
    const auto& back = imported->equivalences[0];
    EXPECT_EQ(back.equivalenceKind, EquivalenceKind::exactAudioHash);
    EXPECT_EQ(back.differences, output.equivalences[0].differences);
    ASSERT_EQ(back.duplicates.size(), 3u);
    EXPECT_EQ(back.duplicates[0].location.path(), copy("a.mp3").location.path());
    EXPECT_EQ(back.duplicates[1].location.path(), copy("z.mp3").location.path());
    // The raw bytes of the name are back after the import. The selection false, checked next, is
    // still attached to it, so sorting moved whole copies and not just their paths.
    EXPECT_EQ(back.duplicates[2].location.path(), copy("\xFF\xFE.mp3").location.path());
    EXPECT_EQ(back.duplicates[2].autoselect, std::optional<bool>(false));
}

TEST_F(EquivalenceExportTests, CanonicallyEquivalentPathsSortTogether) {
    // "é" decomposed sorts as the precomposed one (after "z"), not as an "e" (before "f").
    std::vector<Duplicate> copies = {copy("\xC3\xA9.jpg"), copy("z.jpg"), copy("e\xCC\x81.jpg"), copy("f.jpg")};
    // Compared by bytes, the decomposed name would come first, since it starts with a plain "e".
    // The expected order is f, z and then both spellings of "é".
    sortDuplicatesByLocation(copies);
    EXPECT_EQ(copies[0].location.lastPathComponent(), "f.jpg");
    EXPECT_EQ(copies[1].location.lastPathComponent(), "z.jpg");
    // The order of the two spellings between themselves is left open. It is enough that neither of
    // the last two places holds z.jpg.
    EXPECT_NE(copies[2].location.lastPathComponent(), "z.jpg");
    EXPECT_NE(copies[3].location.lastPathComponent(), "z.jpg");
}

// Each document breaks one rule and is otherwise acceptable up to that point, so the code and the
// key show which check refused it.
TEST_F(EquivalenceExportTests, ImportErrorsNameTheKey) {
    struct Case {
        const char* name;
        const char* json;
        std::int64_t code;
        const char* key;  // nullptr for mustBeJSONObject
    };
    // Where the fault is found decides the error. A group that is not an object is a wrong value
    // type under "equivalences", but a copy that is not an object gives mustBeJSONObject without a
    // key. A type that is a string but names no kind counts as a wrong value type: "exactHash" is
    // the enumerator's name, while the file holds text such as "exact audio hash".
    const Case cases[] = {
        {"root not an object", R"([1])", JSONError::mustBeJSONObjectCode, nullptr},
        {"no equivalences", R"({})", JSONError::initializationFailedMissingValueCode, "equivalences"},
        {"group not an object", R"({"equivalences":[1]})", JSONError::initializationFailedWithWrongValueTypeCode, "equivalences"},
        {"no duplicates", R"({"equivalences":[{"type":"size","differences":[]}]})",
         JSONError::initializationFailedMissingValueCode, "duplicates"},
        {"copy not an object", R"({"equivalences":[{"type":"size","differences":[],"duplicates":[2]}]})",
         JSONError::mustBeJSONObjectCode, nullptr},
        {"differences not strings", R"({"equivalences":[{"type":"size","differences":[1],"duplicates":[]}]})",
         JSONError::initializationFailedWithWrongValueTypeCode, "differences"},
        {"type not a string", R"({"equivalences":[{"type":3,"differences":[],"duplicates":[]}]})",
         JSONError::initializationFailedWithWrongValueTypeCode, "type"},
        {"type names no kind", R"({"equivalences":[{"type":"exactHash","differences":[],"duplicates":[]}]})",
         JSONError::initializationFailedWithWrongValueTypeCode, "type"},
        {"no path", R"({"equivalences":[{"type":"size","differences":[],"duplicates":[{"scanLocation":"/"}]}]})",
         JSONError::initializationFailedMissingValueCode, "path"},
        {"empty scan location", R"({"equivalences":[{"type":"size","differences":[],"duplicates":[{"scanLocation":"","path":"a"}]}]})",
         JSONError::initializationFailedWithWrongValueTypeCode, "scanLocation"},
        {"autoselect not a boolean",
         R"({"equivalences":[{"type":"size","differences":[],"duplicates":[{"scanLocation":"/","path":"a","autoselect":"yes"}]}]})",
         JSONError::initializationFailedWithWrongValueTypeCode, "autoselect"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto json = Value::parse(test.json);
        // The rows are well-formed JSON, so the refusal must come from the import and not from the
        // parser.
        ASSERT_TRUE(json.ok());
        auto imported = ExportableOutput::importJSON(*json, resolver_);
        ASSERT_FALSE(imported.ok());
        EXPECT_EQ(imported.error().domain(), JSONError::kDomain);
        EXPECT_EQ(imported.error().code(), test.code);
        // Rows with a null key expect mustBeJSONObject, which names no key, so the lookup in
        // userInfo is left out for them.
        if (test.key) {
            EXPECT_EQ(std::get<std::string>(imported.error().userInfo().at(JSONError::kKeyKey)), test.key);
        }
    }
}

// An unknown difference is dropped and the rest of the group is still read, unlike an unknown
// type, which fails the import. "DiskSize" is read as size, so two names in the file leave one
// element in the set. The empty list of duplicates is accepted as well.
TEST_F(EquivalenceExportTests, ImportSkipsUnknownDifferencesAndReadsTheOldSizeName) {
    auto json = Value::parse(R"({"type":"size","differences":["DiskSize","NoSuchThing"],"duplicates":[]})");
    ASSERT_TRUE(json.ok());
    auto imported = Equivalence::importJSONObject(*JSONObject::from(*json), resolver_);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported->differences, (EquivalenceDifferenceSet{EquivalenceDifference::size}));
    EXPECT_EQ(imported->equivalenceKind, EquivalenceKind::exactSize);
}

TEST_F(EquivalenceExportTests, ComparisonPairsByPositionAndKeepsDifferencesThatMatter) {
    // Of the three differences found here and not in the reference, just name is reported. Size
    // and dateOfAccess are left out of the comparison result.
    const Equivalence tested{EquivalenceKind::exactHash,
                             {copy("a", true), copy("b", false), copy("c", true)},
                             {EquivalenceDifference::name, EquivalenceDifference::size, EquivalenceDifference::dateOfAccess}};
    // The reference has another kind and two more copies. Neither shows in the result: copies are
    // paired by position, a with a, b with b and c with c, and the unpaired d and e are passed
    // over.
    const Equivalence reference{EquivalenceKind::similarImage,
                                {copy("a", true), copy("b", false), copy("c", true), copy("d", false), copy("e")},
                                {EquivalenceDifference::path, EquivalenceDifference::dateOfCreation, EquivalenceDifference::camera,
                                 EquivalenceDifference::album}};
    const auto result = Equivalence::Difference::compare(tested, reference);
    EXPECT_TRUE(result.duplicateDifferences.empty());  // the last two reference copies are not reported
    EXPECT_EQ(result.falsePositiveDifferences, std::vector<EquivalenceDifference>{EquivalenceDifference::name});
    // Path and dateOfCreation are missing from the tested group too, but are not reported. The two
    // that matter come out as album, camera, although the reference lists camera first.
    EXPECT_EQ(result.falseNegativeDifferences,
              (std::vector<EquivalenceDifference>{EquivalenceDifference::album, EquivalenceDifference::camera}));
    EXPECT_FALSE(result.areIdentical());

    const auto identical = Equivalence::Difference::compare(
        Equivalence{EquivalenceKind::exactHash, {copy("a", true), copy("b", false), copy("c", true)}, {EquivalenceDifference::size}},
        reference);
    EXPECT_FALSE(identical.areIdentical());  // the reference's camera and album are missing
    // The differences on both sides are ones that are not reported and the third reference copy
    // has no partner, so nothing is left to tell the groups apart.
    const auto same = Equivalence::Difference::compare(
        Equivalence{EquivalenceKind::exactHash, {copy("a", true), copy("b", false)}, {EquivalenceDifference::dateOfAccess}},
        Equivalence{EquivalenceKind::exactHash, {copy("a", true), copy("b", false), copy("c")}, {EquivalenceDifference::path}});
    EXPECT_TRUE(same.areIdentical());
    auto object = same.exportJSONObject(resolver_);
    ASSERT_TRUE(object.ok());
    // An identical result exports two keys, without entries for the empty lists of differences.
    // "found duplicates" has two elements, as many as the tested group and not the three of the
    // reference.
    EXPECT_EQ(object->keys().size(), 2u);
    EXPECT_EQ((*object)["found duplicates"].size(), 2u);
}

TEST_F(EquivalenceExportTests, PairVerdictsAreExported) {
    // The same file as in the tested group, but found from another scan location and not selected.
    // The first pair therefore differs in both respects at once.
    Duplicate other = copy("a", false);
    other.scanLocation = FileUrl(elsewhere_.path(), true);
    const auto result = Equivalence::Difference::compare(Equivalence{EquivalenceKind::exactHash, {copy("a", true), copy("b")}, {}},
                                                         Equivalence{EquivalenceKind::exactHash, {other, copy("b", true)}, {}});
    // A pair is recorded when its selection or scan location does not agree. The second pair
    // shares its scan location and is listed because the tested selection is unknown.
    ASSERT_EQ(result.duplicateDifferences.size(), 2u);
    EXPECT_FALSE(result.duplicateDifferences[0].isScanLocationsEqual);
    auto object = result.exportJSONObject(resolver_);
    ASSERT_TRUE(object.ok());
    const auto pairs = (*object)["duplicates diffs"];
    EXPECT_EQ(pairs.at(0)["autoselect"].stringValue(), "false-positive");
    EXPECT_EQ(pairs.at(0)["scan location"].stringValue(), "difference");
    EXPECT_EQ(pairs.at(1)["autoselect"].stringValue(), "undefined");
    EXPECT_EQ(pairs.at(1)["scan location"].stringValue(), "ok");
    // Neither group has differences, so the key is left out and not written with an empty list.
    EXPECT_FALSE(object->contains("false-positive equivalence diffs"));
}

TEST_F(EquivalenceExportTests, TheTextWrittenAPieceAtATimeIsTheDumpOfTheWholeExport) {
    // The names hold what a hand-made writer could easily get wrong: a line break, quotes, bytes
    // that are not UTF-8 and a nested path. The copies are also out of order, so the pieces must
    // be sorted just as the export sorts them.
    const Equivalence pictures{EquivalenceKind::exactHash,
                               {copy("b\n\"quoted\".jpg", true), copy("\xFF\xFE.jpg", false), copy("a/deeper/c.jpg")},
                               {EquivalenceDifference::name, EquivalenceDifference::path}};
    // A group with no differences brings an empty array into the text, whose layout must match the
    // dump as well.
    const Equivalence songs{EquivalenceKind::exactAudioHash, {copy("x.mp3"), copy("y.mp3")}, {}};
    struct Case {
        const char* name;
        std::vector<Equivalence> groups;
    };
    // No group checks the frame alone, one group has no separator, and three groups need two. With
    // three groups the receiver is called four times: once for each group and once for the closing
    // text.
    const Case cases[] = {
        {"no group", {}},
        {"one group", {pictures}},
        {"three groups", {pictures, songs, pictures}},
    };
    for (const auto& test : cases) {
        for (const int indent : {-1, 0, 2, 4}) {
            SCOPED_TRACE(std::string(test.name) + ", indent " + std::to_string(indent));
            const ExportableOutput output{test.groups, 0};
            const auto object = output.exportJSONObject(resolver_);
            ASSERT_TRUE(object.ok());
            std::string written;
            std::size_t pieces = 0;
            // The receiver appends each piece at once, because a string_view does not own its text
            // and need not be valid after the call.
            const auto result = output.writeJSONText(
                [&](std::string_view piece) -> Result<void> {
                    written += piece;
                    ++pieces;
                    return {};
                },
                indent, resolver_);
            ASSERT_TRUE(result.ok()) << describe(result.error());
            EXPECT_EQ(written, object->dump(indent));
            // A piece per group and one that closes the text; without a group, the text is one piece.
            EXPECT_EQ(pieces, test.groups.empty() ? 1 : test.groups.size() + 1);

            // The same text when each group's piece is made on a thread of its own and the pieces
            // are appended in order.
            std::string assembled;
            ExportTextWriter writer(
                [&](std::string_view piece) -> Result<void> {
                    assembled += piece;
                    return {};
                },
                indent, resolver_);
            // Sized before the threads start, so that each thread writes an element of its own and
            // the vector never moves its elements meanwhile. No lock is needed for that reason.
            std::vector<std::string> texts(test.groups.size());
            std::vector<std::thread> makers;
            for (std::size_t i = 0; i < test.groups.size(); ++i) {
                // The index is captured by value because the loop changes it while threads are
                // running. Each thread makes its own GroupTexts from the shared writer and just
                // produces text; nothing is appended yet.
                makers.emplace_back([&, i] { texts[i] = ExportTextWriter::GroupTexts(writer).text(test.groups[i]); });
            }
            // Joining comes before the texts are read, since it makes each thread's result visible
            // here. The pieces are then appended in group order, whichever thread ended first.
            for (auto& maker : makers) maker.join();
            for (const auto& text : texts) ASSERT_TRUE(writer.appendText(text).ok());
            // Finish supplies what remains of the text after the groups. With no group it is the
            // sole call made on the writer, and the result must still equal the dump.
            ASSERT_TRUE(writer.finish().ok());
            EXPECT_EQ(assembled, object->dump(indent));
        }
    }
}

// Two groups would normally give three pieces. The receiver fails on the first, so the count must
// stay at one and the receiver's own error must be what the caller gets back.
TEST_F(EquivalenceExportTests, AnErrorOfTheWriterEndsTheWriting) {
    const ExportableOutput output{{Equivalence{EquivalenceKind::exactHash, {copy("a.jpg"), copy("b.jpg")}, {}},
                                   Equivalence{EquivalenceKind::exactHash, {copy("c.jpg"), copy("d.jpg")}, {}}},
                                  0};
    std::size_t pieces = 0;
    const auto result = output.writeJSONText(
        [&](std::string_view) -> Result<void> {
            ++pieces;
            return posixError(ENOSPC, "disk full");
        },
        2, resolver_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(pieces, 1u);
    // The message given by the receiver is still in the description, so the cause reaches whoever
    // reports the error.
    EXPECT_NE(describe(result.error()).find("disk full"), std::string::npos);
}
