#pragma once
// Where the monitor reads the main window's session; the application shell supplies it. kv:
// "sessionInfo" (read-only), announced whenever what it would answer may have changed. Main
// thread only.

#include "DuplicatesMonitor/Sources/LastSessionSection/DuplicatesMonitorSessionInfo.h"
#include "platform/kv/Object.h"

namespace quorin {

class QNDuplicatesMonitorSessionInfoProvider : public kv::Object {
public:
    static constexpr const char* kSessionInfoKey = "sessionInfo";

    virtual DuplicatesMonitorSessionInfo sessionInfo() const = 0;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
