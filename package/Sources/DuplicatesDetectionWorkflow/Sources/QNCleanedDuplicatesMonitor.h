#pragma once
// Decides, for the duplicates shown after a clean, whether their files can still be reached, so
// that put back is offered only where it can work. A duplicate counts as accessible when access to
// the place it was scanned at can begin and the place of its removed copy is reachable.
//
// Put back later works inside the scanned places, so the monitor keeps the access it began for the
// life of the clean-results phase that owns it, one begin per place however often it is asked, and
// ends every one of them when it is destroyed.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Sources/FileUrl.h"

namespace quorin {

class QNDuplicate;

// What the monitor reads and sets of a cleaned duplicate's view model.
class CleanedDuplicateItem {
public:
    virtual ~CleanedDuplicateItem() = default;
    // The place the file was scanned at: the duplicate's node's URL; none without either.
    virtual std::optional<FileUrl> scannedURL() const = 0;
    // The removed copy's place when the clean recorded one, else the file's preview URL.
    virtual std::optional<FileUrl> previewItemURL() const = 0;
    virtual void setDuplicateUrlsAccessible(bool accessible) = 0;
};

// The scanned URL of a duplicate model, for view models: none without a model, node or URL.
std::optional<FileUrl> scannedURLOfDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);

class QNCleanedDuplicatesMonitor {
public:
    QNCleanedDuplicatesMonitor() = default;
    ~QNCleanedDuplicatesMonitor();
    QNCleanedDuplicatesMonitor(const QNCleanedDuplicatesMonitor&) = delete;
    QNCleanedDuplicatesMonitor& operator=(const QNCleanedDuplicatesMonitor&) = delete;

    // One caller at a time, on any thread (the clean-results phase checks on its own serial queue,
    // since a check may block on a network mount). Sets each item's accessibility, in order; never
    // fails.
    void updateDuplicateUrlsAccessibility(const std::vector<std::shared_ptr<CleanedDuplicateItem>>& items);

    static constexpr const char* kAccessPropose = "cleaned duplicates monitor";

private:
    // True when access to the place is held (begun now or earlier).
    bool holdAccess(const FileUrl& url);

    std::map<std::string, FileUrl> accessedURLs_;  // by path text
};

}  // namespace quorin
