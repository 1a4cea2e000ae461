/*
 * Parses download URLs strictly and rewrites them in fully encoded form, so two spellings that
 * differ only in user information come out as equal text.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/DownloadURLText.h"

#include <QUrl>

namespace quorin {

std::optional<std::string> downloadURLWithoutUserInfo(std::string_view text) {
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    // A text without a scheme parses as a relative URL and is refused.
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    url.setUserInfo(QString());
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string> reportedDownloadURL(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded).toStdString();
}

std::string cappedURLText(std::string text, std::size_t maximumBytes) {
    if (text.size() <= maximumBytes) return text;
    // The text is longer than the limit here, so text[end] is in range. With bytes 61 C3 A9 and a
    // limit of 2, text[2] is a continuation byte, end moves to 1, and only 61 stays.
    std::size_t end = maximumBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace quorin
