/*
 * Runs the detection of copy names on single components and on whole paths, and compares the
 * stripped name and the markers it finds with expected values. The single-component tests tell
 * detectPathComponentPattern whether the component is the last of its path. The path tests hand a
 * component list to detectPathComponentPatterns, which reports the thumbnail suffix through a
 * reference. They reuse one flag variable over several calls, so the order of those calls is part
 * of what they check.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Differences/PathComponentPattern.h"
#include "FileServices/Sources/Differences/PathComponentPatterns.h"

using namespace quorin;

namespace {

// Rows fill the fields by position and leave out trailing ones that keep the no-marker defaults,
// so a new field belongs at the end.
struct Expected {
    const char* component;
    const char* stripped;  // nullptr: no pattern
    bool prefix = false;
    bool suffix = false;
    // How many numbers were removed, not their values: "Report copy 2 copy 3.pdf" gives 2.
    std::int64_t numbers = 0;
    bool autonamed = false;
    bool thumbnail = false;
};

}  // namespace

TEST(PathComponentPatternTests, MarkersOfOneComponent) {
    // Only the last extension is set aside: "archive copy.tar.gz" loses its copy word inside
    // "archive copy.tar", while the 3 of "Report 3.tar.gz" is not at the end of "Report 3.tar" and
    // stays. A number needs a separator, so "Report2.pdf" has no pattern. Accented words appear
    // composed and decomposed, and both forms must match.
    const Expected cases[] = {
        {"Report.pdf", nullptr},
        {"Report2.pdf", nullptr},
        {"IMG 1 2.jpg", "IMG", false, false, 2},
        {"photo (3)_1024.jpg", "photo_1024", false, false, 1, false, true},
        {"IMG_1024.JPG", "IMG_1024", false, false, 0, false, true},
        {"copy of notes.txt", "of notes", true},
        {"Copia_notes", "notes", true},
        {"Copia de notas.txt", "de notas", true},
        {"C\u00F3pia de notas.txt", "notas", true},
        {"Co\u0301pia 2 de notas.txt", "notas", true},
        {"КОПИЯ отчёт.doc", "отчёт", true},
        {"отчёт - КОПИЯ 2.doc", "отчёт", false, true, 1},
        {"Report copy 2 copy 3.pdf", "Report", false, true, 2},
        {"Report 3.tar.gz", nullptr},
        {"archive copy.tar.gz", "archive.tar", false, true},
        {"UNTITLED FOLDER", "UNTITLED FOLDER", false, false, 0, true},
        {"untitled folder 2", "untitled folder", false, false, 1, true},
        {"carpeta sin t\u00EDtulo", "carpeta sin t\u00EDtulo", false, false, 0, true},
        {"Nouveau dossier contenant des e\u0301le\u0301ments", "Nouveau dossier contenant des e\u0301le\u0301ments", false,
         false, 0, true},
        {".profile", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        const auto detected = detectPathComponentPattern(c.component, true);
        // The thumbnail flag sits beside the optional pattern, so it is checked for rows without a
        // pattern too.
        EXPECT_EQ(detected.hasSuffixMatchingThumbnailPattern, c.thumbnail);
        if (!c.stripped) {
            EXPECT_FALSE(detected.pattern);
            continue;
        }
        // Ends the whole test on failure, since the dereference below needs a pattern.
        ASSERT_TRUE(detected.pattern);
        const auto& pattern = *detected.pattern;
        EXPECT_EQ(pattern.component, c.component);
        EXPECT_TRUE(pattern.isLastComponent);
        EXPECT_EQ(pattern.strippedComponent, c.stripped);
        EXPECT_EQ(pattern.hasPrefixMatchingCopyPattern, c.prefix);
        EXPECT_EQ(pattern.hasSuffixMatchingCopyPattern, c.suffix);
        EXPECT_EQ(pattern.numberOfSuffixMatchingNumberPatterns, c.numbers);
        EXPECT_EQ(pattern.isAutonamed, c.autonamed);
    }
}

TEST(PathComponentPatternTests, CopyrightIsNoCopyPrefix) {
    // The prefix needs a separator after the copy word. The trailing copy word is searched
    // anywhere in the name, so it still finds the word inside "copyright".
    const auto detected = detectPathComponentPattern("copyright.txt", true);
    ASSERT_TRUE(detected.pattern);
    EXPECT_FALSE(detected.pattern->hasPrefixMatchingCopyPattern);
    EXPECT_TRUE(detected.pattern->hasSuffixMatchingCopyPattern);
}

TEST(PathComponentPatternTests, NamesThatAreNotUTF8KeepTheirBytes) {
    const std::string component = "photo\xff copy 2.jpg";
    const auto detected = detectPathComponentPattern(component, false);
    ASSERT_TRUE(detected.pattern);
    EXPECT_EQ(detected.pattern->component, component);
    EXPECT_FALSE(detected.pattern->isLastComponent);
    // The stripped name is valid UTF-8, with U+FFFD in place of the byte FF, while component above
    // keeps the raw byte.
    EXPECT_EQ(detected.pattern->strippedComponent, "photo\uFFFD");
    EXPECT_TRUE(detected.pattern->hasSuffixMatchingCopyPattern);
    EXPECT_EQ(detected.pattern->numberOfSuffixMatchingNumberPatterns, 1);
}

TEST(PathComponentPatternTests, PatternsOfAPathStartWithTheOwnName) {
    // Starts true so that the false expected after the call proves the call wrote it.
    bool thumbnail = true;
    auto patterns = detectPathComponentPatterns({"~", "Pictures", "untitled folder", "Trip", "IMG 1 2.jpg"}, thumbnail);
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns[0].component, "IMG 1 2.jpg");
    EXPECT_TRUE(patterns[0].isLastComponent);
    EXPECT_EQ(patterns[1].component, "untitled folder");
    EXPECT_FALSE(patterns[1].isLastComponent);
    EXPECT_FALSE(thumbnail) << "the own name has no thumbnail suffix";

    patterns = detectPathComponentPatterns({"~", "IMG_1024_1024.jpg"}, thumbnail);
    EXPECT_TRUE(thumbnail);
    ASSERT_EQ(patterns.size(), 1u);
    // The first "_1024" is the thumbnail suffix, put back at the end; the second is a number.
    EXPECT_EQ(patterns[0].strippedComponent, "IMG_1024");
    EXPECT_EQ(patterns[0].numberOfSuffixMatchingNumberPatterns, 1);

    // The flag is still true from the call before, so this shows that it is reset even when no
    // component has a pattern.
    EXPECT_TRUE(detectPathComponentPatterns({"/", "data", "Report.pdf"}, thumbnail).empty());
    EXPECT_FALSE(thumbnail);
    thumbnail = true;
    EXPECT_TRUE(detectPathComponentPatterns({}, thumbnail).empty());
    EXPECT_TRUE(thumbnail) << "no components leave the flag as it was";
}

// A folder met again (the patterns of folders are remembered) gives the pattern a fresh reading
// gives, and the same name read as a copy's own name keeps its own flags.
TEST(PathComponentPatternTests, FolderPatternsMetAgainAreTheFreshOnes) {
    bool thumbnail = false;
    const std::vector<std::string> path = {"/", "Backup copy 2", "Report copy.txt"};
    const auto first = detectPathComponentPatterns(path, thumbnail);
    const auto again = detectPathComponentPatterns(path, thumbnail);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(again, first);
    // Index 1 is the folder, as the own name comes first and "/" has no pattern.
    EXPECT_EQ(first[1], *detectPathComponentPattern("Backup copy 2", false).pattern);

    // The folder is already remembered with isLastComponent false; that entry must not be handed
    // out for the same name in last place.
    const auto asOwnName = detectPathComponentPatterns({"/", "Backup copy 2"}, thumbnail);
    ASSERT_EQ(asOwnName.size(), 1u);
    EXPECT_TRUE(asOwnName[0].isLastComponent);
    EXPECT_EQ(asOwnName[0].strippedComponent, first[1].strippedComponent);
    EXPECT_FALSE(first[1].isLastComponent);
}
