#pragma once
// URLs as logs and standard output may show them: a query can carry identifiers (client ids,
// download URLs), so it never appears in a line; user info and fragment are left out too.

#include <string>

#include <QUrl>

namespace quorin::http {

// "https://host:port/path?[redacted]" (no "?…" without a query).
std::string redactedUrlText(const QUrl& url);

// `text` with every spelling of `url` in it replaced by its redacted form (error texts of the
// network layer name the whole URL).
std::string redactingUrl(std::string text, const QUrl& url);

}  // namespace quorin::http
