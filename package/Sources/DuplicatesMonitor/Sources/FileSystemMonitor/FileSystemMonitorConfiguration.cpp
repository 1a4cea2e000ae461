/*
 * Provides the default configuration as one function-local static, built on first use and shared
 * by reference.
 */
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitorConfiguration.h"

namespace quorin {

const FileSystemMonitorConfiguration& FileSystemMonitorConfiguration::defaultConfiguration() {
    static const FileSystemMonitorConfiguration configuration;
    return configuration;
}

}  // namespace quorin
