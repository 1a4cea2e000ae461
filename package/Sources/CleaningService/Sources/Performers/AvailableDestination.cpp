/*
 * Picks a name not yet taken in a folder by numbering the base: for a.txt it tries a.txt, then "a
 * 2.txt", then "a 3.txt".
 */
#include <sys/stat.h>

#include <cerrno>

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"

namespace quorin {

FileUrl CleaningMovedAction::availableDestinationURL(const FileUrl& url, const FileUrl& folder) {
    const std::string base = url.deletingPathExtension().lastPathComponent();
    const std::string extension = url.pathExtension();
    const std::string suffix = extension.empty() ? "" : "." + extension;
    for (unsigned long number = 1;; ++number) {
        const std::string name = number == 1 ? base : base + " " + std::to_string(number);
        const FileUrl candidate = folder.appending(name + suffix, url.hasDirectoryPath());
        struct stat facts {};
        // A link is not followed, so even a dangling one counts as a taken name.
        if (::lstat(candidate.c_str(), &facts) != 0 && errno == ENOENT) return candidate;
    }
}

}  // namespace quorin
