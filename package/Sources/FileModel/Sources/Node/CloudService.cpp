/*
 * Ties each service to its raw text and title key in one table, read by position for a known case
 * and searched when only the text is known.
 */
#include "FileModel/Sources/Node/CloudService.h"

#include <array>

#include "FileModel/Sources/Preferences/RuleTexts.h"

namespace quorin {

namespace {

struct CloudServiceNames {
    CloudService::Case service;
    std::string_view rawValue;
    std::string_view titleKey;
};

// Rows must keep the order of the Case enumerators, since the case's value is the index:
// googleDrive is 2 and reads the third row.
constexpr std::array<CloudServiceNames, 4> kNames = {{
    {CloudService::dropbox, "Dropbox", "Dropbox"},
    {CloudService::iCloudDrive, "ICloudDrive", "iCloud Drive"},
    {CloudService::googleDrive, "GoogleDrive", "Google Drive"},
    {CloudService::oneDrive, "OneDrive", "OneDrive"},
}};

}  // namespace

std::string_view CloudService::rawValue() const { return kNames[case_].rawValue; }

std::optional<CloudService> CloudService::fromRawValue(std::string_view rawValue) {
    for (const auto& names : kNames) {
        if (names.rawValue == rawValue) return CloudService(names.service);
    }
    return std::nullopt;
}

std::string CloudService::title() const { return localizedRuleText(kNames[case_].titleKey, ""); }

}  // namespace quorin
