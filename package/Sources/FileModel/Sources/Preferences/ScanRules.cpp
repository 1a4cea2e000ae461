/*
 * Describes the scan rule properties twice by key: table() gives keyed access to the members, and
 * metainfos() gives the value class, default and transformer of the properties that have a
 * default. The small entry helpers pair a key with its check, so a stored value that does not fit
 * is refused there. Tested versions are held both as texts and as maps by node type; the setters
 * keep the two in step, and the report reads the typed maps. The JSON coding at the top exports
 * and imports an image size held through a shared pointer.
 */
#include "FileModel/Sources/Preferences/ScanRules.h"

#include <algorithm>
#include <limits>

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/JSONValueTransformers.h"

namespace quorin {

// A null box has no JSON form and fails; otherwise the object is converted to a plain Value, the
// type the result carries.
Result<Value> JSONCoding<ImageSizeBoxPtr>::exportJSON(const ImageSizeBoxPtr& box) {
    if (!box) return JSONError::exportFailed("No image size to export");
    auto object = box->exportJSONObject();
    if (!object) return object.error();
    return static_cast<const Value&>(*object);
}

Result<ImageSizeBoxPtr> JSONCoding<ImageSizeBoxPtr>::importJSON(const Value& json) {
    // The qualified name is needed: inside this member, importJSON alone would find the member
    // itself and not the free template.
    auto box = quorin::importJSON<ImageSizeBox>(json);
    if (!box) return box.error();
    return ImageSizeBoxPtr(std::make_shared<const ImageSizeBox>(std::move(*box)));
}

namespace {

// The value class is the number class, as for the numeric entries, so the class alone does not
// tell a switch from a number; booleanCheck makes that distinction.
PropertyMetainfo switchEntry(const char* name, bool defaultValue) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), defaultValue, booleanCheck(name));
}

PropertyMetainfo integerEntry(const char* name, std::int64_t defaultValue, std::int64_t minimum, std::int64_t maximum) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), defaultValue, integerCheck(name, minimum, maximum));
}

PropertyMetainfo realEntry(const char* name, double defaultValue, double minimum, double maximum) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), defaultValue, realCheck(name, minimum, maximum));
}

// The largest finite double, so as a maximum it refuses no finite number.
constexpr double kUnbounded = std::numeric_limits<double>::max();

// Tests for the exact held type, since the class name does not identify it: both the text maps and
// the map of pattern lists use NSDictionary.
template <typename T>
ValueClass classHolding(const char* name) {
    return {name, [](const kv::AnyValue& v) { return v.get<T>() != nullptr; }};
}

// The class test looks at the value as the property holds it, a box, while the stored form is
// JSON, written and read by the wrapped transformer.
template <typename Box>
PropertyMetainfo boxEntry(const char* name, const char* className, kv::AnyValue defaultValue, const char* expectation) {
    return PropertyMetainfo::withTransformer(
        name, {className, [](const kv::AnyValue& v) { return v.is<Box>(); }}, std::move(defaultValue),
        loggedReverse(name, expectation, std::make_shared<TZObjectToJSONTransformer<Box>>()));
}

// An entry whose identifier names no node type, or whose text does not parse as a version, is left
// out without notice. The text map still holds it, so the typed map can be smaller.
ScanRules::VersionByNodeType typedVersions(const ScanRules::TextMap& texts) {
    ScanRules::VersionByNodeType versions;
    for (const auto& [identifier, text] : texts) {
        auto type = NodeType::fromRawValue(identifier);
        auto version = Version::parse(text);
        if (type && version) versions.insert_or_assign(*type, std::move(*version));
    }
    return versions;
}

std::string_view caseName(NodeType type) {
    switch (type) {
        case NodeType::archive: return "archive";
        case NodeType::document: return "document";
        case NodeType::macApplication: return "macApplication";
        case NodeType::mobileApplication: return "mobileApplication";
        case NodeType::audio: return "audio";
        case NodeType::image: return "image";
        case NodeType::video: return "video";
        case NodeType::apertureLibrary: return "apertureLibrary";
        case NodeType::iPhotoLibrary: return "iPhotoLibrary";
        case NodeType::iTunesLibrary: return "iTunesLibrary";
        case NodeType::photosLibrary: return "photosLibrary";
        case NodeType::other: return "other";
    }
    return "other";
}

}  // namespace

// The two version maps are computed entries rather than stored ones so that a keyed write goes
// through their setters and refreshes the typed maps; a stored entry would change the texts alone.
// The two similar match switches at the end have no setter, and the dependent entries tie them to
// the switches named there, so similarsDetectionEnabled bears on both.
const kv::PropertyTable& ScanRules::table() {
    using R = ScanRules;
    static const auto t =
        kv::PropertyTableBuilder<R>()
            .stored("similarsDetectionEnabled", &R::similarsDetectionEnabled_)
            .stored("applicationsMatchEnabled", &R::applicationsMatchEnabled_)
            .stored("directoriesMatchEnabled", &R::directoriesMatchEnabled_)
            .stored("exactMatchEnabled", &R::exactMatchEnabled_)
            .stored("exactAudioContentMatchEnabled", &R::exactAudioContentMatchEnabled_)
            .stored("similarAudioMatchAllowed", &R::similarAudioMatchAllowed_)
            .stored("similarImagesMatchAllowed", &R::similarImagesMatchAllowed_)
            .stored("shouldDetectMediaLibraries", &R::shouldDetectMediaLibraries_)
            .stored("sizeThresholdOption", &R::sizeThresholdOption_)
            .computed<TextMap>(
                "maxTestedVersionByNodeTypeIdentifier", [](const R& r) { return r.maxTestedVersionByNodeTypeIdentifier_; },
                [](R& r, TextMap v) { r.setMaxTestedVersionByNodeTypeIdentifier(std::move(v)); })
            .computed<TextMap>(
                "minTestedVersionByNodeTypeIdentifier", [](const R& r) { return r.minTestedVersionByNodeTypeIdentifier_; },
                [](R& r, TextMap v) { r.setMinTestedVersionByNodeTypeIdentifier(std::move(v)); })
            .stored("nodeNameRegExpByMembershipMode", &R::nodeNameRegExpByMembershipMode_)
            .stored("pathExtensionsOfImagesToExcludeFromSimilarMatch", &R::excludedImageExtensions_)
            .stored("rawImageMatchThreshold", &R::rawImageMatchThreshold_)
            .stored("isPreciseImageMatchEnabled", &R::isPreciseImageMatchEnabled_)
            .stored("limitOfCandidatesForPreciseImageMatch", &R::limitOfCandidatesForPreciseImageMatch_)
            .stored("preciseImageMatchThreshold", &R::preciseImageMatchThreshold_)
            .stored("preciseProprtionMatchThreshold", &R::preciseProprtionMatchThreshold_)
            .stored("similarAudioMetadataThreshold", &R::similarAudioMetadataThreshold_)
            .stored("similarAudioDurationThreshold", &R::similarAudioDurationThreshold_)
            .stored("maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", &R::maximumSizeFraction_)
            .stored("similarImageSizeThreshold", &R::similarImageSizeThreshold_)
            .computed<bool>("similarAudioMatchEnabled", [](const R& r) { return r.similarAudioMatchEnabled(); })
            .computed<bool>("similarImagesMatchEnabled", [](const R& r) { return r.similarImagesMatchEnabled(); })
            .dependent("similarAudioMatchEnabled", {"similarsDetectionEnabled", "similarAudioMatchAllowed"})
            .dependent("similarImagesMatchEnabled", {"similarsDetectionEnabled", "similarImagesMatchAllowed"})
            .build();
    return t;
}

// The keys are the link to table() and must be spelled the same in both. As an example of the
// bounds, similarAudioMetadataThreshold allows 0 to 1, so a stored 1.5 is refused and the default
// 0.2 stays. limitOfCandidatesForPreciseImageMatch spans the whole signed 64-bit range, so
// negative numbers pass its check. The derived similar match switches have no entry here.
const std::vector<PropertyMetainfo>& ScanRules::metainfos() {
    static const std::vector<PropertyMetainfo> list{
        switchEntry("similarsDetectionEnabled", true),
        switchEntry("applicationsMatchEnabled", true),
        switchEntry("similarAudioMatchAllowed", true),
        switchEntry("directoriesMatchEnabled", true),
        switchEntry("exactMatchEnabled", true),
        switchEntry("exactAudioContentMatchEnabled", false),
        switchEntry("similarImagesMatchAllowed", true),
        switchEntry("shouldDetectMediaLibraries", true),
        boxEntry<SizeThresholdOptionBoxPtr>("sizeThresholdOption", SizeThresholdOptionBox::kClassName,
                                            SizeThresholdOptionBox::defaultBox(), "a size threshold option"),
        PropertyMetainfo::withTransformer("maxTestedVersionByNodeTypeIdentifier", classHolding<TextMap>("NSDictionary"),
                                          TextMap(), textMapCheck("maxTestedVersionByNodeTypeIdentifier")),
        PropertyMetainfo::withTransformer("minTestedVersionByNodeTypeIdentifier", classHolding<TextMap>("NSDictionary"),
                                          TextMap{{"ITunesLibrary", "12.0.1.26"}, {"PhotosLibrary", "474"}},
                                          textMapCheck("minTestedVersionByNodeTypeIdentifier")),
        PropertyMetainfo::withTransformer("nodeNameRegExpByMembershipMode", classHolding<PatternsByMode>("NSDictionary"),
                                          PatternsByMode(), textListMapCheck("nodeNameRegExpByMembershipMode")),
        PropertyMetainfo::withTransformer("pathExtensionsOfImagesToExcludeFromSimilarMatch",
                                          classHolding<std::vector<std::string>>("NSArray"), std::vector<std::string>(),
                                          textListCheck("pathExtensionsOfImagesToExcludeFromSimilarMatch")),
        integerEntry("rawImageMatchThreshold", 3, 0, kMaximumImageMatchThreshold),
        switchEntry("isPreciseImageMatchEnabled", true),
        integerEntry("limitOfCandidatesForPreciseImageMatch", 5, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max()),
        integerEntry("preciseImageMatchThreshold", 1, 0, kMaximumImageMatchThreshold),
        realEntry("preciseProprtionMatchThreshold", 0.1, 0.0, kUnbounded),
        realEntry("similarAudioMetadataThreshold", 0.2, 0.0, 1.0),
        realEntry("similarAudioDurationThreshold", 3.0, 0.0, kUnbounded),
        realEntry("maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", 0.1, 0.0, 1.0),
        boxEntry<ImageSizeBoxPtr>("similarImageSizeThreshold", ImageSizeBox::kArchiveClassName, ImageSizeBox::defaultBox(),
                                  "an image size"),
    };
    return list;
}

// Built on the first call and kept from then on. Every caller gets the same object, so a change
// made through it shows everywhere.
const std::shared_ptr<ScanRules>& ScanRules::defaultRules() {
    static const auto rules = buildStorageOfDefaultValues();
    return rules;
}

// The typed map is built first because the last line moves the texts away; in the other order it
// would be built from a moved-from map.
void ScanRules::setMaxTestedVersionByNodeTypeIdentifier(TextMap v) {
    maxTestedVersonByNodeType_ = typedVersions(v);
    assign("maxTestedVersionByNodeTypeIdentifier", maxTestedVersionByNodeTypeIdentifier_, std::move(v));
}

// Keeps the same order as the maximum setter. The typed map is replaced as a whole, so a type
// missing from the new texts loses its minimum.
void ScanRules::setMinTestedVersionByNodeTypeIdentifier(TextMap v) {
    minTestedVersonByNodeType_ = typedVersions(v);
    assign("minTestedVersionByNodeTypeIdentifier", minTestedVersionByNodeTypeIdentifier_, std::move(v));
}

// Lists the types that have at least one tested version, joined by commas; with no versions at all
// the report is empty.
std::string ScanRules::reportOfSupportedVersions() const {
    std::vector<NodeType> types;
    for (auto type : NodeType::allTypes()) {
        if (minTestedVersonByNodeType_.count(type) || maxTestedVersonByNodeType_.count(type)) types.push_back(type);
    }
    // Sorting by raw value fixes the order of the report, whatever order allTypes() gives.
    std::sort(types.begin(), types.end(), [](NodeType a, NodeType b) { return a.rawValue() < b.rawValue(); });
    std::string report;
    for (auto type : types) {
        auto minimum = minTestedVersonByNodeType_.find(type);
        auto maximum = maxTestedVersonByNodeType_.find(type);
        if (!report.empty()) report += ", ";
        // The space between the two halves is written even when one is missing, so an image entry
        // with only a maximum described as 5 reads "image:[ max: 5]".
        report += std::string(caseName(type)) + ":[" +
                  (minimum != minTestedVersonByNodeType_.end() ? "min: " + minimum->second.description() : "") + " " +
                  (maximum != maxTestedVersonByNodeType_.end() ? "max: " + maximum->second.description() : "") + "]";
    }
    return report;
}

}  // namespace quorin
