/*
 * Works out whether cleaned files can still be put back, using the access right to the scanned
 * place and the presence of the removed copy. Each check goes through a path-keyed map of accesses
 * already begun, which the destructor winds down.
 */
#include "DuplicatesDetectionWorkflow/Sources/QNCleanedDuplicatesMonitor.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

std::optional<FileUrl> scannedURLOfDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) {
    if (!duplicate) return std::nullopt;
    auto node = duplicate->node();
    if (!node) return std::nullopt;
    return node->url();
}

QNCleanedDuplicatesMonitor::~QNCleanedDuplicatesMonitor() {
    for (const auto& [path, url] : accessedURLs_) url.endAccessingSecurityScopedResource(kAccessPropose);
}

bool QNCleanedDuplicatesMonitor::holdAccess(const FileUrl& url) {
    const std::string key = url.path().string();
    if (accessedURLs_.count(key)) return true;
    // A refusal is not remembered, so the next check of the same path asks again.
    if (!url.beginAccessingSecurityScopedResource(kAccessPropose)) return false;
    accessedURLs_.emplace(key, url);
    return true;
}

void QNCleanedDuplicatesMonitor::updateDuplicateUrlsAccessibility(
    const std::vector<std::shared_ptr<CleanedDuplicateItem>>& items) {
    for (const auto& item : items) {
        if (!item) continue;
        const auto scanned = item->scannedURL();
        const auto preview = item->previewItemURL();
        // The order matters: without a preview URL no access is begun, but access begun for an
        // unreachable preview stays held.
        const bool accessible = scanned && preview && holdAccess(*scanned) && preview->isReachable();
        item->setDuplicateUrlsAccessible(accessible);
    }
}

}  // namespace quorin
