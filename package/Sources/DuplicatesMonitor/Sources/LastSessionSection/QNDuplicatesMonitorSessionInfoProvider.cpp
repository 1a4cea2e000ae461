/*
 * Exposes the session to key-value readers through one shared table, asking the virtual
 * sessionInfo() on each read, with no setter.
 */
#include "DuplicatesMonitor/Sources/LastSessionSection/QNDuplicatesMonitorSessionInfoProvider.h"

namespace quorin {

const kv::PropertyTable& QNDuplicatesMonitorSessionInfoProvider::table() {
    using P = QNDuplicatesMonitorSessionInfoProvider;
    static const auto t = kv::PropertyTableBuilder<P>()
                              .computed<DuplicatesMonitorSessionInfo>(kSessionInfoKey, [](const P& p) { return p.sessionInfo(); })
                              .build();
    return t;
}

}  // namespace quorin
