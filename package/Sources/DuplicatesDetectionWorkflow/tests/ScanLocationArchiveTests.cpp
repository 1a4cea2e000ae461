/*
 * Checks that scan locations survive archiving with their filters and custom names, and what is
 * given up when the archived data is damaged. Some tests work on the filters alone, as JSON and as
 * a test on directory entries. The others send a specification or a view model through decodedAs,
 * or a HandWritten object that writes chosen fields under the real type's class name, so the real
 * decoder meets fields its encoder would not write. Damage is contained as far as possible: bad
 * filters or names are dropped, while an object without a usable location is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

namespace quorin {
namespace {

using filemodeltest::HandWritten;
using Filters = ScanLocationFilters;

archive::Bytes bytesOf(const std::string& text) { return archive::Bytes(text.begin(), text.end()); }

// Archives the object and reads it back as T, registering the workflow's classes first. An
// archiving error comes back in the same Result, so a bare failure does not tell which half
// refused; check the error code where that matters. The default allow list names T alone, which is
// enough for the locations nested in the round trips below.
template <typename T>
Result<std::shared_ptr<const T>> decodedAs(const archive::CodablePtr& object, archive::AllowedClasses allowed = {T::kArchiveClassName}) {
    registerDuplicatesDetectionWorkflowArchiveClasses();
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    options.allowedClasses = std::move(allowed);
    return archive::unarchiveAs<T>(*bytes, options);
}

// A real folder bookmarked the way a user's choice is.
class ScanLocationArchiveTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders have to exist before locations are made for them. If a location comes back
        // null, the fatal assertion makes the test framework skip the test body.
        std::filesystem::create_directories(temp.path() / "Pictures");
        std::filesystem::create_directories(temp.path() / "Music");
        pictures = ScanLocation::make(FileUrl(temp.path() / "Pictures", true), "~/Pictures");
        music = ScanLocation::make(FileUrl(temp.path() / "Music", true), "~/Music");
        ASSERT_TRUE(pictures && music);
    }

    std::shared_ptr<ScanLocationSpecification> specificationOf(const ScanLocationPtr& location, Filters filters = {}) const {
        return std::make_shared<ScanLocationSpecification>(location, std::move(filters));
    }

    // Declared first and therefore destroyed last, after the locations that point into it.
    filemodeltest::TempDir temp;
    ScanLocationPtr pictures, music;
};

TEST(ScanLocationFilterTests, DecodingTriesTheFileTypeFirstThenTheSizeAndRefusesAnyBrokenMember) {
    const auto image = ScanLocationFilter::fileType(ScanLocationFileType::image);
    const auto any = ScanLocationFilter::fileType(ScanLocationFileType::any);
    // A member with a known fileType becomes a type filter and its size is ignored: "image" with
    // size 5 gives just the image filter. If the type is unknown or not text, the size is tried,
    // so "Image" with size 10 gives a minimum of 10. If neither can be read, the whole list fails.
    struct Case {
        // Sizes must be written as whole numbers that fit in 64 signed bits. 9223372036854775807
        // is accepted and one more is refused, as are 10.0 and 1e3 although their values are
        // whole. Negative sizes are kept as they are.
        const char* json;
        std::optional<Filters> filters;  // none: does not decode
    } cases[] = {
        {"[]", Filters{}},
        {R"([{"fileType":"image"},{"fileSize":10},{"fileType":"any"}])", Filters{image, ScanLocationFilter::minimumFileSize(10), any}},
        {R"([{"fileType":"image","fileSize":5}])", Filters{image}},
        {R"([{"fileType":"Image","fileSize":10}])", Filters{ScanLocationFilter::minimumFileSize(10)}},  // case-sensitive
        {R"([{"fileType":"video","fileSize":10}])", Filters{ScanLocationFilter::minimumFileSize(10)}},
        {R"([{"fileType":7,"fileSize":-3}])", Filters{ScanLocationFilter::minimumFileSize(-3)}},
        {R"([{"fileSize":9223372036854775807}])", Filters{ScanLocationFilter::minimumFileSize(INT64_MAX)}},
        {R"([{"fileType":"Image"}])", std::nullopt},
        {R"([{}])", std::nullopt},
        {R"([{"fileSize":"10"}])", std::nullopt},
        {R"([{"fileSize":1.5}])", std::nullopt},
        {R"([{"fileSize":9223372036854775808}])", std::nullopt},
        {R"([{"fileSize":-9223372036854775808}])", Filters{ScanLocationFilter::minimumFileSize(INT64_MIN)}},
        {R"([{"fileSize":-9223372036854775809}])", std::nullopt},
        {R"([{"fileSize":1e3}])", std::nullopt},
        {R"([{"fileSize":10.0}])", std::nullopt},
        {R"([{"fileSize":true}])", std::nullopt},
        {R"([{"fileType":null,"fileSize":null}])", std::nullopt},
        {R"([{"fileType":"image"},{"size":1}])", std::nullopt},  // one broken member spoils the list
        {R"(["image"])", std::nullopt},
        {R"({"fileType":"image"})", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = decodeScanLocationFilters(bytesOf(c.json));
        // Fatal, because the branches below read either the value or the error. The trace names
        // the JSON that failed.
        ASSERT_EQ(decoded.ok(), c.filters.has_value());
        if (decoded.ok()) {
            EXPECT_EQ(*decoded, *c.filters);
        } else {
            // Syntax errors, wrong shapes and numbers out of range are all reported under this one
            // domain.
            EXPECT_EQ(decoded.error().domain(), "Tools.JSONError");
        }
    }
}

TEST(ScanLocationFilterTests, EncodingWritesOneSingleEntryObjectPerFilterInOrderAndReadsBack) {
    const Filters filters{ScanLocationFilter::fileType(ScanLocationFileType::image), ScanLocationFilter::minimumFileSize(-7),
                          ScanLocationFilter::fileType(ScanLocationFileType::any), ScanLocationFilter::minimumFileSize(INT64_MIN)};
    const auto encoded = encodeScanLocationFilters(filters);
    // Compares the exact text, so a changed key, order or spacing shows up even if reading back
    // would still work.
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()),
              R"([{"fileType":"image"},{"fileSize":-7},{"fileType":"any"},{"fileSize":-9223372036854775808}])");
    auto decoded = decodeScanLocationFilters(encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, filters);
    // An empty list is written as an empty array, which the decoder above reads as a list without
    // filters, not as an error.
    const auto empty = encodeScanLocationFilters({});
    EXPECT_EQ(std::string(empty.begin(), empty.end()), "[]");
}

// The filters are joined with "and", so a list with none lets the entry pass. Mixed lists are
// tried with the refusing filter first and last, to show that one refusal decides wherever it
// stands.
TEST(ScanLocationFilterTests, EnumerationFilterPassesWhatEveryFilterPasses) {
    const auto image = ScanLocationFilter::fileType(ScanLocationFileType::image);
    const auto any = ScanLocationFilter::fileType(ScanLocationFileType::any);
    fs::EntryStat file;
    file.kind = fs::EntryKind::regular;
    // The minimum itself is excluded: this file of 100 bytes passes a minimum of 99 and is refused
    // at 100.
    file.size = 100;
    // The cases share one EntryStat and differ in path and filters, so whether an entry counts as
    // an image is decided by the path: a.jpg passes, notes.txt and a.mp3 do not.
    struct Case {
        const char* name;
        Filters filters;
        const char* path;
        bool passes;
    } cases[] = {
        {"empty list", {}, "/p/notes.txt", true},
        {"any", {any}, "/p/notes.txt", true},
        {"image refuses text", {image}, "/p/notes.txt", false},
        {"image passes a picture", {image}, "/p/a.jpg", true},
        {"size below", {ScanLocationFilter::minimumFileSize(99)}, "/p/notes.txt", true},
        {"size equal is refused", {ScanLocationFilter::minimumFileSize(100)}, "/p/notes.txt", false},
        {"image and size: both pass", {image, ScanLocationFilter::minimumFileSize(10)}, "/p/a.jpg", true},
        {"image and size: size refuses", {image, ScanLocationFilter::minimumFileSize(1000)}, "/p/a.jpg", false},
        {"size and image: image refuses", {ScanLocationFilter::minimumFileSize(10), image}, "/p/a.mp3", false},
        {"any then size", {any, ScanLocationFilter::minimumFileSize(1000)}, "/p/a.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = c.path;
        EXPECT_EQ(makeEnumerationFilter(c.filters)({path, &file, std::nullopt}), c.passes);
    }
}

TEST_F(ScanLocationArchiveTests, SpecificationRoundTripsItsLocationAndFilters) {
    const Filters lists[] = {
        {},
        {ScanLocationFilter::fileType(ScanLocationFileType::image)},
        {ScanLocationFilter::fileType(ScanLocationFileType::any), ScanLocationFilter::minimumFileSize(50000)},
    };
    for (const auto& filters : lists) {
        // The lists hold 0, 1 and 2 filters, so the count is enough to tell which one failed.
        SCOPED_TRACE(filters.size());
        auto decoded = decodedAs<ScanLocationSpecification>(specificationOf(pictures, filters));
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        ASSERT_TRUE((*decoded)->scanLocation());
        // Compares the values, since decoding builds a new location object. The path is checked
        // separately as well.
        EXPECT_EQ(*(*decoded)->scanLocation(), *pictures);
        EXPECT_EQ((*decoded)->scanLocation()->path(), pictures->path());
        EXPECT_EQ((*decoded)->filters(), filters);
    }
}

// In the cases that decode, the filters come back empty, and an empty list lets everything
// through. A damaged specification therefore widens what is scanned and does not narrow it.
TEST_F(ScanLocationArchiveTests, BrokenFilterDataCostsTheFiltersAndAMissingOrForeignLocationCostsTheObject) {
    const auto location = pictures;
    struct Case {
        const char* name;
        HandWritten::Writer write;
        bool decodes;
    } cases[] = {
        {"filters as text", [&](archive::Encoder& e) {
             e.encodeObject("scanLocation", location);
             // The JSON is valid but stored as a string where the decoder expects data, so it is
             // not read.
             e.encodeString("filters", R"([{"fileType":"image"}])");
         }, true},
        {"filters not JSON", [&](archive::Encoder& e) {
             e.encodeObject("scanLocation", location);
             e.encodeData("filters", bytesOf("{{"));
         }, true},
        {"filters with a broken member", [&](archive::Encoder& e) {
             e.encodeObject("scanLocation", location);
             // The good image filter is lost together with the broken member; the readable part is
             // not kept.
             e.encodeData("filters", bytesOf(R"([{"fileType":"image"},{}])"));
         }, true},
        {"filters absent", [&](archive::Encoder& e) { e.encodeObject("scanLocation", location); }, true},
        {"filters nil", [&](archive::Encoder& e) {
             e.encodeObject("scanLocation", location);
             // An explicit nil is treated like a missing key.
             e.encodeNil("filters");
         }, true},
        {"no location", [&](archive::Encoder& e) { e.encodeData("filters", bytesOf("[]")); }, false},
        {"location nil", [&](archive::Encoder& e) { e.encodeNil("scanLocation"); }, false},
        {"location as text", [&](archive::Encoder& e) { e.encodeString("scanLocation", "/home/u/Pictures"); }, false},
        {"location of another class", [&](archive::Encoder& e) {
             // A class that can be archived but is not a location: the key is present, yet the
             // object is refused as if it were absent.
             e.encodeObject("scanLocation", std::make_shared<FilteringCriterionBox>(FilteringCriterion::images));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written under the specification's own class name, so decoding reaches the real type with
        // the fields of the case.
        auto decoded = decodedAs<ScanLocationSpecification>(std::make_shared<HandWritten>(ScanLocationSpecification::kArchiveClassName, c.write));
        ASSERT_EQ(decoded.ok(), c.decodes);
        // A refused object has no value to look at.
        if (!c.decodes) continue;
        EXPECT_EQ(*(*decoded)->scanLocation(), *pictures);
        EXPECT_TRUE((*decoded)->filters().empty());
    }
}

TEST_F(ScanLocationArchiveTests, ViewModelRoundTripsSpecificationAndCustomNames) {
    struct Case {
        // The two names are stored independently: either may be absent while the other is set, and
        // absence must come back as absence. Text outside ASCII has to survive as well.
        std::optional<std::string> imageName, locationName;
    } cases[] = {{std::nullopt, std::nullopt}, {"Photos", std::nullopt}, {std::nullopt, "Holiday pictures"}, {"", "Ünïcode"}};
    const Filters filters{ScanLocationFilter::fileType(ScanLocationFileType::image)};
    for (const auto& c : cases) {
        // The first two cases have no location name and both show as "-".
        SCOPED_TRACE(c.locationName.value_or("-"));
        auto viewModel = std::make_shared<QNScanLocationViewModel>(specificationOf(pictures, filters));
        viewModel->setCustomImageName(c.imageName);
        viewModel->setCustomLocationName(c.locationName);
        auto decoded = decodedAs<QNScanLocationViewModel>(viewModel);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        EXPECT_EQ(*(*decoded)->scanLocation(), *pictures);
        EXPECT_EQ((*decoded)->scanLocationSpecification()->filters(), filters);
        EXPECT_EQ((*decoded)->customImageName(), c.imageName);
        EXPECT_EQ((*decoded)->customLocationName(), c.locationName);
        // The url may be missing, so this stops the test before the path is read through it.
        ASSERT_TRUE((*decoded)->url());
        EXPECT_EQ((*decoded)->url()->path(), temp.path() / "Pictures");
    }
}

// A readable specification is used first. If it is missing, broken or of another class, the
// location stored directly in the view model takes its place, and if that fails too, the view
// model does not decode.
TEST_F(ScanLocationArchiveTests, ViewModelFallsBackToAnEarlierVersionsBareLocation) {
    const auto location = pictures;
    // Differs from the bare location in both folder and filter count, so the result shows which
    // source was used: music with 1 filter or pictures with 0.
    const auto otherSpecification = specificationOf(music, {ScanLocationFilter::minimumFileSize(1)});
    // A specification that cannot be read: its location is missing.
    const auto brokenSpecification = std::make_shared<HandWritten>(ScanLocationSpecification::kArchiveClassName,
                                                                   [](archive::Encoder& e) { e.encodeData("filters", bytesOf("[]")); });
    struct Case {
        const char* name;
        HandWritten::Writer write;
        ScanLocationPtr expected;  // null: does not decode
        std::size_t filterCount;
    } cases[] = {
        {"only the bare location", [&](archive::Encoder& e) {
             e.encodeObject("scanLocation", location);
             e.encodeString("customLocationName", "Old");
         }, pictures, 0},
        {"specification wins over the bare location", [&](archive::Encoder& e) {
             // Both keys are readable here, and the bare location must not replace the music
             // folder or drop its filter.
             e.encodeObject("scanLocationSpecification", otherSpecification);
             e.encodeObject("scanLocation", location);
         }, music, 1},
        {"unreadable specification, bare location", [&](archive::Encoder& e) {
             // The nested object fails to decode, but that failure must not spread to the view
             // model as long as the bare location is readable.
             e.encodeObject("scanLocationSpecification", brokenSpecification);
             e.encodeObject("scanLocation", location);
         }, pictures, 0},
        {"specification of another class, bare location", [&](archive::Encoder& e) {
             // A location under the specification's key is not accepted as a specification; the
             // result comes from the key below.
             e.encodeObject("scanLocationSpecification", location);
             e.encodeObject("scanLocation", location);
         }, pictures, 0},
        {"neither", [&](archive::Encoder& e) { e.encodeString("customLocationName", "Old"); }, nullptr, 0},
        {"unreadable specification alone", [&](archive::Encoder& e) { e.encodeObject("scanLocationSpecification", brokenSpecification); },
         nullptr, 0},
        {"bare location of another class", [&](archive::Encoder& e) { e.encodeObject("scanLocation", otherSpecification); }, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodedAs<QNScanLocationViewModel>(std::make_shared<HandWritten>(QNScanLocationViewModel::kArchiveClassName, c.write));
        ASSERT_EQ(decoded.ok(), c.expected != nullptr);
        if (!c.expected) continue;
        EXPECT_EQ(*(*decoded)->scanLocation(), *c.expected);
        // Even after the fallback there is a specification to ask: the bare location is wrapped in
        // one without filters.
        EXPECT_EQ((*decoded)->scanLocationSpecification()->filters().size(), c.filterCount);
    }
}

// A name of the wrong kind costs just that name, whereas a location of the wrong kind costs the
// object.
TEST_F(ScanLocationArchiveTests, ViewModelReadsCustomNamesOfAnotherKindAsAbsent) {
    const auto specification = specificationOf(pictures);
    auto decoded = decodedAs<QNScanLocationViewModel>(std::make_shared<HandWritten>(QNScanLocationViewModel::kArchiveClassName, [&](archive::Encoder& e) {
        e.encodeObject("scanLocationSpecification", specification);
        e.encodeInt64("customImageName", 4);
        // The bytes spell readable text, but data is not converted to a string.
        e.encodeData("customLocationName", bytesOf("Pictures"));
    }));
    ASSERT_TRUE(decoded.ok());
    EXPECT_FALSE((*decoded)->customImageName());
    EXPECT_FALSE((*decoded)->customLocationName());
}

TEST_F(ScanLocationArchiveTests, AllowListRefusesTheViewModelUnlessNamed) {
    auto viewModel = std::make_shared<QNScanLocationViewModel>(specificationOf(pictures));
    // The nested classes are allowed here but the outermost one is not, so decoding is refused at
    // the view model itself.
    auto refused = decodedAs<QNScanLocationViewModel>(viewModel, {ScanLocationSpecification::kArchiveClassName, ScanLocation::kArchiveClassName});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), archive::kClassNotAllowed);
    // An object of another class where the view model is expected is refused too.
    auto foreign = decodedAs<QNScanLocationViewModel>(std::make_shared<FilteringCriterionBox>(FilteringCriterion::images),
                                                      {QNScanLocationViewModel::kArchiveClassName});
    ASSERT_FALSE(foreign.ok());
    // Here the list allows the expected class and the archive holds another one. Checking the code
    // shows that the refusal comes from the class check and not from a failure to archive.
    EXPECT_EQ(foreign.error().code(), archive::kClassNotAllowed);
}

TEST_F(ScanLocationArchiveTests, ViewModelsOfOneLocationAreEqualWhateverTheirFiltersAndNames) {
    QNScanLocationViewModel plain(specificationOf(pictures));
    // Makes a second location object for the same folder, so equality cannot rest on sharing a
    // pointer.
    QNScanLocationViewModel filtered(specificationOf(ScanLocation::make(FileUrl(temp.path() / "Pictures", true), "~/Pictures"),
                                                     {ScanLocationFilter::fileType(ScanLocationFileType::image)}));
    filtered.setCustomLocationName("Photos");
    filtered.setCustomImageName("photos-icon");
    QNScanLocationViewModel other(specificationOf(music));
    EXPECT_TRUE(plain == filtered);
    // Equal view models must have equal hashes, so filters and names may not enter the hash
    // either.
    EXPECT_EQ(plain.hash(), filtered.hash());
    EXPECT_FALSE(plain == other);
}

TEST_F(ScanLocationArchiveTests, CustomNamesAreObservable) {
    QNScanLocationViewModel viewModel(specificationOf(pictures));
    std::vector<std::string> changed;
    // Kept in a variable so that the observation lasts through both changes below.
    auto subscription = viewModel.observe(QNScanLocationViewModel::kCustomLocationNameKey, {}, [&](const kv::Change& change) {
        changed.push_back(change.newValue.description());
    });
    viewModel.setCustomLocationName("Holiday");
    // Sets the name by its key instead of the setter. Both ways must send one notice with the new
    // value, hence exactly two entries, and the value must reach the ordinary getter.
    ASSERT_TRUE(viewModel.setValueForKey(QNScanLocationViewModel::kCustomLocationNameKey, std::string("Trip")).ok());
    EXPECT_EQ(changed, (std::vector<std::string>{"Holiday", "Trip"}));
    EXPECT_EQ(viewModel.customLocationName(), "Trip");
}

}  // namespace
}  // namespace quorin
