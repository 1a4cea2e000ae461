#pragma once
// Which URLs an outside service may have: absolute https with a host and no user info; plain http
// only to the loopback addresses 127.0.0.1 and ::1 (local test servers), never to a name.

#include <optional>
#include <string>

#include <QUrl>

namespace quorin::http {

// Why `url` may not be a service's URL, or none when it may.
std::optional<std::string> serviceUrlProblem(const QUrl& url);

}  // namespace quorin::http
