/*
 * Builds the private format's name from the application's identifier and, when clipboard data
 * offers it, hands its bytes to the URI-list parser.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNPrivatePasteboard.h"

#include <QMimeData>

#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/UI/Views/DroppedFileUrls.h"

namespace quorin {

QString privatePasteboardMimeType() {
    return QStringLiteral("application/x-") + QString::fromStdString(Globals::identifier("private-pasteboard"));
}

std::vector<FileUrl> urlsFromPrivatePasteboard(const QMimeData* data) {
    if (!data) return {};
    const QString type = privatePasteboardMimeType();
    // Null data has to be ruled out before this test calls into it.
    if (!data->hasFormat(type)) return {};
    return fileUrlsFromUriList(data->data(type));
}

}  // namespace quorin
