/*
 * Translates record kinds to their stored text and back, and ties kinds to the classes their
 * archives may hold. rawValue is the single source of the names: rawDataKind searches through it,
 * setKind writes its result, and registerRawDataModelClasses uses it as the key, so lookup,
 * storage and decoding agree on the text.
 */
#include "FileServices/Sources/ResultsStore/RawDataKind.h"

#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "FileServices/Sources/ResultsStore/ArchivedString.h"
#include "FileServices/Sources/ResultsStore/MediaLibraryNodeSubstitution.h"
#include "FileServices/Sources/ResultsStore/ScanGap.h"
#include "Tools/Sources/ArchivedURLResolver.h"

namespace quorin {

std::string_view rawValue(RawDataKind kind) {
    // These texts are stored in records, so renaming one would make existing records of that kind
    // read as having none. The switch has no default, which lets a compiler warn when a new kind
    // is not handled.
    switch (kind) {
        case RawDataKind::ScanRules: return "ScanRules";
        case RawDataKind::SmartSelectionRule: return "SmartSelectionRule";
        case RawDataKind::AlwaysSelectRule: return "AlwaysSelectRule";
        case RawDataKind::NeverSelectRule: return "NeverSelectRule";
        case RawDataKind::URLResolver: return "URLResolver";
        case RawDataKind::MediaLibraryNode: return "MediaLibraryNode";
        case RawDataKind::CleaningSession: return "CleaningSession";
        case RawDataKind::ScanLocation: return "ScanLocation";
        case RawDataKind::ScanGap: return "ScanGap";
    }
    return kUnknownRawDataKind;
}

std::optional<RawDataKind> rawDataKind(std::string_view text) {
    // Only kinds listed in kAllRawDataKinds can be found, so a new kind must be added there as
    // well as to the enum and to rawValue. The match is exact: "scanrules" gives none.
    for (auto kind : kAllRawDataKinds) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

bool isSingleRecordKind(RawDataKind kind) { return kind == RawDataKind::ScanRules || kind == RawDataKind::URLResolver; }

std::optional<RawDataKind> kindOf(const QNRawData& record) { return rawDataKind(record.rawKind()); }

void setKind(QNRawData& record, std::optional<RawDataKind> kind) {
    // Writing no kind stores "unknown", which matches no case name, so kindOf reads it back as
    // none.
    record.setRawKind(kind ? std::string(rawValue(*kind)) : std::string(kUnknownRawDataKind));
}

void registerRawDataModelClasses() {
    const auto admit = [](RawDataKind kind, archive::AllowedClasses classes) {
        QNRawData::registerModelClasses(std::string(rawValue(kind)), classes);
    };
    admit(RawDataKind::ScanRules, {ExtendedScanRules::kArchiveClassName});
    admit(RawDataKind::SmartSelectionRule, {SmartSelectionRuleInfo::kArchiveClassName});
    // Both path rule kinds hold the same class, so the record's kind, not its archive, tells an
    // always rule from a never rule.
    admit(RawDataKind::AlwaysSelectRule, {ArchivedString::kArchiveClassName});
    admit(RawDataKind::NeverSelectRule, {ArchivedString::kArchiveClassName});
    admit(RawDataKind::URLResolver, {kArchivedURLResolverClassName});
    admit(RawDataKind::MediaLibraryNode, mediaLibraryNodeRecordClasses());
    admit(RawDataKind::ScanLocation, {ScanLocation::kArchiveClassName});
    admit(RawDataKind::ScanGap, {ScanGap::kArchiveClassName});
}

}  // namespace quorin
