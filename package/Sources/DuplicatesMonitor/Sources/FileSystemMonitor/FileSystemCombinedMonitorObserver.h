#pragma once
// What a FileSystemCombinedMonitor tells, each notice on the observer's own queue.

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEvent.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class FileSystemCombinedMonitorObserver {
public:
    virtual ~FileSystemCombinedMonitorObserver() = default;

    // Where the notices run; a serial queue keeps them in the order they were posted.
    virtual dispatch::ExecutorPtr callbackQueue() const = 0;
    // A change below a folder watched recursively.
    virtual void handle(const FileSystemEvent& event) = 0;
    // Something changed in a folder watched on its own, not recursively (its entries, its own
    // attributes, the folder itself); the kind is not told.
    virtual void handleNonRecursiveChange(const FileUrl& folder) = 0;
};

}  // namespace quorin
