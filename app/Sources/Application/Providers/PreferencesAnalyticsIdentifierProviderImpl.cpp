/*
 * Turns settings from several sources into one set of text labels and swaps that set in whole.
 * make() constructs the object, subscribes to the sources and takes the first snapshot; from then
 * on each announced change runs refresh(), which recomputes every label through currentLabels()
 * and replaces the snapshot under the lock. Since no label is updated on its own, one call of
 * labels() gives values from a single pass.
 */
#include "app/Sources/Application/Providers/PreferencesAnalyticsIdentifierProviderImpl.h"

#include <cmath>

#include <fmt/format.h>

#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/Pages/ApplicationUpdatesProvider.h"
#include "app/Sources/Application/Providers/QNServicesLocating.h"
#include "platform/kv/NotificationCenter.h"

namespace quorin {

namespace {

std::string flag(bool on) { return on ? "1" : "0"; }

// Value 0 has a text of its own and is not folded into "Disabled". A raw value outside the three,
// such as 3, gives no label instead of a misleading one.
std::optional<std::string> permissionLabel(std::int64_t rawValue) {
    switch (rawValue) {
        case 0: return "0";
        case 1: return "Enabled";
        case 2: return "Disabled";
        default: return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<PreferencesAnalyticsIdentifierProviderImpl> PreferencesAnalyticsIdentifierProviderImpl::make(
    const std::shared_ptr<QNServicesLocating>& locator) {
    // Plain new, because the constructor is private and std::make_shared could not reach it.
    std::shared_ptr<PreferencesAnalyticsIdentifierProviderImpl> provider(new PreferencesAnalyticsIdentifierProviderImpl(locator));
    // The subscriptions come before the first read, so a change after that read already has a
    // handler. Until refresh() has run, every label is none.
    provider->followSources(*locator);
    provider->refresh();
    return provider;
}

PreferencesAnalyticsIdentifierProviderImpl::PreferencesAnalyticsIdentifierProviderImpl(const std::shared_ptr<QNServicesLocating>& locator)
    : locator_(locator) {}

PreferencesAnalyticsIdentifierProviderImpl::~PreferencesAnalyticsIdentifierProviderImpl() = default;

void PreferencesAnalyticsIdentifierProviderImpl::followSources(QNServicesLocating& locator) {
    // The handlers run on the main thread, where the sources change; they only hold `this`
    // through the subscriptions, which die with it.
    const auto refreshing = [this](const auto&) { refresh(); };
    // The storage observed is that of the controller present at this moment, so the locator needs
    // its controller before make() is called for storage changes to be followed.
    if (const auto controller = locator.preferencesController()) {
        // Every change of the storage, changes inside the mixed preferences and the rules included.
        subscriptions_.push_back(kv::NotificationCenter::defaultCenter().addObserver(
            BaseStorage::Constants::propertyValuesChangedNotification, controller->storage().get(), refreshing));
    }
    // This and the next observation use key paths that start at the locator, so they go through
    // its updater and manager instead of being tied to one object.
    subscriptions_.push_back(locator.observe(std::string(QNServicesLocating::kApplicationUpdaterKey) + "." +
                                                 ApplicationUpdatesProvider::kShouldCheckForBetaVersionsKey,
                                             kv::kObserveNew, refreshing));
    subscriptions_.push_back(locator.observe(std::string(QNServicesLocating::kDuplicatesMonitorManagerKey) + "." +
                                                 DuplicatesMonitorManager::kScanLocationsKey,
                                             kv::kObserveNew, refreshing));
}

void PreferencesAnalyticsIdentifierProviderImpl::refresh() {
    const auto locator = locator_.lock();
    // Once the locator is gone the last snapshot stays in place and is still handed out.
    if (!locator) return;
    // Computed before the lock is taken: readers on other threads wait only for the move below,
    // and no source is called with the lock held.
    auto labels = currentLabels(*locator);
    const std::lock_guard guard(lock_);
    labels_ = std::move(labels);
}

PreferencesAnalyticsIdentifierProviderImpl::Labels PreferencesAnalyticsIdentifierProviderImpl::labels() const {
    // The whole set is copied under the lock. Each identifier getter takes its own copy, so two
    // getters called in a row may straddle a refresh; call labels() once where values must belong
    // together.
    const std::lock_guard guard(lock_);
    return labels_;
}

// 2,500,000 bytes make 2.5, which rounds to 3 and prints "3"; 400,000 bytes round to 0. A small
// negative total rounds to minus zero, which the <= 0 test also turns into a plain "0".
std::string PreferencesAnalyticsIdentifierProviderImpl::megabytesLabel(double bytes) {
    // "%.f" alone rounds half to even (2.5 MB would read "2"): round half away from zero first.
    const double megabytes = std::round(bytes / 1000.0 / 1000.0);
    // A stored total is outside input: nothing but a count of megabytes is sent.
    if (!std::isfinite(megabytes) || megabytes <= 0) return "0";
    return fmt::format("{:.0f}", megabytes);
}

PreferencesAnalyticsIdentifierProviderImpl::Labels PreferencesAnalyticsIdentifierProviderImpl::currentLabels(const QNServicesLocating& locator) {
    Labels labels;
    const auto mixed = locator.mixedPreferences();
    if (mixed) {
        if (const auto& period = mixed->schedulePeriodOption()) labels.schedulePeriod = period->boxed().analyticsIdentifier();
        labels.monitorPermission = permissionLabel(mixed->duplicatesMonitorPermission());
    }
    // The condition groups as (mixed && enabled), so this label has a value even without
    // preferences, unlike the two above.
    labels.monitorNotifications = mixed && mixed->isDuplicatesNotificationEnabled() ? "Enabled" : "Disabled";
    // Without a controller, or without one of its rule sets, the labels read from it stay none;
    // they do not fall back to "0" as the updater's flag does.
    if (const auto controller = locator.preferencesController()) {
        if (const auto scanRules = controller->scanRules()) {
            if (const auto& threshold = scanRules->sizeThresholdOption()) labels.sizeThreshold = threshold->boxed().analyticsIdentifier();
            labels.similarsDetection = flag(scanRules->similarsDetectionEnabled());
        }
        if (const auto cleaningRules = controller->cleaningRules()) {
            if (const auto& option = cleaningRules->cleaningOption()) labels.cleaningOption = option->boxed().analyticsIdentifier();
            labels.hardLinkReplacement = flag(cleaningRules->shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal());
        }
    }
    const auto updater = locator.applicationUpdater();
    labels.betaUpdates = flag(updater && updater->shouldCheckForBetaVersions());
    labels.automaticUpdateChecks = flag(mixed && mixed->automaticallyChecksForUpdates());
    labels.cleanedDuplicatesSize = megabytesLabel(mixed ? mixed->totalSizeOfCleanedDuplicates() : 0);
    labels.cleanedSimilarsSize = megabytesLabel(mixed ? mixed->totalSizeOfCleanedSimilars() : 0);
    // An existing manager with no locations gives "0", which keeps it distinct from having no
    // manager.
    if (const auto manager = locator.duplicatesMonitorManager()) {
        labels.monitoredLocationsCount = std::to_string(manager->scanLocations().size());
    }
    return labels;
}

}  // namespace quorin
