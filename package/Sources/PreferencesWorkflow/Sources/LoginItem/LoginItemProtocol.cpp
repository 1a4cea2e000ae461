/*
 * Exposes "isEnabled" as a computed property whose writes go through setIsEnabled, so key-value
 * writes and direct calls send the same change notices.
 */
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemProtocol.h"

namespace quorin {

const kv::PropertyTable& LoginItemProtocol::table() {
    static const auto t = kv::PropertyTableBuilder<LoginItemProtocol>()
                              .computed<bool>(
                                  "isEnabled", [](const LoginItemProtocol& item) { return item.isEnabled(); },
                                  [](LoginItemProtocol& item, bool enabled) { item.setIsEnabled(enabled); })
                              .build();
    return t;
}

// applyEnabled returns no result, so the notices go out even when the switch failed.
void LoginItemProtocol::setIsEnabled(bool enabled) {
    willChangeValueForKey("isEnabled");
    applyEnabled(enabled);
    didChangeValueForKey("isEnabled");
}

}  // namespace quorin
