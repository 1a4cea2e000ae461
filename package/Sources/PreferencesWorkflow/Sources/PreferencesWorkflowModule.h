#pragma once
// The module object of the preferences: its identifier "preferences-workflow-module" (the prefix of
// its defaults keys, not qualified by the edition: each edition keeps its own settings file), its
// compiled-in bundle with the defaults document "preferences.json" and the string tables holding
// the undo action names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "SpecificTools/Sources/Module/BaseModule.h"

namespace quorin {

class PreferencesWorkflowModule final : public BaseModule {
public:
    static constexpr const char* kIdentifier = "preferences-workflow-module";
    static constexpr const char* kDefaultsDocumentName = "preferences.json";

    static PreferencesWorkflowModule& instance() { return sharedInstance<PreferencesWorkflowModule>(); }
    static std::string localized(std::string_view key) { return instance().localizedString(key); }

    std::string identifier() const override { return kIdentifier; }
    using BaseModule::identifier;
    std::string logAuthor() const override { return "PreferencesWorkflowModule"; }

    // The path of a resource of the bundle (a Qt resource path in the application).
    std::string resourcePath(std::string_view name) const;

private:
    friend class BaseModule;
    PreferencesWorkflowModule() = default;
    std::string bundleName() const override { return "quorin-package_PreferencesWorkflow"; }
};

}  // namespace quorin
