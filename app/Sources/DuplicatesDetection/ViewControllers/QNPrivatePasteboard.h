#pragma once
// The application's private clipboard format: a URI list under the type "application/x-" and the
// application's identifier for "private-pasteboard". Nothing in the application writes it; the
// detection window imports the files it names as scan locations. Its bytes are read as a drop's
// are (fileUrlsFromUriList): only local "file:" entries count, decoded byte for byte.

#include <vector>

#include <QString>

#include "base/Sources/FileUrl.h"

class QMimeData;

namespace quorin {

QString privatePasteboardMimeType();
// None without data or without that type.
std::vector<FileUrl> urlsFromPrivatePasteboard(const QMimeData* data);

}  // namespace quorin
