#pragma once
// What a scan looks for and how loosely it matches: the kinds of equivalence searched, whether
// media libraries are recognised, the smallest file size, the thresholds of the similar-image and
// similar-audio matchers, the media-library versions the application was tested with, and the name
// patterns that decide how containers take part in matching. A settings storage archived as
// "QNScanRules"; its two boxes are stored as their JSON forms in archives and in JSON alike.
//
// A plainly made object holds the initial values, which differ from the registered defaults (all
// eight switches off, an audio metadata threshold of 0.1, no tested versions); defaultRules()
// holds the defaults. Values read from archives or JSON are checked: a switch that is no Boolean,
// a count that is no whole number, an image threshold outside 0–255 (the matcher takes them as
// 8-bit counts), and a real value that is not finite or leaves its range (the sacrifice fraction
// and the audio metadata distance 0–1, the proportion gap and the duration from 0) each keep
// their default, with a line in the settings log.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "FileModel/Sources/Node/NodeType.h"
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"
#include "Tools/Sources/StorageClass.h"
#include "Tools/Sources/Version.h"

namespace quorin {

// The size box is stored as its JSON form where rules are stored.
template <>
struct JSONCoding<ImageSizeBoxPtr> {
    static Result<Value> exportJSON(const ImageSizeBoxPtr& box);
    static Result<ImageSizeBoxPtr> importJSON(const Value& json);
};

class ScanRules : public StorageClass<ScanRules> {
public:
    static constexpr const char* kArchiveClassName = "QNScanRules";
    using TextMap = std::map<std::string, std::string>;
    using PatternsByMode = std::map<std::string, std::vector<std::string>>;
    using VersionByNodeType = std::map<NodeType, Version>;
    // The values the matcher accepts for the two image thresholds.
    static constexpr std::int64_t kMaximumImageMatchThreshold = 255;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();
    // Built once from the registered defaults and shared: copy it before changing values.
    static const std::shared_ptr<ScanRules>& defaultRules();

    // --- switches
    bool similarsDetectionEnabled() const { return similarsDetectionEnabled_; }
    void setSimilarsDetectionEnabled(bool v) { assign("similarsDetectionEnabled", similarsDetectionEnabled_, v); }
    bool applicationsMatchEnabled() const { return applicationsMatchEnabled_; }
    void setApplicationsMatchEnabled(bool v) { assign("applicationsMatchEnabled", applicationsMatchEnabled_, v); }
    bool directoriesMatchEnabled() const { return directoriesMatchEnabled_; }
    void setDirectoriesMatchEnabled(bool v) { assign("directoriesMatchEnabled", directoriesMatchEnabled_, v); }
    bool exactMatchEnabled() const { return exactMatchEnabled_; }
    void setExactMatchEnabled(bool v) { assign("exactMatchEnabled", exactMatchEnabled_, v); }
    bool exactAudioContentMatchEnabled() const { return exactAudioContentMatchEnabled_; }
    void setExactAudioContentMatchEnabled(bool v) { assign("exactAudioContentMatchEnabled", exactAudioContentMatchEnabled_, v); }
    bool similarAudioMatchAllowed() const { return similarAudioMatchAllowed_; }
    void setSimilarAudioMatchAllowed(bool v) { assign("similarAudioMatchAllowed", similarAudioMatchAllowed_, v); }
    bool similarImagesMatchAllowed() const { return similarImagesMatchAllowed_; }
    void setSimilarImagesMatchAllowed(bool v) { assign("similarImagesMatchAllowed", similarImagesMatchAllowed_, v); }
    bool shouldDetectMediaLibraries() const { return shouldDetectMediaLibraries_; }
    void setShouldDetectMediaLibraries(bool v) { assign("shouldDetectMediaLibraries", shouldDetectMediaLibraries_, v); }

    // Derived on every read; the first two are readable by key and announce their changes.
    bool similarAudioMatchEnabled() const { return similarsDetectionEnabled_ && similarAudioMatchAllowed_; }
    bool similarImagesMatchEnabled() const { return similarsDetectionEnabled_ && similarImagesMatchAllowed_; }
    bool similarApplicationsMatchEnabled() const { return similarsDetectionEnabled_ && applicationsMatchEnabled_; }

    // --- sizes and versions
    const SizeThresholdOptionBoxPtr& sizeThresholdOption() const { return sizeThresholdOption_; }
    void setSizeThresholdOption(SizeThresholdOptionBoxPtr v) { assign("sizeThresholdOption", sizeThresholdOption_, std::move(v)); }
    // Keyed by NodeType raw values ("ITunesLibrary", …), versions as text. Setting one also
    // rebuilds its typed copy, leaving out entries whose key or version cannot be read.
    const TextMap& maxTestedVersionByNodeTypeIdentifier() const { return maxTestedVersionByNodeTypeIdentifier_; }
    void setMaxTestedVersionByNodeTypeIdentifier(TextMap v);
    const TextMap& minTestedVersionByNodeTypeIdentifier() const { return minTestedVersionByNodeTypeIdentifier_; }
    void setMinTestedVersionByNodeTypeIdentifier(TextMap v);
    const VersionByNodeType& maxTestedVersonByNodeType() const { return maxTestedVersonByNodeType_; }
    const VersionByNodeType& minTestedVersonByNodeType() const { return minTestedVersonByNodeType_; }

    // --- names and images
    // Membership-mode identifier → patterns matched against item names.
    const PatternsByMode& nodeNameRegExpByMembershipMode() const { return nodeNameRegExpByMembershipMode_; }
    void setNodeNameRegExpByMembershipMode(PatternsByMode v) {
        assign("nodeNameRegExpByMembershipMode", nodeNameRegExpByMembershipMode_, std::move(v));
    }
    const std::vector<std::string>& pathExtensionsOfImagesToExcludeFromSimilarMatch() const { return excludedImageExtensions_; }
    void setPathExtensionsOfImagesToExcludeFromSimilarMatch(std::vector<std::string> v) {
        assign("pathExtensionsOfImagesToExcludeFromSimilarMatch", excludedImageExtensions_, std::move(v));
    }
    std::int64_t rawImageMatchThreshold() const { return rawImageMatchThreshold_; }
    void setRawImageMatchThreshold(std::int64_t v) { assign("rawImageMatchThreshold", rawImageMatchThreshold_, v); }
    bool isPreciseImageMatchEnabled() const { return isPreciseImageMatchEnabled_; }
    void setIsPreciseImageMatchEnabled(bool v) { assign("isPreciseImageMatchEnabled", isPreciseImageMatchEnabled_, v); }
    std::int64_t limitOfCandidatesForPreciseImageMatch() const { return limitOfCandidatesForPreciseImageMatch_; }
    void setLimitOfCandidatesForPreciseImageMatch(std::int64_t v) {
        assign("limitOfCandidatesForPreciseImageMatch", limitOfCandidatesForPreciseImageMatch_, v);
    }
    std::int64_t preciseImageMatchThreshold() const { return preciseImageMatchThreshold_; }
    void setPreciseImageMatchThreshold(std::int64_t v) { assign("preciseImageMatchThreshold", preciseImageMatchThreshold_, v); }
    double preciseProprtionMatchThreshold() const { return preciseProprtionMatchThreshold_; }
    void setPreciseProprtionMatchThreshold(double v) { assign("preciseProprtionMatchThreshold", preciseProprtionMatchThreshold_, v); }
    const ImageSizeBoxPtr& similarImageSizeThreshold() const { return similarImageSizeThreshold_; }
    void setSimilarImageSizeThreshold(ImageSizeBoxPtr v) { assign("similarImageSizeThreshold", similarImageSizeThreshold_, std::move(v)); }

    // --- audio and the automatic size threshold
    double similarAudioMetadataThreshold() const { return similarAudioMetadataThreshold_; }
    void setSimilarAudioMetadataThreshold(double v) { assign("similarAudioMetadataThreshold", similarAudioMetadataThreshold_, v); }
    double similarAudioDurationThreshold() const { return similarAudioDurationThreshold_; }
    void setSimilarAudioDurationThreshold(double v) { assign("similarAudioDurationThreshold", similarAudioDurationThreshold_, v); }
    double maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation() const { return maximumSizeFraction_; }
    void setMaximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation(double v) {
        assign("maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation", maximumSizeFraction_, v);
    }

    // Node kinds a scan may be limited to; none: no limit. Neither stored nor copied.
    const std::optional<std::vector<NodeType>>& nodeTypesAllowed() const { return nodeTypesAllowed_; }
    void setNodeTypesAllowed(std::optional<std::vector<NodeType>> v) { nodeTypesAllowed_ = std::move(v); }

    // "iTunesLibrary:[min: 12.0.1.26release ], photosLibrary:[min: 474release ]": each kind with a
    // tested bound, by raw value; "max: " introduces the maximum. Empty without bounds.
    std::string reportOfSupportedVersions() const;

private:
    bool similarsDetectionEnabled_ = false;
    bool applicationsMatchEnabled_ = false;
    bool directoriesMatchEnabled_ = false;
    bool exactMatchEnabled_ = false;
    bool exactAudioContentMatchEnabled_ = false;
    bool similarAudioMatchAllowed_ = false;
    bool similarImagesMatchAllowed_ = false;
    bool shouldDetectMediaLibraries_ = false;
    SizeThresholdOptionBoxPtr sizeThresholdOption_ = SizeThresholdOptionBox::automaticBox();
    TextMap maxTestedVersionByNodeTypeIdentifier_;
    TextMap minTestedVersionByNodeTypeIdentifier_;
    PatternsByMode nodeNameRegExpByMembershipMode_;
    std::vector<std::string> excludedImageExtensions_;
    std::int64_t rawImageMatchThreshold_ = 3;
    bool isPreciseImageMatchEnabled_ = true;
    std::int64_t limitOfCandidatesForPreciseImageMatch_ = 5;
    std::int64_t preciseImageMatchThreshold_ = 1;
    double preciseProprtionMatchThreshold_ = 0.1;
    double similarAudioMetadataThreshold_ = 0.1;
    double similarAudioDurationThreshold_ = 3.0;
    double maximumSizeFraction_ = 0.1;
    ImageSizeBoxPtr similarImageSizeThreshold_ = ImageSizeBox::defaultBox();
    std::optional<std::vector<NodeType>> nodeTypesAllowed_;
    VersionByNodeType maxTestedVersonByNodeType_;
    VersionByNodeType minTestedVersonByNodeType_;
};

}  // namespace quorin
