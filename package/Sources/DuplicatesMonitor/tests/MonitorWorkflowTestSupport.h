/*
 * Stands in for the application around the monitor engine, so that a test decides where the store
 * lies and which crash guard brackets its work. The locator builds its folder provider from the
 * given path and hands out that same provider and guard on every call. Preferences are the one
 * part that can change after construction.
 */
#pragma once
// What the monitor engine needs of the application, for its tests and benchmarks: a services
// locator whose persistent content lies in a given folder, with a given crash guard and no
// preferences (the engine's defaults then hold).

#include <filesystem>
#include <memory>
#include <mutex>

#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"

namespace quorin::monitorworkflowtest {

class FolderProvider final : public QNDirectoriesProvider {
public:
    explicit FolderProvider(std::filesystem::path persistent) : persistent_(std::move(persistent)) {}
    std::filesystem::path URLForPersistentContent() const override { return persistent_; }
    // A path only: nothing here creates the folder, and it lies inside the persistent one, so both
    // go when a test deletes that.
    std::filesystem::path URLForCachedContent() const override { return persistent_ / "cache"; }

private:
    std::filesystem::path persistent_;
};

class TestLocator final : public QNDuplicatesMonitorServiceLocator {
public:
    TestLocator(std::filesystem::path persistent, std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler)
        : provider_(std::make_shared<FolderProvider>(std::move(persistent))), crashHandler_(std::move(crashHandler)) {}
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return provider_; }
    // Returned by value under the lock, so a reader on one thread never meets a pointer half
    // replaced by setExtendedPreferences on another.
    PreferencesPtr extendedPreferences() const override {
        std::lock_guard lock(mutex_);
        return preferences_;
    }
    void setExtendedPreferences(PreferencesPtr preferences) {
        std::lock_guard lock(mutex_);
        preferences_ = std::move(preferences);
    }
    // This service and the three after it are absent, so code under test must cope with null from
    // them.
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const override { return nullptr; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const override { return crashHandler_; }

private:
    std::shared_ptr<const QNDirectoriesProvider> provider_;
    std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler_;
    // Mutable because the const getter has to lock it too.
    mutable std::mutex mutex_;
    PreferencesPtr preferences_;
};

}  // namespace quorin::monitorworkflowtest
