/*
 * Checks that a ScanRules object holds the same values whichever way they arrive: through setters,
 * from JSON or from an archive. Both decoding routes start from the default rules, take over each
 * valid value and log a message for a value they refuse, so one bad value does not fail the whole
 * read. Most tests compare the dumped export of two objects, which covers the registered keys at
 * once. Values computed from others, such as the typed version maps and the similar-match
 * switches, are checked after the values they depend on change.
 */
#include "FileModel/Sources/Preferences/ScanRules.h"

#include <gtest/gtest.h>

#include <limits>

#include "FileModelTestSupport.h"
#include "RulesTestSupport.h"
#include "platform/kv/Change.h"

using namespace rulestest;

namespace {

// Both the JSON export and the metainfos must give exactly these names in this order, and the
// number of keys in an archive must equal the length of this list. A new registered key therefore
// has to be added here at its own position. The spelling of each name is part of the stored
// format, so it has to match the registered key letter for letter.
const std::vector<std::string> kRegisteredOrder{
    "similarsDetectionEnabled", "applicationsMatchEnabled", "similarAudioMatchAllowed", "directoriesMatchEnabled",
    "exactMatchEnabled", "exactAudioContentMatchEnabled", "similarImagesMatchAllowed", "shouldDetectMediaLibraries",
    "sizeThresholdOption", "maxTestedVersionByNodeTypeIdentifier", "minTestedVersionByNodeTypeIdentifier",
    "nodeNameRegExpByMembershipMode", "pathExtensionsOfImagesToExcludeFromSimilarMatch", "rawImageMatchThreshold",
    "isPreciseImageMatchEnabled", "limitOfCandidatesForPreciseImageMatch", "preciseImageMatchThreshold",
    "preciseProprtionMatchThreshold", "similarAudioMetadataThreshold", "similarAudioDurationThreshold",
    "maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", "similarImageSizeThreshold"};

// A scan-rules JSON as the preferences export writes it.
constexpr const char* kExported = R"({
  "similarsDetectionEnabled": true, "applicationsMatchEnabled": false, "similarAudioMatchAllowed": true,
  "directoriesMatchEnabled": true, "exactMatchEnabled": true, "exactAudioContentMatchEnabled": true,
  "similarImagesMatchAllowed": false, "shouldDetectMediaLibraries": true,
  "sizeThresholdOption": {"kind": "size", "size": 1000000},
  "maxTestedVersionByNodeTypeIdentifier": {"PhotosLibrary": "600"},
  "minTestedVersionByNodeTypeIdentifier": {"ITunesLibrary": "12.0.1.26", "PhotosLibrary": "474"},
  "nodeNameRegExpByMembershipMode": {"Transparent": [], "Untouchable": ["^\\.git$"]},
  "pathExtensionsOfImagesToExcludeFromSimilarMatch": ["gif"],
  "rawImageMatchThreshold": 4, "isPreciseImageMatchEnabled": false, "limitOfCandidatesForPreciseImageMatch": 7,
  "preciseImageMatchThreshold": 2, "preciseProprtionMatchThreshold": 0.15, "similarAudioMetadataThreshold": 0.25,
  "similarAudioDurationThreshold": 2.5, "maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation": 0.05,
  "similarImageSizeThreshold": {"width": 640, "height": 480}
})";

}  // namespace

TEST(ScanRulesTests, DefaultsDifferFromPlainConstruction) {
    const auto& defaults = *ScanRules::defaultRules();
    // Plain construction and the shared defaults are two different starting points. The plain
    // object has its detection switches off, a metadata threshold of 0.1 instead of 0.2 and no
    // minimum versions.
    const auto plain = ScanRules::make();
    struct Row {
        const char* key;
        kv::AnyValue byDefault;
        kv::AnyValue plainly;
    };
    // Rows with equal columns are values that plain construction already sets. The two minimum
    // versions and most of the switches appear only in the defaults; exactAudioContentMatchEnabled
    // is the one switch from the match group that stays off in both.
    const std::vector<Row> rows{
        {"similarsDetectionEnabled", true, false},
        {"applicationsMatchEnabled", true, false},
        {"directoriesMatchEnabled", true, false},
        {"exactMatchEnabled", true, false},
        {"exactAudioContentMatchEnabled", false, false},
        {"similarAudioMatchAllowed", true, false},
        {"similarImagesMatchAllowed", true, false},
        {"shouldDetectMediaLibraries", true, false},
        {"rawImageMatchThreshold", std::int64_t{3}, std::int64_t{3}},
        {"isPreciseImageMatchEnabled", true, true},
        {"limitOfCandidatesForPreciseImageMatch", std::int64_t{5}, std::int64_t{5}},
        {"preciseImageMatchThreshold", std::int64_t{1}, std::int64_t{1}},
        {"preciseProprtionMatchThreshold", 0.1, 0.1},
        {"similarAudioMetadataThreshold", 0.2, 0.1},
        {"similarAudioDurationThreshold", 3.0, 3.0},
        {"maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", 0.1, 0.1},
        {"minTestedVersionByNodeTypeIdentifier",
         ScanRules::TextMap{{"ITunesLibrary", "12.0.1.26"}, {"PhotosLibrary", "474"}}, ScanRules::TextMap()},
        {"maxTestedVersionByNodeTypeIdentifier", ScanRules::TextMap(), ScanRules::TextMap()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(defaults.valueForKey(row.key), row.byDefault) << row.key;
        EXPECT_EQ(plain->valueForKey(row.key), row.plainly) << row.key;
    }
    // A braced list in a range loop needs elements of a single type, so the pointer to the plain
    // object is cast to const to match the address of the defaults.
    for (const ScanRules* rules : {&defaults, static_cast<const ScanRules*>(plain.get())}) {
        EXPECT_TRUE(rules->sizeThresholdOption()->isAutomatic());
        EXPECT_EQ(rules->similarImageSizeThreshold()->boxed(), ImageSize(512, 512));
        // An unset list of allowed node types is nullopt, which is kept apart from an empty list.
        EXPECT_FALSE(rules->nodeTypesAllowed().has_value());
    }
    EXPECT_EQ(defaults.minTestedVersonByNodeType().size(), 2u);
    EXPECT_TRUE(plain->minTestedVersonByNodeType().empty());
    EXPECT_EQ(plain->reportOfSupportedVersions(), "");
    // The space before each closing bracket is where a maximum version would follow. With a
    // maximum of 600 the second entry ends in "max: 600release]" and has no such space, as the
    // import test expects.
    EXPECT_EQ(defaults.reportOfSupportedVersions(), "iTunesLibrary:[min: 12.0.1.26release ], photosLibrary:[min: 474release ]");
    // Each call hands out the same shared object, so a test that wants altered defaults has to
    // copy them first.
    EXPECT_EQ(ScanRules::defaultRules().get(), &defaults);
}

TEST(ScanRulesTests, ExportKeepsTheRegisteredNamesInOrder) {
    auto exported = ScanRules::defaultRules()->exportJSON();
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(exported->keys(), kRegisteredOrder);
    EXPECT_EQ((*exported)["sizeThresholdOption"].dump(), R"({"kind":"automatic"})");
    EXPECT_EQ((*exported)["similarImageSizeThreshold"].dump(), R"({"width":512,"height":512})");
    // Whole numbers are exported without a decimal point and reals with one, as the 3.0 below
    // shows. Import depends on this, because it refuses 2.0 for a whole-number key.
    EXPECT_EQ((*exported)["rawImageMatchThreshold"].dump(), "3");
    EXPECT_EQ((*exported)["similarAudioDurationThreshold"].dump(), "3.0");
    // The metainfos are compared separately so that a failure shows whether the registration or
    // the export changed the order.
    std::vector<std::string> registered;
    for (const auto& metainfo : ScanRules::metainfos()) registered.push_back(metainfo.name());
    EXPECT_EQ(registered, kRegisteredOrder);
}

TEST(ScanRulesTests, ExportedPreferencesImport) {
    // The sample differs from the defaults in nearly every member, so a value that was dropped and
    // replaced by its default would be noticed.
    auto imported = ScanRules::fromJSON(json(kExported));
    ASSERT_TRUE(imported.ok());
    const auto& rules = **imported;
    EXPECT_FALSE(rules.applicationsMatchEnabled());
    EXPECT_TRUE(rules.exactAudioContentMatchEnabled());
    EXPECT_EQ(rules.sizeThresholdOption()->size(), 1'000'000);
    // The JSON stores plain texts, "PhotosLibrary" to "600". This getter gives the typed view,
    // keyed by node type with a parsed version.
    EXPECT_EQ(rules.maxTestedVersonByNodeType().at(NodeType::photosLibrary), *Version::parse("600"));
    EXPECT_EQ(rules.nodeNameRegExpByMembershipMode().at("Untouchable"), std::vector<std::string>{"^\\.git$"});
    EXPECT_EQ(rules.pathExtensionsOfImagesToExcludeFromSimilarMatch(), std::vector<std::string>{"gif"});
    EXPECT_EQ(rules.rawImageMatchThreshold(), 4);
    EXPECT_FALSE(rules.isPreciseImageMatchEnabled());
    EXPECT_EQ(rules.limitOfCandidatesForPreciseImageMatch(), 7);
    EXPECT_DOUBLE_EQ(rules.preciseProprtionMatchThreshold(), 0.15);
    EXPECT_DOUBLE_EQ(rules.similarAudioDurationThreshold(), 2.5);
    EXPECT_EQ(rules.similarImageSizeThreshold()->boxed(), ImageSize(640, 480));
    EXPECT_EQ(rules.reportOfSupportedVersions(), "iTunesLibrary:[min: 12.0.1.26release ], photosLibrary:[min: 474release max: 600release]");
    // And back: the export is the same document.
    EXPECT_EQ(rules.exportJSON()->dump(), json(kExported).dump());
}

TEST(ScanRulesTests, MissingMembersTakeTheirDefaults) {
    // Only one member is given. The values checked below tell which starting point fills the rest:
    // 0.2 and two minimum versions belong to the shared defaults, while plain construction would
    // give 0.1 and none.
    auto imported = ScanRules::fromJSON(json(R"({"exactMatchEnabled": false})"));
    ASSERT_TRUE(imported.ok());
    EXPECT_FALSE((*imported)->exactMatchEnabled());
    EXPECT_TRUE((*imported)->similarsDetectionEnabled());
    EXPECT_DOUBLE_EQ((*imported)->similarAudioMetadataThreshold(), 0.2);
    EXPECT_EQ((*imported)->minTestedVersonByNodeType().size(), 2u);
    // A root that is not an object is the case that fails the import as a whole; a bad member
    // inside an object only loses its own value.
    auto notObject = ScanRules::fromJSON(json("[true]"));
    ASSERT_FALSE(notObject.ok());
    EXPECT_EQ(notObject.error().code(), JSONError::mustBeJSONObjectCode);
}

TEST(ScanRulesTests, InvalidValuesKeepTheirDefaultsAndSayWhy) {
    // The value is raw JSON text, so a quoted 3 is a string and not a number. The logged text is
    // searched for as part of a message, so a shorter one such as "is not a whole number" also
    // matches the message that goes on to give a range.
    struct Case {
        const char* member;
        const char* value;
        const char* logged;
    };
    // The rows sit just past a limit or have the wrong type. 300 and 256 exceed 255, 1.0000001
    // exceeds 1, and 18446744073709551615 is the largest unsigned 64-bit number, too big for a
    // signed one. 2.0 is refused although its value is whole, and no type is converted into
    // another: 1 is not a Boolean and false is not a number. A list or dictionary with one bad
    // element is refused entirely, so "gif" is not kept from the list that also holds 3.
    const std::vector<Case> cases{
        {"rawImageMatchThreshold", "300", "is not a whole number from 0 to 255"},
        {"rawImageMatchThreshold", "-1", "is not a whole number from 0 to 255"},
        {"preciseImageMatchThreshold", "256", "is not a whole number from 0 to 255"},
        {"preciseImageMatchThreshold", "2.0", "is not a whole number"},
        {"limitOfCandidatesForPreciseImageMatch", "1e30", "is not a whole number"},
        {"limitOfCandidatesForPreciseImageMatch", "18446744073709551615", "is not a whole number"},
        {"exactMatchEnabled", "1", "is not a Boolean"},
        {"similarAudioDurationThreshold", "\"3\"", "is not a finite number"},
        {"similarAudioDurationThreshold", "false", "is not a finite number"},
        {"similarAudioDurationThreshold", "-1", "is not a finite number from 0"},
        {"maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", "5", "is not a finite number from 0 to 1"},
        {"maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", "-1", "is not a finite number from 0 to 1"},
        {"maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", "1.0000001", "is not a finite number from 0 to 1"},
        {"similarAudioMetadataThreshold", "2", "is not a finite number from 0 to 1"},
        {"preciseProprtionMatchThreshold", "-0.5", "is not a finite number from 0"},
        {"pathExtensionsOfImagesToExcludeFromSimilarMatch", "[\"gif\", 3]", "is not a list of texts"},
        {"minTestedVersionByNodeTypeIdentifier", "{\"ITunesLibrary\": 12}", "is not a dictionary of texts"},
        {"nodeNameRegExpByMembershipMode", "{\"Regular\": \"a\"}", "is not a dictionary of text lists"},
        {"similarImageSizeThreshold", "{\"width\": 1}", "is not an image size"},
    };
    const auto defaults = ScanRules::defaultRules()->exportJSON().value();
    for (const auto& c : cases) {
        // A fresh recorder for each case keeps a message logged by an earlier row from satisfying
        // this one.
        LogRecorder log;
        auto document = json(std::string("{\"") + c.member + "\": " + c.value + "}");
        auto imported = ScanRules::fromJSON(document);
        ASSERT_TRUE(imported.ok()) << c.member << " " << c.value;
        // Comparing the whole export shows both that the bad member kept its default and that no
        // other member changed.
        EXPECT_EQ((*imported)->exportJSON()->dump(), defaults.dump()) << c.member << " " << c.value;
        EXPECT_TRUE(log.contains(std::string("key ") + c.member + " " + c.logged)) << c.member << " " << c.value;
    }
    // A damaged size threshold reads as automatic.
    LogRecorder log;
    // The kind is valid but 1e30 does not fit a 64-bit size. The box reports this in its own
    // words, so the expected message differs from the ones in the table.
    auto imported = ScanRules::fromJSON(json(R"({"sizeThresholdOption": {"kind": "size", "size": 1e30}})"));
    ASSERT_TRUE(imported.ok());
    EXPECT_TRUE((*imported)->sizeThresholdOption()->isAutomatic());
    EXPECT_TRUE(log.contains("read as automatic"));
}

TEST(ScanRulesTests, TypedVersionMapsLeaveOutWhatTheyCannotRead) {
    auto rules = ScanRules::make();
    // One entry has an unknown node type (the known identifier is "PhotosLibrary"), one has a text
    // that is no version, and one is good. The setter still succeeds: the text map keeps all
    // three, and the typed map holds only Audio with 2.1.
    ASSERT_TRUE(rules->setValueForKey("minTestedVersionByNodeTypeIdentifier",
                                      ScanRules::TextMap{{"Photos", "474"}, {"ITunesLibrary", "twelve"}, {"Audio", "2.1"}})
                    .ok());
    EXPECT_EQ(rules->minTestedVersionByNodeTypeIdentifier().size(), 3u);
    ASSERT_EQ(rules->minTestedVersonByNodeType().size(), 1u);
    EXPECT_EQ(rules->minTestedVersonByNodeType().at(NodeType::audio), *Version::parse("2.1"));
    // The typed map has to follow the text map when that is replaced, or it would still report 2.1
    // for audio here.
    rules->setMinTestedVersionByNodeTypeIdentifier({});
    EXPECT_TRUE(rules->minTestedVersonByNodeType().empty());
}

TEST(ScanRulesTests, DerivedSwitchesFollowTheMasterSwitch) {
    auto rules = ScanRules::make();
    // Plain construction leaves similarsDetectionEnabled off. Allowing each kind of match is
    // therefore not enough, and the derived switches stay false until the master switch is set.
    rules->setSimilarAudioMatchAllowed(true);
    rules->setSimilarImagesMatchAllowed(true);
    rules->setApplicationsMatchEnabled(true);
    EXPECT_FALSE(rules->similarAudioMatchEnabled());
    EXPECT_FALSE(rules->similarImagesMatchEnabled());
    EXPECT_FALSE(rules->similarApplicationsMatchEnabled());
    std::vector<std::string> told;
    // The observed keys are computed and have no setter called here. Their observers must still be
    // told when the master switch changes, which requires the dependency between the keys to be
    // declared.
    auto audio = rules->observe("similarAudioMatchEnabled", {}, [&](const kv::Change&) { told.push_back("audio"); });
    auto images = rules->observe("similarImagesMatchEnabled", {}, [&](const kv::Change&) { told.push_back("images"); });
    rules->setSimilarsDetectionEnabled(true);
    // Two notifications in total: a change to the master switch must not tell an observer twice.
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(rules->value<bool>("similarAudioMatchEnabled"), true);
    EXPECT_EQ(rules->value<bool>("similarImagesMatchEnabled"), true);
    EXPECT_TRUE(rules->similarApplicationsMatchEnabled());
}

TEST(ScanRulesTests, ArchiveStoresBoxesAsJSONAndFillsMissingKeys) {
    // The shared defaults must not be altered, since the other tests read the same object; the
    // setters below work on a copy.
    auto rules = ScanRules::makeCopy(*ScanRules::defaultRules());
    rules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(5000));
    // The allowed node types are not a registered key. They are set here to show that they stay
    // out of the archive: the key count does not grow, and the decoded object has none.
    rules->setNodeTypesAllowed(std::vector<NodeType>{NodeType::image});
    auto keys = archivedKeys(rules);
    EXPECT_EQ(keys.size(), kRegisteredOrder.size());
    // A boxed value is stored as its JSON form under a "$json" member, which matches what the
    // export writes for the same box.
    EXPECT_EQ(keys["sizeThresholdOption"]["$json"], nlohmann::json::parse(R"({"kind":"size","size":5000})"));
    EXPECT_EQ(keys["similarImageSizeThreshold"]["$json"], nlohmann::json::parse(R"({"width":512,"height":512})"));
    auto decoded = archiveRoundTrip(rules);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->exportJSON()->dump(), rules->exportJSON()->dump());
    EXPECT_EQ(decoded->minTestedVersonByNodeType().size(), 2u);
    EXPECT_FALSE(decoded->nodeTypesAllowed().has_value());

    // An archive written before most keys existed reads their defaults.
    auto old = std::make_shared<filemodeltest::HandWritten>(ScanRules::kArchiveClassName, [](archive::Encoder& e) {
        e.encodeBool("exactMatchEnabled", false);
        // 300 lies outside 0 to 255, so the archive route has to apply the same range check as
        // JSON import, fall back to 3 and log the same message.
        e.encodeInt64("rawImageMatchThreshold", 300);
    });
    registerFileModelArchiveClasses();
    archive::DecodeOptions options;
    options.allowedClasses = {ScanRules::kArchiveClassName};
    LogRecorder log;
    auto fromOld = archive::unarchiveAs<ScanRules>(archive::archive(old).value(), options);
    ASSERT_TRUE(fromOld.ok());
    EXPECT_FALSE((*fromOld)->exactMatchEnabled());
    EXPECT_TRUE((*fromOld)->similarsDetectionEnabled());
    EXPECT_EQ((*fromOld)->rawImageMatchThreshold(), 3);
    EXPECT_TRUE(log.contains("key rawImageMatchThreshold is not a whole number from 0 to 255"));
}

// The archive route needs its own range test because JSON has no way to write NaN or an infinity,
// while an encoded double can hold either.
TEST(ScanRulesTests, ArchivedRealsOutsideTheirRangeKeepTheirDefaults) {
    registerFileModelArchiveClasses();
    archive::DecodeOptions options;
    options.allowedClasses = {ScanRules::kArchiveClassName};
    const std::string fraction = "maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation";
    // The last column is the value expected after decoding. Both ends of the fraction's range are
    // allowed, so 0 and 1 are kept while -1 and 5 fall back to 0.1. The duration has a lower limit
    // only: -0.5 becomes 3.0, but 600 stays.
    struct Case {
        std::string key;
        double value;
        double kept;
    } cases[] = {
        {fraction, std::numeric_limits<double>::quiet_NaN(), 0.1},
        {fraction, std::numeric_limits<double>::infinity(), 0.1},
        {fraction, -std::numeric_limits<double>::infinity(), 0.1},
        {fraction, 5, 0.1},
        {fraction, -1, 0.1},
        {fraction, 1, 1},
        {fraction, 0, 0},
        {"similarAudioDurationThreshold", std::numeric_limits<double>::quiet_NaN(), 3.0},
        {"similarAudioDurationThreshold", -0.5, 3.0},
        {"similarAudioDurationThreshold", 600, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.value));
        // The writer captures the case by reference. That holds because the archive is written and
        // read within the same pass of the loop.
        auto archived = std::make_shared<filemodeltest::HandWritten>(
            ScanRules::kArchiveClassName, [&](archive::Encoder& e) { e.encodeDouble(c.key, c.value); });
        LogRecorder log;
        auto decoded = archive::unarchiveAs<ScanRules>(archive::archive(archived).value(), options);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ((*decoded)->valueForKey(c.key), kv::AnyValue(c.kept));
        // A message is expected exactly when the value was replaced. NaN fits this rule as well,
        // because it compares unequal to everything, including the 0.1 that takes its place.
        EXPECT_EQ(log.contains("key " + c.key + " is not a finite number"), c.kept != c.value);
    }
}
