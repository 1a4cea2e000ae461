#pragma once
// The process-wide log of the node fetches in progress, so that a fetch that hangs can be seen when
// a scan is cancelled. One entry per node identifier (the node's URL as an absolute URL text, else
// its path): a second fetch of the same node replaces the first's text, and whichever finishes
// first removes the entry.
//
// The entries live on one serial queue of the process ("com.tervex.quorin.matchingNodesFactory
// LoggingQueue" without the space) and are touched only by work items on it, in the order they were
// enqueued; callers never wait for them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sources/FileUrl.h"

namespace quorin {

class MatchingNodesFetchLog {
public:
    // The identifier of a node: its URL's absolute text ("file://" and the percent-encoded path),
    // else its path.
    static std::string nodeIdentifier(const std::optional<FileUrl>& url, const std::string& path);
    // "file://" followed by the path's bytes percent-encoded ("/" kept), and "/" for a folder mark.
    static std::string absoluteString(const FileUrl& url);

    // Sets the identifier's entry to: the kind word with its first letter in upper case and the
    // rest in lower case, " fetch started on ", the current date ("2026-01-31 12:00:00 +0000"),
    // " url: ", and the URL's absolute text or "nil".
    static void didStartFetching(std::string_view kind, const std::string& identifier, const std::optional<FileUrl>& url);
    static void didFinishFetching(const std::string& identifier);
    // Calls `completion` on the log's queue with every entry's text (in no particular order).
    static void getLogs(std::function<void(std::vector<std::string>)> completion);
};

}  // namespace quorin
