/*
 * Stands between the preferences' list of scan locations and the monitor manager, and keeps no
 * list of its own. Reads wrap the manager's locations in view models, while additions and removals
 * are handed to the manager; the key path in table() ties scanLocations to the manager's list.
 * Without a manager the list reads empty and changes are dropped.
 */
#include "app/Sources/Application/Providers/PreferencesScanLocationsProviderImpl.h"

#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "Tools/Sources/BookmarkedURLAndData.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

PreferencesScanLocationsProviderImpl::PreferencesScanLocationsProviderImpl(std::shared_ptr<const TZURLResolver> urlResolver)
    : urlResolver_(std::move(urlResolver)) {}

PreferencesScanLocationsProviderImpl::~PreferencesScanLocationsProviderImpl() = default;

// The assignment must stay between the two calls, so that observers are told of the change around
// it.
void PreferencesScanLocationsProviderImpl::setDuplicatesMonitorManager(const std::shared_ptr<DuplicatesMonitorManager>& manager) {
    willChangeValueForKey(kDuplicatesMonitorManagerKey);
    duplicatesMonitorManager_ = manager;
    didChangeValueForKey(kDuplicatesMonitorManagerKey);
}

std::vector<PreferencesScanLocationViewModelPtr> PreferencesScanLocationsProviderImpl::scanLocations() const {
    std::vector<PreferencesScanLocationViewModelPtr> viewModels;
    const auto manager = duplicatesMonitorManager();
    if (!manager) return viewModels;
    // View models are made anew at each call, so two reads of the same location give different
    // pointers.
    for (auto& location : manager->scanLocations()) {
        viewModels.push_back(std::make_shared<const PreferencesScanLocationViewModel>(std::move(location)));
    }
    return viewModels;
}

void PreferencesScanLocationsProviderImpl::addLocationsAt(const std::vector<FileUrl>& urls) {
    std::vector<ScanLocationPtr> locations;
    for (const auto& url : urls) {
        auto bookmarked = bookmarkedURLAndData(url, true);
        // A URL that yields no bookmark data is skipped without a report and the rest go on: three
        // URLs with one failing give two locations.
        if (!bookmarked || !bookmarked->data) continue;
        auto displayPath = urlResolver().abbreviatedPathForURL(bookmarked->url);
        locations.push_back(std::make_shared<const ScanLocation>(bookmarked->url, std::move(bookmarked->data),
                                                                 displayPath ? std::move(*displayPath) : bookmarked->url.native()));
    }
    if (const auto manager = duplicatesMonitorManager()) {
        // One call for the whole batch, made even when every URL was skipped and the list is
        // empty.
        manager->add(locations, nullptr, {}, false, true);
    }
}

void PreferencesScanLocationsProviderImpl::removeLocation(const PreferencesScanLocationViewModel& location) {
    if (const auto manager = duplicatesMonitorManager()) manager->remove({location.scanLocation()});
}

const TZURLResolver& PreferencesScanLocationsProviderImpl::urlResolver() const {
    // A null resolver given at construction is replaced by the shared one at first use and kept
    // from then on.
    if (!urlResolver_) urlResolver_ = TZURLResolver::shared();
    return *urlResolver_;
}

const kv::PropertyTable& PreferencesScanLocationsProviderImpl::table() {
    using P = PreferencesScanLocationsProviderImpl;
    // The path runs through the manager key, so scanLocations depends both on which manager is set
    // and on that manager's own list.
    static const auto t = kv::PropertyTableBuilder<P>(&PreferencesScanLocationsProvider::table())
                              .computed<std::shared_ptr<DuplicatesMonitorManager>>(
                                  kDuplicatesMonitorManagerKey, [](const P& p) { return p.duplicatesMonitorManager(); },
                                  [](P& p, std::shared_ptr<DuplicatesMonitorManager> manager) { p.setDuplicatesMonitorManager(manager); })
                              .dependent(kScanLocationsKey, {std::string(kDuplicatesMonitorManagerKey) + "." +
                                                             DuplicatesMonitorManager::kScanLocationsKey})
                              .build();
    return t;
}

}  // namespace quorin
