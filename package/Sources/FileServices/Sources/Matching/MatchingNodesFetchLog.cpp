/*
 * Keeps a text for each node fetch that has started and not yet finished, in a map confined to one
 * serial queue. Starting and finishing a fetch each enqueue a work item and return at once, so the
 * start must be enqueued before the finish of the same identifier, or the entry stays behind. A
 * reader gets a snapshot that reflects the work enqueued before its own request.
 */
#include "FileServices/Sources/Matching/MatchingNodesFetchLog.h"

#include <ctime>
#include <memory>
#include <unordered_map>

#include "base/Sources/StringExtensions.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

namespace {

const std::shared_ptr<dispatch::SerialQueue>& loggingQueue() {
    static const auto queue = dispatch::SerialQueue::create("com.tervex.quorin.matchingNodesFactoryLoggingQueue");
    return queue;
}

// Read and written only by work items on loggingQueue().
std::unordered_map<std::string, std::string>& entries() {
    // Allocated once and never deleted, so no static destructor can take the map away from a work
    // item that still runs while the process exits.
    static auto* const map = new std::unordered_map<std::string, std::string>();
    return *map;
}

std::string capitalized(std::string_view word) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // std::toupper and std::tolower are undefined for negative values other than EOF, which
        // bytes above 0x7F become where char is signed; hence the cast.
        const auto c = static_cast<unsigned char>(word[i]);
        result += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return result;
}

// Formatted with the C library rather than Qt: this runs on scan threads for every audio and image
// fetch, and Qt's date code takes process-wide locks that a race checker cannot see into.
std::string nowDescription() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

}  // namespace

std::string MatchingNodesFetchLog::absoluteString(const FileUrl& url) {
    const std::string& bytes = url.native();
    std::string result = "file://" + percentEncoded(bytes, "/");
    if (url.hasDirectoryPath() && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

std::string MatchingNodesFetchLog::nodeIdentifier(const std::optional<FileUrl>& url, const std::string& path) {
    return url ? absoluteString(*url) : path;
}

void MatchingNodesFetchLog::didStartFetching(std::string_view kind, const std::string& identifier, const std::optional<FileUrl>& url) {
    // Built on the calling thread, so the date is that of the call and not of the moment the queue
    // reaches the work item.
    std::string text = capitalized(kind) + " fetch started on " + nowDescription() + " url: " + (url ? absoluteString(*url) : "nil");
    loggingQueue()->async([identifier, text = std::move(text)]() mutable { entries()[identifier] = std::move(text); });
}

void MatchingNodesFetchLog::didFinishFetching(const std::string& identifier) {
    // Erasing an absent identifier does nothing, so a second finish of the same node has no
    // effect.
    loggingQueue()->async([identifier] { entries().erase(identifier); });
}

void MatchingNodesFetchLog::getLogs(std::function<void(std::vector<std::string>)> completion) {
    loggingQueue()->async([completion = std::move(completion)] {
        std::vector<std::string> texts;
        texts.reserve(entries().size());
        for (const auto& [identifier, text] : entries()) texts.push_back(text);
        // Runs inside the work item: later starts and finishes wait in the queue until the
        // completion returns.
        completion(std::move(texts));
    });
}

}  // namespace quorin
