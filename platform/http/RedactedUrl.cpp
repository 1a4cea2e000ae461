#include "platform/http/RedactedUrl.h"

namespace quorin::http {

std::string redactedUrlText(const QUrl& url) {
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    std::string text = shown.toString(QUrl::FullyEncoded).toStdString();
    if (url.hasQuery()) text += "?[redacted]";
    return text;
}

std::string redactingUrl(std::string text, const QUrl& url) {
    const std::string replacement = redactedUrlText(url);
    for (const QUrl::ComponentFormattingOptions format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded}) {
        const std::string spelling = url.toString(format).toStdString();
        if (spelling.empty()) continue;
        for (auto at = text.find(spelling); at != std::string::npos; at = text.find(spelling, at + replacement.size())) {
            text.replace(at, spelling.size(), replacement);
        }
    }
    return text;
}

}  // namespace quorin::http
