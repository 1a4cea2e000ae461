#pragma once
// The value transformers the file model's transformable attributes name, and the archived classes
// each admits. The classes of selection configurations, monitored-location infos and earlier
// versions' equivalence infos are defined by their own types; until such a type registers its
// decoder, a stored value of it reads as absent.

namespace quorin {

inline constexpr const char* kSelectionConfigurationTransformerName = "SelectionConfigurationFromDataTransformer";
inline constexpr const char* kMonitoredLocationInfosTransformerName = "MonitoredLocationInfosFromDataTransformer";
inline constexpr const char* kEquivalenceInfoTransformerName = "EquivalenceInfoFromDataTransformer";
inline constexpr const char* kFileURLSetTransformerName = "FileURLSetFromDataTransformer";

inline constexpr const char* kSelectionConfigurationClassName = "QNSelectionConfiguration";
inline constexpr const char* kMonitoredLocationInfoClassName = "QNMonitoredLocationInfo";
inline constexpr const char* kEquivalenceInfoClassName = "QNEquivalenceInfo";
// The concrete equivalence-info classes earlier versions stored in `privateEquivalenceInfo`; the
// file services define their decoders.
inline constexpr const char* kLegacyEquivalenceInfoClassNames[] = {
    "QNExactHashEquivalenceInfo",          "QNExactAudioHashEquivalenceInfo",
    "QNExactApplicationEquivalenceInfo",   "QNPerceptualImageEquivalenceInfo",
    "QNMetadataAudioEquivalenceInfo",      "QNSimilarApplicationEquivalenceInfo",
    "QNSymlinkTargetPathEquivalenceInfo",  "QNDirectoryEquivalenceInfo",
};

// Registers one instance of each under its name (kv::ValueTransformer::valueTransformerForName).
void registerFileModelValueTransformers();

}  // namespace quorin
