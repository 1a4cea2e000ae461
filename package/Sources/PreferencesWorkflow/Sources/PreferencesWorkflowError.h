#pragma once
// The errors of the preferences module, domain "PreferencesWorkflow.PreferencesWorkflowError".
// -41001: the preferences could not be exported (logged as "Did Fail to Export Preferences", shown
// as "Did fail to export preferences at specified location" with the suggestion to pick another
// location); 41002 (positive): a defaults document could not be read ("Did Fail to Import Default
// Values", nothing shown to the user).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

struct PreferencesWorkflowError {
    static constexpr const char* kDomain = "PreferencesWorkflow.PreferencesWorkflowError";
    enum Code : std::int64_t {
        didFailToExportPreferences = -41001,
        didFailToImportDefaultValues = 41002,
    };

    static Error make(Code code);
    static std::string logDescription(Code code);
    // The texts shown to the user; none for a code that shows nothing.
    static std::optional<std::string> localizedDescription(Code code);
    static std::optional<std::string> localizedRecoverySuggestion(Code code);
};

}  // namespace quorin
