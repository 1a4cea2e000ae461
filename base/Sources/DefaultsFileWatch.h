#pragma once
// Brings into a defaults store what other processes (a second launch, the launcher) change in its
// file: a watch (TZFileMonitor) of the file's folder, where every write of the file ends with a
// new file renamed into place, asks the store to read the file again (takeChangesFromFile), and
// the store tells the observers of the keys that changed. The folder is watched rather than the
// file, so that a file made after the watch started is seen too. This store's own writes read
// back as no change.
//
// Reads run through the monitor's delivery function (the background pool by default). After the
// watch is destroyed no read of it is running or will run.

#include <filesystem>
#include <functional>
#include <memory>

#include "base/Sources/TZFileMonitor.h"
#include "platform/defaults/UserDefaults.h"

namespace quorin {

class DefaultsFileWatch {
public:
    using FailureHandler = std::function<void(const Error&)>;

    // Nothing is watched for a store without a file. `failed` hears a read that failed (a damaged
    // file, which the store's next write sets aside).
    explicit DefaultsFileWatch(std::shared_ptr<defaults::UserDefaults> store, FailureHandler failed = {},
                               TZFileMonitor::Deliver deliver = {});
    DefaultsFileWatch(const DefaultsFileWatch&) = delete;
    DefaultsFileWatch& operator=(const DefaultsFileWatch&) = delete;

    // Whether the folder is watched.
    bool isWatching() const;

private:
    std::filesystem::path folder_;
    std::unique_ptr<TZFileMonitor> monitor_;
};

}  // namespace quorin
