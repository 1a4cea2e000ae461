/*
 * Checks how a ScanLocation is made from a folder URL, compared, archived and decoded. Tests
 * create real folders under a TempDir, because making a location needs a folder that can be
 * reached and bookmark data needs one to point at. The tests then either send a finished location
 * through roundTrip or have decodeHandWritten write chosen archive keys, which reaches states a
 * finished location would not write. Three stored keys decide the outcome: urlData,
 * abbreviatedPath and pathComponents. Missing or malformed keys fail the decode, except that
 * absent components are filled in, while a bookmark that cannot be followed gives a location
 * without a URL.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/archive/ClassRegistry.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"

using namespace quorin;
using filemodeltest::HandWritten;
using filemodeltest::roundTrip;
using filemodeltest::TempDir;

namespace {

// The result is null when the folder cannot be reached, so create the folder first. The
// abbreviated text is free: nothing here requires it to match the folder, and several tests use
// that to separate the two.
ScanLocationPtr locationOf(const std::filesystem::path& folder, const std::string& abbreviated) {
    return ScanLocation::make(FileUrl(folder, true), abbreviated);
}

// The writer's keys are stored under ScanLocation's own class name, so the real ScanLocation
// decoder reads them. That allows an archive with a key left out or holding the wrong type.
Result<std::shared_ptr<const ScanLocation>> decodeHandWritten(HandWritten::Writer write) {
    return roundTrip<ScanLocation>(std::make_shared<HandWritten>(ScanLocation::kArchiveClassName, std::move(write)));
}

}  // namespace

TEST(ScanLocationTests, BookmarkedFolderGivesAbsoluteComponentsAndRelativePaths) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Music" / "x");
    auto location = locationOf(temp.path() / "Music", "~/Music/");
    ASSERT_TRUE(location);
    ASSERT_TRUE(location->url());
    ASSERT_TRUE(location->urlData());
    // The components come from the real folder and not from the abbreviated text, which would
    // start with "~".
    EXPECT_EQ(location->pathComponents().front(), "/");
    EXPECT_EQ(location->pathComponents().back(), "Music");
    EXPECT_EQ(location->path(), (temp.path() / "Music").native());
    EXPECT_EQ(location->abbreviatedPath(), "~/Music/");

    const FileUrl music(temp.path() / "Music", true);
    // An empty relative path means the location itself, while nullopt means outside it. Apart from
    // the folders Music and x nothing here exists on disk, so the answer has to come from the path
    // text. Comparison goes by whole components: MusicBox starts with the letters of Music but is
    // a different component. "." and ".." are worked out first, so Music/../Other/a becomes
    // Other/a and falls outside, while Music/./x/b gives x/b.
    struct Case {
        std::filesystem::path path;
        std::optional<std::string> relative;
    } cases[] = {
        {temp.path() / "Music" / "x" / "Song.mp3", "x/Song.mp3"},
        {temp.path() / "Music", ""},
        {temp.path() / "Music" / "a.txt", "a.txt"},
        {temp.path() / "MusicBox" / "a.txt", std::nullopt},      // a sibling sharing the name's start
        {temp.path() / "Musi", std::nullopt},
        {temp.path(), std::nullopt},
        {temp.path() / "Music" / ".." / "Other" / "a", std::nullopt},  // leaves the location lexically
        {temp.path() / "Music" / "." / "x" / "b", "x/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.native());
        EXPECT_EQ(location->relativePathForURL(FileUrl(c.path)), c.relative);
    }
    EXPECT_EQ(location->relativePathComponentsForURL(FileUrl(temp.path() / "Music" / "x" / "y")),
              (std::vector<std::string>{"x", "y"}));
}

TEST(ScanLocationTests, UnreachableURLGivesNoLocation) {
    TempDir temp;
    // The folder is never created, so make has nothing to reach and returns null instead of a
    // location without a URL.
    EXPECT_FALSE(ScanLocation::make(FileUrl(temp.path() / "missing", true), "missing"));
}

TEST(ScanLocationTests, ArchiveRoundTripKeepsEqualityAndHash) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Music");
    auto location = locationOf(temp.path() / "Music", "~/Music/");
    ASSERT_TRUE(location);

    // Two separate decodes give two independent objects, so equality and hash are checked between
    // copies as well as against the original.
    auto first = roundTrip<ScanLocation>(location);
    auto second = roundTrip<ScanLocation>(location);
    ASSERT_TRUE(first.ok()) << describe(first.error());
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE((*first)->url());
    EXPECT_EQ((*first)->url()->path(), location->url()->path());
    EXPECT_EQ((*first)->pathComponents(), location->pathComponents());
    EXPECT_EQ((*first)->urlData(), location->urlData());
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(**first, *location);
    EXPECT_EQ((*first)->hash(), (*second)->hash());

    // Finding a decoded copy in the set needs both parts of the contract: the same hash to reach
    // the bucket and equality to match inside it.
    std::unordered_set<ScanLocation> set{*location};
    EXPECT_EQ(set.count(**first), 1u);
}

TEST(ScanLocationTests, MissingURLDataFailsDecodingAndNilDataIsWritten) {
    // A location made with no bookmark data writes nil, and nil does not decode.
    const ScanLocation withoutData(FileUrl("/nowhere", true), std::nullopt, "/nowhere/");
    auto decoded = roundTrip<ScanLocation>(std::make_shared<ScanLocation>(withoutData));
    EXPECT_FALSE(decoded.ok());

    // The key is there, holding nil.
    auto bytes = archive::archive(std::make_shared<ScanLocation>(withoutData));
    ASSERT_TRUE(bytes.ok());
    // This registry stands in for the usual one and maps the class name to a lambda that looks at
    // the raw keys. It is needed because the real decoder refuses this archive and could not show
    // whether urlData was written as nil or left out.
    archive::ClassRegistry probe;
    bool urlDataIsNil = false;
    probe.add(ScanLocation::kArchiveClassName, [&](archive::Decoder& decoder) -> Result<archive::CodablePtr> {
        // Both checks are needed: contains tells a key holding nil from a key that is absent.
        urlDataIsNil = decoder.contains("urlData") && decoder.isNil("urlData");
        // The returned object only lets the unarchive call succeed; the result of the probe is the
        // flag.
        return archive::CodablePtr(std::make_shared<ScanLocation>(withoutData));
    });
    archive::DecodeOptions options;
    options.allowedClasses = {ScanLocation::kArchiveClassName};
    options.registry = &probe;
    ASSERT_TRUE(archive::unarchive(*bytes, options).ok());
    EXPECT_TRUE(urlDataIsNil);

    // Leaving urlData out altogether fails just as nil does.
    auto absent = decodeHandWritten([](archive::Encoder& e) { e.encodeString("abbreviatedPath", "~/Music/"); });
    EXPECT_FALSE(absent.ok());

    // These bytes are no real bookmark, but that is not what fails here: unresolvable data decodes
    // as long as an abbreviated path comes with it. The missing abbreviatedPath is the cause.
    auto noAbbreviatedPath = decodeHandWritten([](archive::Encoder& e) { e.encodeData("urlData", {1, 2, 3}); });
    EXPECT_FALSE(noAbbreviatedPath.ok());
}

TEST(ScanLocationTests, UnresolvableBookmarkDecodesWithoutURLAndComparesByAbbreviatedPath) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Gone");
    // The bookmark has to be taken while the folder still exists. Removing the folder afterwards
    // leaves well-formed data that leads nowhere.
    auto data = TZBookmarkedURLTransformer::dataFromURL(FileUrl(temp.path() / "Gone", true));
    ASSERT_TRUE(data);
    std::filesystem::remove(temp.path() / "Gone");

    auto decoded = decodeHandWritten([&](archive::Encoder& e) {
        e.encodeString("abbreviatedPath", "~/Gone/");
        e.encodeData("urlData", *data);
        encodeStringArray(e, {"/", "somewhere", "Gone"}, "pathComponents");
    });
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_FALSE((*decoded)->url());
    // Without a URL the path is empty, yet the stored components stay, so the location can still
    // show where it used to be.
    EXPECT_EQ((*decoded)->path(), "");
    EXPECT_EQ((*decoded)->pathComponents(), (std::vector<std::string>{"/", "somewhere", "Gone"}));

    // Garbage bookmark data does not resolve either.
    auto garbage = decodeHandWritten([](archive::Encoder& e) {
        e.encodeString("abbreviatedPath", "~/Gone/");
        e.encodeData("urlData", {9, 9, 9});
    });
    ASSERT_TRUE(garbage.ok());
    EXPECT_FALSE((*garbage)->url());

    // Without a URL, equal abbreviated paths are equal (and hash alike) even against a located one.
    std::filesystem::create_directories(temp.path() / "Here");
    auto located = locationOf(temp.path() / "Here", "~/Gone/");
    ASSERT_TRUE(located);
    // One side has no URL and the other points at Here, but both carry "~/Gone/". Since they count
    // as equal they must hash alike, so the hash cannot depend on the URL.
    EXPECT_EQ(**decoded, *located);
    EXPECT_EQ((*decoded)->hash(), located->hash());
    auto other = locationOf(temp.path() / "Here", "~/Here/");
    EXPECT_FALSE(**decoded == *other);
}

TEST(ScanLocationTests, LocatedLocationsCompareURLsAndAbbreviatedPaths) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "A");
    std::filesystem::create_directories(temp.path() / "B");
    auto a = locationOf(temp.path() / "A", "same");
    auto b = locationOf(temp.path() / "B", "same");
    auto a2 = locationOf(temp.path() / "A", "same");
    // With a URL on both sides the URLs count too, so the shared text "same" is not enough. Two
    // located locations can therefore each equal one without a URL and still differ from each
    // other.
    EXPECT_FALSE(*a == *b);
    EXPECT_EQ(*a, *a2);
    EXPECT_EQ(a->hash(), a2->hash());
}

TEST(ScanLocationTests, ComponentsComeFromTheBookmarkAndMalformedOnesFail) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "Music");
    auto data = TZBookmarkedURLTransformer::dataFromURL(FileUrl(temp.path() / "Music", true));
    ASSERT_TRUE(data);
    const auto expected = TZURLResolver::splitPath((temp.path() / "Music").native());

    // Without stored components, the bookmark's absolute ones: never "~", which holds no file.
    auto missing = decodeHandWritten([&](archive::Encoder& e) {
        // The abbreviated path is the full path here so that it agrees with the bookmark. A
        // bookmark made for another path would not be followed.
        e.encodeString("abbreviatedPath", (temp.path() / "Music").string() + "/");
        e.encodeData("urlData", *data);
    });
    ASSERT_TRUE(missing.ok()) << describe(missing.error());
    EXPECT_EQ((*missing)->pathComponents(), expected);
    EXPECT_EQ((*missing)->relativePathForURL(FileUrl(temp.path() / "Music" / "a")), std::optional<std::string>("a"));

    // Components that are present but wrong fail the whole decode, although the other two keys are
    // good. Only absent components are filled in from the bookmark. The last two rows are proper
    // text lists, refused because components must start at "/" and hold no "..".
    const std::vector<std::pair<std::string, HandWritten::Writer>> malformed = {
        {"a number", [](archive::Encoder& e) { e.encodeInt64("pathComponents", 4); }},
        {"a list of numbers",
         [](archive::Encoder& e) { e.encodeItem("pathComponents", archive::Item(archive::ItemArray{archive::Item(std::int64_t(1))})); }},
        {"relative components", [](archive::Encoder& e) { encodeStringArray(e, {"~", "Music"}, "pathComponents"); }},
        {"components climbing out", [](archive::Encoder& e) { encodeStringArray(e, {"/", "a", "..", "etc"}, "pathComponents"); }},
    };
    for (const auto& [name, writeComponents] : malformed) {
        SCOPED_TRACE(name);
        auto decoded = decodeHandWritten([&](archive::Encoder& e) {
            e.encodeString("abbreviatedPath", "~/Music/");
            e.encodeData("urlData", *data);
            writeComponents(e);
        });
        EXPECT_FALSE(decoded.ok());
    }
}

// A location is what its list shows: a bookmark made for another path than the stored one (an
// edited or foreign archive) is not followed, and the location is unavailable instead of standing
// for that other folder.
TEST(ScanLocationTests, ABookmarkMadeForAnotherPathIsNotFollowed) {
    TempDir temp;
    // Both folders end in "secret", so comparing only the last component would not tell them
    // apart.
    for (const char* folder : {"Music/secret", "other/secret"}) std::filesystem::create_directories(temp.path() / folder);
    const auto shown = TZURLResolver::splitPath((temp.path() / "Music" / "secret").native());
    auto elsewhere = TZBookmarkedURLTransformer::dataFromURL(FileUrl(temp.path() / "other" / "secret", true));
    auto own = TZBookmarkedURLTransformer::dataFromURL(FileUrl(temp.path() / "Music" / "secret", true));
    ASSERT_TRUE(elsewhere && own);
    // The abbreviated path is the same in each case. When components are not stored, that text
    // alone has to expose the foreign bookmark.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        bool storesComponents;
        std::optional<std::filesystem::path> url;
    } cases[] = {
        {"another path, stored components", *elsewhere, true, std::nullopt},
        {"another path, abbreviated path only", *elsewhere, false, std::nullopt},
        {"its own path", *own, true, temp.path() / "Music" / "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeHandWritten([&](archive::Encoder& e) {
            e.encodeString("abbreviatedPath", (temp.path() / "Music" / "secret").string());
            e.encodeData("urlData", c.data);
            if (c.storesComponents) encodeStringArray(e, shown, "pathComponents");
        });
        ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
        // Wrapping the path in an optional lets a missing URL compare equal to the nullopt the
        // case expects.
        EXPECT_EQ((*decoded)->url() ? std::optional((*decoded)->url()->path()) : std::nullopt, c.url);
        EXPECT_EQ((*decoded)->pathComponents(), shown);
        // This holds in all three cases: two have no URL, and in the third the file lies outside
        // the folder.
        EXPECT_FALSE((*decoded)->relativePathForURL(FileUrl(temp.path() / "other" / "secret" / "a")));
    }
}

TEST(ScanLocationTests, ComponentsThatAreNotUTF8SurviveTheArchive) {
    // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here. The escape
    // has to end the literal, because a hex escape takes in every hex digit after it.
    const std::string name = "caf\xe9";  // Latin-1, not UTF-8
    auto decoded = decodeHandWritten([&](archive::Encoder& e) {
        e.encodeString("abbreviatedPath", "/data/" + name);
        e.encodeData("urlData", {1});
        encodeStringArray(e, {"/", "data", name}, "pathComponents");
    });
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    EXPECT_EQ((*decoded)->pathComponents().back(), name);
    // The first decode read hand-written keys, so only this second pass shows that ScanLocation's
    // own encoder keeps the raw bytes. It also needs the bookmark data to be written back, since
    // nil would not decode.
    auto again = roundTrip<ScanLocation>(*decoded);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((*again)->abbreviatedPath(), "/data/" + name);
}
