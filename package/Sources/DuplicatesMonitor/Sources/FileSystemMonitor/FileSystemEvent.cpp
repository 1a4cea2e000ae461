/*
 * Builds an event's one-line text from its escaped path, its identifier and its change's
 * description.
 */
#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemEvent.h"

#include "platform/error/EscapedText.h"

namespace quorin {

std::string FileSystemEvent::description() const {
    return escapePath(path) + " (" + std::to_string(identifier) + ") changed: " + change.description();
}

}  // namespace quorin
