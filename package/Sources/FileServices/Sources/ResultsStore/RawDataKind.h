#pragma once
// The kinds of raw-data records a results store keeps beside its groups: what each record's archive
// holds and how the records of one kind are numbered. A record names its kind in `rawKind` by the
// case name; any other text (also "unknown", written for no kind) names no kind.
//
// | kind               | records per store       | archived root            | index              |
// | ScanRules          | at most one             | QNExtendedScanRules      | 0                  |
// | SmartSelectionRule | one per rule info       | SmartSelectionRuleInfo   | position in list   |
// | AlwaysSelectRule   | one per path            | NSString (one path)      | position in list   |
// | NeverSelectRule    | one per path            | NSString (one path)      | position in list   |
// | URLResolver        | at most one             | TZURLResolver            | 0                  |
// | MediaLibraryNode   | one per library folder  | QNDirectoryNode          | position in list   |
// | CleaningSession    | one per cleaning        | the cleaning service's   | position in list   |
// | ScanLocation       | one per scan location   | QNScanLocation           | position in list   |
// | ScanGap            | one per location or file the scan could not read | QNScanGap | position in list |

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class QNRawData;

enum class RawDataKind {
    ScanRules,
    SmartSelectionRule,
    AlwaysSelectRule,
    NeverSelectRule,
    URLResolver,
    MediaLibraryNode,
    CleaningSession,
    ScanLocation,
    ScanGap,
};

inline constexpr std::array<RawDataKind, 9> kAllRawDataKinds = {
    RawDataKind::ScanRules,       RawDataKind::SmartSelectionRule, RawDataKind::AlwaysSelectRule,
    RawDataKind::NeverSelectRule, RawDataKind::URLResolver,        RawDataKind::MediaLibraryNode,
    RawDataKind::CleaningSession, RawDataKind::ScanLocation,       RawDataKind::ScanGap,
};
// What a record with no kind stores in `rawKind`.
inline constexpr const char* kUnknownRawDataKind = "unknown";

std::string_view rawValue(RawDataKind kind);
std::optional<RawDataKind> rawDataKind(std::string_view rawValue);
// ScanRules and URLResolver: one record, always at index 0.
bool isSingleRecordKind(RawDataKind kind);

// A record's kind; none for a `rawKind` that names no kind.
std::optional<RawDataKind> kindOf(const QNRawData& record);
void setKind(QNRawData& record, std::optional<RawDataKind> kind);

// Admits each kind's archived root class for decoding records (the cleaning service admits its own
// class for CleaningSession). Called when the file-services module is made; repeating it is harmless.
void registerRawDataModelClasses();

}  // namespace quorin
