#include "FileServices/Sources/Matching/MatchingNodesFetchLog.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <unordered_map>

#include "platform/dispatch/SerialQueue.h"

namespace quorin {

namespace {

const std::shared_ptr<dispatch::SerialQueue>& loggingQueue() {
    static const auto queue = dispatch::SerialQueue::create("com.tervex.quorin.matchingNodesFactoryLoggingQueue");
    return queue;
}

// Read and written only by work items on loggingQueue().
std::unordered_map<std::string, std::string>& entries() {
    static auto* const map = new std::unordered_map<std::string, std::string>();
    return *map;
}

std::string capitalized(std::string_view word) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        result += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return result;
}

std::string nowDescription() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " +0000";
}

}  // namespace

std::string MatchingNodesFetchLog::absoluteString(const FileUrl& url) {
    const std::string& bytes = url.path().native();
    std::string result = "file://" + QByteArray(bytes.data(), qsizetype(bytes.size())).toPercentEncoding("/").toStdString();
    if (url.hasDirectoryPath() && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

std::string MatchingNodesFetchLog::nodeIdentifier(const std::optional<FileUrl>& url, const std::string& path) {
    return url ? absoluteString(*url) : path;
}

void MatchingNodesFetchLog::didStartFetching(std::string_view kind, const std::string& identifier, const std::optional<FileUrl>& url) {
    std::string text = capitalized(kind) + " fetch started on " + nowDescription() + " url: " + (url ? absoluteString(*url) : "nil");
    loggingQueue()->async([identifier, text = std::move(text)]() mutable { entries()[identifier] = std::move(text); });
}

void MatchingNodesFetchLog::didFinishFetching(const std::string& identifier) {
    loggingQueue()->async([identifier] { entries().erase(identifier); });
}

void MatchingNodesFetchLog::getLogs(std::function<void(std::vector<std::string>)> completion) {
    loggingQueue()->async([completion = std::move(completion)] {
        std::vector<std::string> texts;
        texts.reserve(entries().size());
        for (const auto& [identifier, text] : entries()) texts.push_back(text);
        completion(std::move(texts));
    });
}

}  // namespace quorin
