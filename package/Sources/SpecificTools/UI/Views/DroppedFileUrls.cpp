/*
 * Turns the raw bytes of a URI list into local file paths. Each line is trimmed, then localFileUrl
 * takes off scheme, query, fragment and host, in that order, and decodes what is left. An entry
 * that fails a step yields nothing, and the loop goes on with the next line.
 */
#include "SpecificTools/UI/Views/DroppedFileUrls.h"

#include <optional>
#include <string>

#include <QMimeData>

namespace quorin {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undefined escapes stay as they are; an encoded NUL cannot be part of a path.
std::optional<std::string> percentDecoded(QByteArrayView text) {
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: "%4" at the end is copied as it stands, while
        // "%41" gives 4 * 16 + 1 = 65, an "A".
        if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            const char decoded = char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            if (decoded == '\0') return std::nullopt;
            out.push_back(decoded);
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<FileUrl> localFileUrl(QByteArrayView uri) {
    if (uri.size() < 5 || QByteArrayView(uri.data(), 5).compare("file:", Qt::CaseInsensitive) != 0) return std::nullopt;
    QByteArrayView rest = uri.sliced(5);
    // The cut comes before decoding, so an encoded "%23" stays part of the name while a bare "#"
    // ends it.
    const qsizetype end = [&] {
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == '?' || rest[i] == '#') return i;
        return rest.size();
    }();
    rest = rest.first(end);
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        const QByteArrayView host = slash < 0 ? rest : rest.first(slash);
        if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) return std::nullopt;
        if (slash < 0) return std::nullopt;
        rest = rest.sliced(slash);
    }
    if (!rest.startsWith('/')) return std::nullopt;
    auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    // A trailing "/" marks a folder.
    return FileUrl(std::filesystem::path(std::move(*path)));
}

}  // namespace

std::vector<FileUrl> fileUrlsFromUriList(const QByteArray& uriList) {
    std::vector<FileUrl> urls;
    const QByteArrayView all(uriList);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0) end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        // Trimming also takes off the "\r" of a CRLF line end.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (auto url = localFileUrl(line)) urls.push_back(std::move(*url));
    }
    return urls;
}

std::vector<FileUrl> droppedFileUrls(const QMimeData& data) { return fileUrlsFromUriList(data.data(QString::fromLatin1(kUriListMimeType))); }

}  // namespace quorin
