/*
 * Builds once, on first use, the table that exposes the monitored locations by key; its single
 * entry has a getter but no setter, so edits go through addLocationsAt and removeLocation.
 */
#include "PreferencesWorkflow/Sources/Pages/PreferencesScanLocationsProvider.h"

namespace quorin {

const kv::PropertyTable& PreferencesScanLocationsProvider::table() {
    using P = PreferencesScanLocationsProvider;
    static const auto t = kv::PropertyTableBuilder<P>()
                              .computed<std::vector<PreferencesScanLocationViewModelPtr>>(kScanLocationsKey,
                                                                                          [](const P& p) { return p.scanLocations(); })
                              .build();
    return t;
}

}  // namespace quorin
