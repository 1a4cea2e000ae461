#include "platform/http/ServiceUrl.h"

namespace quorin::http {

std::optional<std::string> serviceUrlProblem(const QUrl& url) {
    if (!url.isValid()) return "not a valid URL";
    if (url.isRelative()) return "not an absolute URL";
    if (url.host().isEmpty()) return "no host";
    if (!url.userInfo().isEmpty()) return "user info in the URL";
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return std::nullopt;
    if (scheme == "http") {
        const QString host = url.host();
        if (host == "127.0.0.1" || host == "::1") return std::nullopt;
        return "plain http to a host other than 127.0.0.1 or ::1";
    }
    return "scheme other than https";
}

}  // namespace quorin::http
