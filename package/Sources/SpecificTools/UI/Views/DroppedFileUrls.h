#pragma once
// The files of a drag: the "file:" entries of its "text/uri-list", percent-decoded from the raw
// bytes so that a name that is not UTF-8 arrives byte for byte. Only local files count: an empty
// host or "localhost"; other hosts, other schemes, relative paths, a query or fragment's text and
// paths with an encoded NUL are left out. Comment lines ("#") and blank lines are skipped.

#include <vector>

#include <QByteArray>

#include "base/Sources/FileUrl.h"

class QMimeData;

namespace quorin {

inline constexpr const char* kUriListMimeType = "text/uri-list";

std::vector<FileUrl> fileUrlsFromUriList(const QByteArray& uriList);
std::vector<FileUrl> droppedFileUrls(const QMimeData& data);

}  // namespace quorin
