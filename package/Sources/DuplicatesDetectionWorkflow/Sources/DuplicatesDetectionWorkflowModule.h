#pragma once
// The module object of the detection workflow: its identifier "duplicates-detection-workflow-module",
// the identifier of the detection window, and its compiled-in bundle with the string tables the
// workflow's texts ("Stop", "Stop Scan", the scan progress texts) are looked up in and the images
// it shows (DuplicatesDetectionWorkflowImages.h).

#include <string>
#include <string_view>

#include "SpecificTools/Sources/Module/BaseModule.h"

namespace quorin {

class DuplicatesDetectionWorkflowModule final : public BaseModule {
public:
    static constexpr const char* kIdentifier = "duplicates-detection-workflow-module";
    static constexpr const char* kBundleName = "quorin-package_DuplicatesDetectionWorkflow";

    static DuplicatesDetectionWorkflowModule& instance() { return sharedInstance<DuplicatesDetectionWorkflowModule>(); }
    // A text of the default table, with an empty comment.
    static std::string localized(std::string_view key) { return instance().localizedString(key); }
    // The module identifier and "window" joined by a full stop; computed once.
    static const std::string& identifierOfDuplicatesDetectionWorkflowWindow();
    // The accessibility identifiers of the detection window (Phases/DuplicatesDetectionWorkflowAccessibility.h),
    // built on first use with the module identifier.
    class Accessibility;
    static Accessibility& accessibility();

    std::string identifier() const override { return kIdentifier; }
    using BaseModule::identifier;
    std::string logAuthor() const override { return "DuplicatesDetectionWorkflowModule"; }

private:
    friend class BaseModule;
    DuplicatesDetectionWorkflowModule() = default;
    std::string bundleName() const override { return kBundleName; }
};

}  // namespace quorin
