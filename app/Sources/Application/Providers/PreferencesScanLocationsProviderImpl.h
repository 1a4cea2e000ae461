#pragma once
// The monitored locations the Duplicates Monitor page of the Preferences window shows, read from
// the monitor manager: a new view model per location on every read, in the manager's order, and
// none while no manager is set. Folders the user adds are bookmarked one by one (a folder that
// cannot be bookmarked is skipped without a word) and handed to the manager in one call, an empty
// one included, as added by hand and without notifying the user. Main thread only.
//
// kv: "duplicatesMonitorManager" (writable; held weakly: the application controller owns the
// manager, which reaches back to the services locator that holds this provider) and
// "scanLocations", announced when the manager is replaced or its locations change.

#include <memory>
#include <vector>

#include "PreferencesWorkflow/Sources/Pages/PreferencesScanLocationsProvider.h"

namespace quorin {

class DuplicatesMonitorManager;
class TZURLResolver;

class PreferencesScanLocationsProviderImpl final : public PreferencesScanLocationsProvider {
public:
    static constexpr const char* kDuplicatesMonitorManagerKey = "duplicatesMonitorManager";

    // `urlResolver`: how added folders get their display path (none: the shared resolver, made on first use).
    explicit PreferencesScanLocationsProviderImpl(std::shared_ptr<const TZURLResolver> urlResolver = nullptr);
    ~PreferencesScanLocationsProviderImpl() override;

    std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const { return duplicatesMonitorManager_.lock(); }
    void setDuplicatesMonitorManager(const std::shared_ptr<DuplicatesMonitorManager>& manager);

    std::vector<PreferencesScanLocationViewModelPtr> scanLocations() const override;
    void addLocationsAt(const std::vector<FileUrl>& urls) override;
    void removeLocation(const PreferencesScanLocationViewModel& location) override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    const TZURLResolver& urlResolver() const;

    std::weak_ptr<DuplicatesMonitorManager> duplicatesMonitorManager_;
    mutable std::shared_ptr<const TZURLResolver> urlResolver_;
};

}  // namespace quorin
