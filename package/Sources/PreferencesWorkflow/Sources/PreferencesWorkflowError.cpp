/*
 * Builds the preferences module's Error values. make() gives each one its domain, code and log
 * text, then attaches a user-facing text only where a localized lookup returns one. An export
 * failure therefore carries both texts, a defaults import failure neither.
 */
#include "PreferencesWorkflow/Sources/PreferencesWorkflowError.h"

#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"

namespace quorin {

Error PreferencesWorkflowError::make(Code code) {
    Error error(kDomain, code, logDescription(code));
    if (auto text = localizedDescription(code)) error.setInfo("localizedDescription", *text);
    if (auto text = localizedRecoverySuggestion(code)) error.setInfo("localizedRecoverySuggestion", *text);
    return error;
}

std::string PreferencesWorkflowError::logDescription(Code code) {
    switch (code) {
        case didFailToExportPreferences: return "Did Fail to Export Preferences";
        case didFailToImportDefaultValues: return "Did Fail to Import Default Values";
    }
    // Reached only when code holds a number outside the enumerators, which a cast to Code can
    // produce.
    return "Unknown preferences error";
}

std::optional<std::string> PreferencesWorkflowError::localizedDescription(Code code) {
    if (code != didFailToExportPreferences) return std::nullopt;
    return PreferencesWorkflowModule::localized("Did fail to export preferences at specified location");
}

std::optional<std::string> PreferencesWorkflowError::localizedRecoverySuggestion(Code code) {
    if (code != didFailToExportPreferences) return std::nullopt;
    return PreferencesWorkflowModule::localized("Please select another location and try again.");
}

}  // namespace quorin
