#pragma once
// What a FileSystemMonitor tells: each event, on the monitor's queue.

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEvent.h"

namespace quorin {

class FileSystemEventObserver {
public:
    virtual ~FileSystemEventObserver() = default;
    virtual void handle(const FileSystemEvent& event) = 0;
};

}  // namespace quorin
