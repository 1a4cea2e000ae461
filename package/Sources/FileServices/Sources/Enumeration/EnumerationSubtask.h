#pragma once
// The library enumeration tasks (Music/iTunes, Photos) as the scanning service cancels them. A task
// holds a CancellationState; the first cancellation wins, so cancel(keepLightActivities) followed
// by cancel(stopAllActivities) leaves keepLightActivities. After any cancellation no heavy work
// starts (canContinue() reads false); with keepLightActivities light work may go on.

#include <optional>

#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskBridge.h"

namespace quorin {

class EnumerationSubtask : public virtual TaskBridge {
public:
    std::optional<CancellationMode> mode() const { return cancellation().mode(); }
    void cancel(CancellationMode mode) { cancellation().cancel(mode); }
    bool canPerformLightActivities() const { return cancellation().canPerformLightActivities(); }
    bool canPerformHeavyActivities() const { return cancellation().canPerformHeavyActivities(); }
    bool unsafeCanContinue() const { return canPerformHeavyActivities(); }
    bool canContinue() const override { return canPerformHeavyActivities(); }

protected:
    virtual CancellationState& cancellation() = 0;
    virtual const CancellationState& cancellation() const = 0;
};

}  // namespace quorin
