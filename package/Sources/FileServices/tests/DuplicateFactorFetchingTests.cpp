/*
 * Checks how the facts of one node become factors, both for a whole table and for a single
 * difference. Each test fills a FakeNodeFacts, fetches through a pointer to it, then looks at
 * which differences are present and what their payloads hold. Optional facts that are unset mostly
 * yield no factor, and the exceptions are pinned here. Path, name and extension factors may read
 * their text from the facts later, so the facts have to outlive the factors fetched from them.
 */
#include <gtest/gtest.h>

#include "FileServices/Sources/Differences/DuplicateFactorFetching.h"
#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using namespace differencestest;
using D = EquivalenceDifference;
using F = DuplicateFactor;

namespace {

// Besides collecting the keys, this checks that each factor sits under its own difference and has
// no arrangement yet. The checks are EXPECT ones because an ASSERT returns without a value and
// cannot be used in a function that returns one.
std::set<D> keysOf(const DuplicateFactors& factors) {
    std::set<D> keys;
    for (const auto& [difference, factor] : factors) {
        keys.insert(difference);
        EXPECT_EQ(factor.equivalenceDifference(), difference);
        EXPECT_EQ(factor.arrangementFactor(), ArrangementFactor::undefined) << difference.identifier();
    }
    return keys;
}

// An empty result means either that the factor is missing or that it has no text, as with a size.
std::optional<std::string> text(const DuplicateFactors& factors, D difference) {
    auto found = factors.find(difference);
    return found == factors.end() ? std::nullopt : found->second.text();
}

// Facts the test keeps on its stack, shared without being owned: every fetch is read before they go.
std::shared_ptr<const DuplicateNodeFacts> borrowed(const FakeNodeFacts& facts) {
    // The aliasing constructor takes an empty owner and a raw address, which gives a non-null
    // pointer that counts no references and never deletes the facts.
    return std::shared_ptr<const DuplicateNodeFacts>(std::shared_ptr<const DuplicateNodeFacts>(), &facts);
}

}  // namespace

TEST(DuplicateFactorFetchingTests, PlainFileHasItsAlwaysPresentFactorsOnly) {
    FakeNodeFacts file;
    const auto factors = fetchDuplicateFactors(borrowed(file));
    // Five factors need no optional fact; an added or lost one fails the comparison of the whole
    // set.
    EXPECT_EQ(keysOf(factors), (std::set<D>{D::dateOfCreation, D::dateOfModification, D::name, D::path, D::size}));
    EXPECT_EQ(factors.at(D::size).payload<F::Size>()->exactSize, 100);
    EXPECT_EQ(*text(factors, D::path), "/data/file");

    // Five optional facts are filled in, and each adds one factor, which makes ten.
    file.extension = "pdf";
    file.typeIdentifier = "com.adobe.pdf";
    file.accessDate = dateAt(5);
    file.resourceID = bytes("dev+inode");
    file.cloudService = F::CloudService::iCloudDrive;
    EXPECT_EQ(keysOf(fetchDuplicateFactors(borrowed(file))),
              (std::set<D>{D::dateOfCreation, D::dateOfModification, D::name, D::path, D::size, D::extension,
                           D::utiType, D::dateOfAccess, D::hardLinkedGroup, D::cloud}));
    // The resource identifier comes from the facts, but the group number stays empty after
    // fetching.
    EXPECT_FALSE(fetchDuplicateFactor(D::hardLinkedGroup, borrowed(file))->payload<F::HardLinkedGroup>()->groupID);
}

TEST(DuplicateFactorFetchingTests, ImageFactsGiveImageFactors) {
    FakeNodeFacts photo;
    // Image facts with nothing but a size already give the software and image size factors, while
    // camera, location and ISO wait for their own values.
    photo.image = DuplicateNodeFacts::ImageInfo{};
    photo.image->size = {4000, 3000};
    auto factors = fetchDuplicateFactors(borrowed(photo));
    EXPECT_EQ(factors.at(D::software).payload<F::Software>()->name, "") << "no software name gives the empty name";
    EXPECT_TRUE(factors.count(D::imageSize));
    EXPECT_FALSE(factors.count(D::camera));
    EXPECT_FALSE(factors.count(D::geoLocation));
    EXPECT_FALSE(factors.count(D::imageISO));

    photo.image->softwareName = "Lens 2";
    photo.image->camera = CameraInfo{"Maker", "M1", std::nullopt};
    photo.image->location = ImageLocation{1.5, 2.5, std::nullopt};
    photo.image->iso = 400;
    factors = fetchDuplicateFactors(borrowed(photo));
    EXPECT_EQ(factors.at(D::software).payload<F::Software>()->name, "Lens 2");
    // Fetching sees a single file, so the set of software names of the group starts empty.
    EXPECT_TRUE(factors.at(D::software).payload<F::Software>()->groupSoftware.empty());
    EXPECT_TRUE(factors.count(D::camera) && factors.count(D::geoLocation) && factors.count(D::imageISO));
}

TEST(DuplicateFactorFetchingTests, TrackFactsComeBeforeAudioFacts) {
    FakeNodeFacts track;
    track.track = DuplicateNodeFacts::TrackInfo{};
    track.track->name = "Track name";
    track.track->bitrate = 256000;
    // The values run bit rate, duration, artist, album, title. They differ from those of the
    // track, so each check below shows which source was taken.
    track.audio = DuplicateNodeFacts::AudioInfo{320000, 181.0, "Audio artist", "Audio album", "Audio title"};
    auto factors = fetchDuplicateFactors(borrowed(track));
    EXPECT_EQ(*text(factors, D::album), "Audio album") << "a track without album takes the audio album";
    EXPECT_EQ(*text(factors, D::artist), "Audio artist");
    EXPECT_EQ(*text(factors, D::title), "Track name") << "a track's title is its name";
    // The source is chosen field by field: the track's 256000 wins over the audio's 320000, while
    // the duration, which the track lacks, comes from the audio as 181.0.
    EXPECT_EQ(*factors.at(D::audioBitrate).payload<std::uint32_t>(), 256000u);
    EXPECT_EQ(*factors.at(D::duration).payload<double>(), 181.0);
    EXPECT_FALSE(factors.count(D::loved));
    EXPECT_FALSE(factors.count(D::playCount));

    track.track->album = "Track album";
    track.track->duration = 180.0;
    // False is still a known value, so the loved factor must appear; its presence depends on the
    // optional being set, not on what it holds.
    track.track->loved = false;
    track.track->rating = 80.0F;
    track.track->playCount = 7;
    track.track->playDate = dateAt(99);
    factors = fetchDuplicateFactors(borrowed(track));
    EXPECT_EQ(*text(factors, D::album), "Track album");
    EXPECT_EQ(*factors.at(D::duration).payload<double>(), 180.0);
    EXPECT_TRUE(factors.count(D::loved) && factors.count(D::rating) && factors.count(D::playCount) && factors.count(D::playDate));
}

TEST(DuplicateFactorFetchingTests, AudioFilesAndBundlesAndPhotosItems) {
    FakeNodeFacts song;
    // The duration is the one audio value given here, so title and bit rate must be absent.
    song.audio = DuplicateNodeFacts::AudioInfo{std::nullopt, 95.5, std::nullopt, std::nullopt, std::nullopt};
    auto factors = fetchDuplicateFactors(borrowed(song));
    EXPECT_TRUE(factors.count(D::duration)) << "audio facts always give a duration";
    EXPECT_FALSE(factors.count(D::title));
    EXPECT_FALSE(factors.count(D::audioBitrate));

    FakeNodeFacts app;
    app.bundle = DuplicateNodeFacts::BundleInfo{Version({2, 1}), std::nullopt};
    EXPECT_FALSE(fetchDuplicateFactor(D::appVersion, borrowed(app))) << "no display version, no factor";
    // The reverse of the case above: a display version without a parsed one does give a factor,
    // whose value is empty and whose text is kept.
    app.bundle = DuplicateNodeFacts::BundleInfo{std::nullopt, "2.1 (beta)"};
    auto version = fetchDuplicateFactor(D::appVersion, borrowed(app));
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->payload<F::AppVersion>()->value);
    EXPECT_EQ(version->payload<F::AppVersion>()->stringRepresentation, "2.1 (beta)");

    FakeNodeFacts item;
    item.photos = DuplicateNodeFacts::PhotosItemInfo{"UUID-1", true};
    factors = fetchDuplicateFactors(borrowed(item));
    EXPECT_EQ(*factors.at(D::favorite).payload<bool>(), true);
    EXPECT_EQ(*text(factors, D::photosUUID), "UUID-1");
}

TEST(DuplicateFactorFetchingTests, ATextFactorReadFromFactsComparesAsItsText) {
    // Fetched from shared facts, the path, the name and the extension are read from them when
    // compared; a factor made from the same text (canonically equivalent forms included) is the
    // same factor, and bytes that are not UTF-8 are read back as they are.
    struct Kind {
        // Pairs two ways to the same factor: fromText builds it from a string it keeps, and give
        // writes the string into the field of the facts that the fetch reads.
        D difference;
        F (*fromText)(std::string);
        void (*give)(FakeNodeFacts&, std::string);
    };
    const Kind kinds[] = {
        {D::path, [](std::string t) { return F::path(std::move(t)); }, [](FakeNodeFacts& f, std::string t) { f.fullPath = std::move(t); }},
        {D::name, [](std::string t) { return F::name(std::move(t)); }, [](FakeNodeFacts& f, std::string t) { f.name = std::move(t); }},
        {D::extension, [](std::string t) { return F::extension(std::move(t)); },
         [](FakeNodeFacts& f, std::string t) { f.extension = std::move(t); }},
    };
    // The pointer owns its facts, unlike the borrowed ones, because the factor still reads them
    // after this lambda has returned.
    const auto factsGiving = [](const Kind& kind, std::string text) {
        auto facts = std::make_shared<FakeNodeFacts>();
        kind.give(*facts, std::move(text));
        return std::shared_ptr<const DuplicateNodeFacts>(std::move(facts));
    };
    struct Case {
        const char* name;
        std::string otherText;
        bool otherFromFacts;
        bool equal;
    };
    // C3 A9 is the single character é, and 65 CC 81 is a plain e followed by a combining accent.
    // The bytes differ but the texts are canonically equivalent, so they must compare equal,
    // whereas a missing accent or a capital C must not.
    const Case cases[] = {
        {"the same text", "caf\xC3\xA9", false, true},
        {"decomposed text", "cafe\xCC\x81", false, true},
        {"decomposed facts", "cafe\xCC\x81", true, true},
        {"another text's facts", "cafe", true, false},
        {"another text", "Caf\xC3\xA9", false, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.difference.identifier());
        const auto fetched = fetchDuplicateFactor(kind.difference, factsGiving(kind, "caf\xC3\xA9"));  // precomposed
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->equivalenceDifference(), kind.difference);
        // A null string payload shows that the text was not copied into the factor, yet text()
        // below still delivers it from the facts.
        EXPECT_FALSE(fetched->payload<std::string>()) << "the text is not kept";
        EXPECT_EQ(fetched->text(), "caf\xC3\xA9");
        for (const auto& c : cases) {
            const F other = c.otherFromFacts ? *fetchDuplicateFactor(kind.difference, factsGiving(kind, c.otherText))
                                             : kind.fromText(c.otherText);
            // Both directions are compared, since the factor that reads from facts may stand on
            // either side of the operator.
            EXPECT_EQ(*fetched == other, c.equal) << c.name;
            EXPECT_EQ(other == *fetched, c.equal) << c.name;
            // Equal factors need equal hashes, even when one keeps its text and the other reads
            // it; unequal ones may collide, so nothing is checked for them.
            if (c.equal) { EXPECT_EQ(fetched->hash(), other.hash()) << c.name; }
        }
        const auto bytes = fetchDuplicateFactor(kind.difference, factsGiving(kind, "a\xff\xfe"));
        EXPECT_EQ(bytes->text(), "a\xff\xfe");
        EXPECT_EQ(*bytes, kind.fromText("a\xff\xfe"));
        // FF and FE never occur in UTF-8. Swapping them must make a difference, which it would not
        // if both were turned into the same replacement character before comparing.
        EXPECT_NE(*bytes, kind.fromText("a\xfe\xff"));
    }
    EXPECT_EQ(F::name("file").text(), "file");
    EXPECT_FALSE(F::size(1, 1).text());
}
