/*
 * Lets a provider run against real preferences while the test decides what else the locator
 * answers. makeInMemoryController() gives the controller that PlantedServicesLocating passes its
 * preference getters on to, and the setters swap the updater or the manager and announce the key,
 * so providers that observe the locator follow. existingLocation() supplies locations backed by
 * real folders.
 */
#pragma once
// What the tests of the application-side providers share: a services locator over a real
// preferences controller (its store and settings in memory), with an updater and a monitor
// manager the test plants, and the main loop turned by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/Pages/ApplicationUpdatesProvider.h"
#include "app/Sources/Application/Providers/QNServicesLocating.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin::providerstest {

using frontendtest::RecordingMonitorManager;

// Records each call; the beta switch is announced as the updater announces it.
class RecordingUpdater final : public ApplicationUpdatesProvider {
public:
    void checkForUpdates() override { calls.push_back("check"); }
    void checkForUpdatesInBackground() override { calls.push_back("check in background"); }
    bool shouldCheckForBetaVersions() const override { return beta_; }
    // Goes through assign with the key, so that observers of the beta switch hear of the change;
    // setting the field alone would leave them with the old value.
    void setShouldCheckForBetaVersions(bool value) override { assign(kShouldCheckForBetaVersionsKey, beta_, value); }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return std::nullopt; }

    std::vector<std::string> calls;

private:
    bool beta_ = false;
};

// Services the providers under test do not need are answered with null. The controller is fixed at
// construction and may be null, in which case the getters that read from it answer null or false.
class PlantedServicesLocating final : public QNServicesLocating {
public:
    explicit PlantedServicesLocating(std::shared_ptr<PreferencesController> controller) : controller_(std::move(controller)) {}

    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return controller_ ? controller_->extendedPreferences() : nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override {
        // Null for either of two reasons: there is no controller, or the test has hidden the
        // preferences.
        return controller_ && !withoutMixedPreferences_ ? controller_->mixedPreferences() : nullptr;
    }
    bool developerMode() const override { return controller_ && controller_->developerMode(); }
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return controller_; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<PreferencesController> preferencesController() const override { return controller_; }
    std::shared_ptr<ApplicationUpdatesProvider> applicationUpdater() const override { return updater_; }
    std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const override { return manager_; }
    std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const override { return nullptr; }
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const override { return nullptr; }

    // The updater and the manager are held strongly here, so one planted by a test lives at least
    // until it is replaced or the locator goes.
    void setUpdater(std::shared_ptr<ApplicationUpdatesProvider> updater) { assign(kApplicationUpdaterKey, updater_, std::move(updater)); }
    void setManager(std::shared_ptr<DuplicatesMonitorManager> manager) { assign(kDuplicatesMonitorManagerKey, manager_, std::move(manager)); }
    // The locator answers no mixed preferences (the controller keeps them).
    void hideMixedPreferences() { assign(kMixedPreferencesKey, withoutMixedPreferences_, true); }

private:
    std::shared_ptr<PreferencesController> controller_;
    std::shared_ptr<ApplicationUpdatesProvider> updater_;
    std::shared_ptr<DuplicatesMonitorManager> manager_;
    bool withoutMixedPreferences_ = false;
};

// A controller over an empty document; everything in memory.
inline std::shared_ptr<PreferencesController> makeInMemoryController() {
    PreferencesController::Specification specification;
    specification.storage = PreferencesStorage::make();
    specification.dataSource = std::make_shared<UserDefaultsPreferencesDataSource>(defaults::UserDefaults::inMemory());
    // Each section is present but empty, so the controller starts from its own defaults. The text
    // is a constant, and value() is taken without a check for a parse error.
    const auto document = Value::parse(R"({"preference values": {}, "ignored extension": [], "ignored nodes": [],
        "smart selection rules": [], "always selection rules": [], "never selection rules": []})").value();
    // The keys are passed through unchanged by the function at the end.
    specification.storage->restoreAllValues(*specification.dataSource, document, [](const std::string& key) { return key; });
    // The same empty document serves as the default values, so stored values and defaults start
    // out equal.
    specification.defaultValuesInfo = document;
    specification.resolver = TZURLResolver::shared();
    auto controller = PreferencesController::create(std::move(specification), std::nullopt,
                                                    PreferencesController::MigrationMode::noMigration());
    // Runs what creation may have left on the main loop, so that nothing queued there reaches a
    // test in the middle of its own steps.
    dispatch::MainLoop::shared().runUntilIdle();
    return controller;
}

// A scan location of a folder that exists (made below `root`).
inline ScanLocationPtr existingLocation(const std::filesystem::path& root, const std::string& name) {
    std::filesystem::create_directories(root / name);
    // The display path is written by hand as a tilde and the name, whatever the root is, and no
    // resolver takes part.
    auto location = ScanLocation::make(FileUrl(root / name, true), "~/" + name);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // after a failure the caller gets the null location.
    EXPECT_NE(location, nullptr) << name;
    return location;
}

}  // namespace quorin::providerstest
