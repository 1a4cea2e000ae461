/*
 * Builds once, on first use, the table that lets the beta-version switch be read and written by
 * key; both lambdas call virtual accessors, so the concrete provider decides the result.
 */
#include "PreferencesWorkflow/Sources/Pages/ApplicationUpdatesProvider.h"

namespace quorin {

const kv::PropertyTable& ApplicationUpdatesProvider::table() {
    using U = ApplicationUpdatesProvider;
    static const auto t = kv::PropertyTableBuilder<U>()
                              .computed<bool>(
                                  kShouldCheckForBetaVersionsKey, [](const U& u) { return u.shouldCheckForBetaVersions(); },
                                  [](U& u, bool value) { u.setShouldCheckForBetaVersions(value); })
                              .build();
    return t;
}

}  // namespace quorin
