#pragma once
// A process activity: while one lasts, the session is asked not to idle (the screen lock and
// automatic suspend wait) for the reason it was begun with. Begun and ended on the main thread.

#include <memory>
#include <string>

namespace quorin::app {

// Ends when destroyed.
class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;
};

class ProcessActivityProvider {
public:
    virtual ~ProcessActivityProvider() = default;
    // Never blocks; a session that cannot be asked gives an activity that holds nothing.
    virtual std::unique_ptr<ProcessActivity> beginActivity(const std::string& reason) = 0;
};

}  // namespace quorin::app
