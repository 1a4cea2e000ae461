#pragma once
// The services a benchmark's detection session needs: the extended preferences it was given and
// nothing else (no preferences window, analytics or folders of the application).

#include <memory>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"

namespace quorin::bench {

class BenchServicesLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit BenchServicesLocator(PreferencesPtr preferences) : preferences_(std::move(preferences)) {}
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

private:
    PreferencesPtr preferences_;
};

}  // namespace quorin::bench
