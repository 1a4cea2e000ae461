#pragma once
// Where TZReachability learns whether the Internet can be reached: 0 not reachable, 1 reachable.
// A source reports that the status may have changed; the watcher then reads it.

#include <functional>

namespace quorin {

class ReachabilityStatusSource {
public:
    virtual ~ReachabilityStatusSource() = default;
    // Begins reporting: `changed` may be called on any thread, also by a report already under way
    // when stop() returns. False when the source cannot report (the status can still be read).
    virtual bool start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
    // The status now: 0 or 1.
    virtual int status() const = 0;
};

}  // namespace quorin
