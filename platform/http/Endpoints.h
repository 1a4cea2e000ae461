#pragma once
// Endpoints: where the outside services live, and whether each is on.
//
// Read once at start from one JSON file that the user (or the distributor) places at
// "<config home>/<base identifier>/endpoints.json": an object of named entries, each a string.
// Callers declare which names they read and of what kind; a URL entry must be a service URL
// (ServiceUrl.h). Never read from preferences, imported settings or remote configuration, so
// nothing that arrives from outside can point a service elsewhere.
//
// Guarantees:
// - No file means every service is off (no log line: that is the usual state of a build without
//   services). A file that is a link, not a regular file, not the user's own, larger than 64 KiB,
//   or not a JSON object turns every service off, with a log line.
// - An entry that is missing, not a string, empty, or (for a URL) not a service URL is off; a line
//   names the entry and the reason (never the value).
// - Entries the callers did not declare are ignored with a log line that names them escaped
//   (platform/error/EscapedText.h): the file's keys are outside text.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

namespace quorin::http {

struct EndpointEntry {
    enum class Kind { url, text };
    std::string name;
    Kind kind = Kind::url;
};

class Endpoints {
public:
    using LogSink = std::function<void(const std::string& line)>;
    static constexpr std::size_t kMaximumFileSize = 64 * 1024;

    // "<configHome>/<baseIdentifier>/endpoints.json".
    static std::filesystem::path defaultFile(const std::filesystem::path& configHome, std::string_view baseIdentifier);
    // Reads `file` once. `log` receives the lines described above (standard error when empty).
    static Endpoints load(const std::filesystem::path& file, const std::vector<EndpointEntry>& declared,
                          LogSink log = nullptr);
    // Every service off.
    static Endpoints none() { return Endpoints(); }

    // Whether the entry is present and valid, so menus can hide services that are off.
    bool isConfigured(std::string_view name) const;
    std::optional<QUrl> url(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;

private:
    Endpoints() = default;
    std::map<std::string, QUrl, std::less<>> urls_;
    std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace quorin::http
