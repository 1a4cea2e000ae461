/*
 * Begins and ends scoped access in pairs: a refused begin constructs nothing, so the destructor
 * never ends access that was not begun.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/SafePreviewItem.h"

namespace quorin::app {

std::shared_ptr<const SafePreviewItem> SafePreviewItem::make(const FileUrl& url) {
    if (!url.beginAccessingSecurityScopedResource(kAccessPurpose)) return nullptr;
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<const SafePreviewItem>(new SafePreviewItem(url));
}

SafePreviewItem::~SafePreviewItem() { url_.endAccessingSecurityScopedResource(kAccessPurpose); }

}  // namespace quorin::app
