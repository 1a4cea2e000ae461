/*
 * Loads the endpoints file once and answers lookups from the result. load() gets the bytes from
 * readEndpointsFile(), parses them, logs names nobody declared, then checks each declared entry
 * and puts it into the URL map or the text map. An entry that fails a check is in neither map, and
 * that absence is what "off" means to isConfigured(), url() and text(). Nothing here throws for a
 * bad file: each failure leads to a log line and fewer entries, down to an empty object.
 */
#include "platform/http/Endpoints.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/error/EscapedText.h"
#include "platform/http/ServiceUrl.h"

namespace quorin::http {

namespace {

// Closes the descriptor on each early return of readEndpointsFile(). Copying is deleted because
// two owners would close the same number twice.
class EndpointsFileDescriptor {
public:
    explicit EndpointsFileDescriptor(int fd) : fd_(fd) {}
    ~EndpointsFileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    EndpointsFileDescriptor(const EndpointsFileDescriptor&) = delete;
    EndpointsFileDescriptor& operator=(const EndpointsFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's bytes, or none with the reason given to `log`. A missing file is none without a line.
std::optional<std::string> readEndpointsFile(const std::filesystem::path& file, const Endpoints::LogSink& log) {
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link. O_NONBLOCK
    // keeps the open from waiting for a writer when the path is a FIFO, which the regular-file
    // check then turns away.
    EndpointsFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // Copied at once, because building the message and calling the sink may change errno.
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        log(error == ELOOP ? "Endpoints: the endpoints file is a symbolic link; every service is off"
                           : std::string("Endpoints: cannot open the endpoints file (") + std::strerror(error) +
                                 "); every service is off");
        return std::nullopt;
    }
    struct stat facts {};
    // Asks about the open descriptor, not the path, so the checks and the reads below concern the
    // same file even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &facts) != 0) {
        log(std::string("Endpoints: cannot read the endpoints file's facts (") + std::strerror(errno) + "); every service is off");
        return std::nullopt;
    }
    // Opening a folder read-only succeeds, so folders are caught here as well as FIFOs and
    // devices.
    if (!S_ISREG(facts.st_mode)) {
        log("Endpoints: the endpoints file is not a regular file; every service is off");
        return std::nullopt;
    }
    if (facts.st_uid != ::geteuid()) {
        log("Endpoints: the endpoints file belongs to another user; every service is off");
        return std::nullopt;
    }
    // The cap itself is allowed: 65536 bytes pass and 65537 are refused.
    if (static_cast<std::size_t>(facts.st_size) > Endpoints::kMaximumFileSize) {
        log("Endpoints: the endpoints file is larger than 64 KiB; every service is off");
        return std::nullopt;
    }
    // Read one byte past the cap: the file may have grown since fstat.
    std::string bytes(Endpoints::kMaximumFileSize + 1, '\0');
    std::size_t filled = 0;
    // read() may return less than asked, so the loop goes on until end of file or a full buffer.
    // The buffer is full only at 65537 bytes, which the check after the loop refuses.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the call before any byte arrived; nothing was lost, so it is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            log(std::string("Endpoints: cannot read the endpoints file (") + std::strerror(errno) + "); every service is off");
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > Endpoints::kMaximumFileSize) {
        log("Endpoints: the endpoints file is larger than 64 KiB; every service is off");
        return std::nullopt;
    }
    // Drops the unused tail of the buffer. An empty file yields an empty string, not nullopt, and
    // load() then reports it as not a JSON object.
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::filesystem::path Endpoints::defaultFile(const std::filesystem::path& configHome, std::string_view baseIdentifier) {
    return configHome / std::string(baseIdentifier) / "endpoints.json";
}

Endpoints Endpoints::load(const std::filesystem::path& file, const std::vector<EndpointEntry>& declared, LogSink log) {
    if (!log) log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    Endpoints result;
    const auto bytes = readEndpointsFile(file, log);
    if (!bytes) return result;

    // With exceptions off, malformed text gives a discarded value, for which is_object() is false,
    // so broken JSON and a valid array or number end in the same log line.
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        log("Endpoints: the endpoints file is not a JSON object; every service is off");
        return result;
    }
    for (const auto& [name, value] : json.items()) {
        const bool known = std::any_of(declared.begin(), declared.end(), [&](const EndpointEntry& entry) { return entry.name == name; });
        if (!known) log("Endpoints: unknown entry \"" + escapeLineText(name) + "\" ignored");
    }
    // Goes by the declared names, not the file's, so an undeclared entry can't reach the maps.
    for (const auto& entry : declared) {
        const auto found = json.find(entry.name);
        if (found == json.end()) {
            log("Endpoints: \"" + entry.name + "\" is off: no entry");
            continue;
        }
        // The type test has to come first: get_ref throws when the value is not a string.
        if (!found->is_string() || found->get_ref<const std::string&>().empty()) {
            log("Endpoints: \"" + entry.name + "\" is off: not a non-empty string");
            continue;
        }
        const std::string& value = found->get_ref<const std::string&>();
        if (entry.kind == EndpointEntry::Kind::text) {
            // A text entry has no check beyond being non-empty. emplace keeps the first value if a
            // name is declared twice.
            result.texts_.emplace(entry.name, value);
            continue;
        }
        // StrictMode makes a malformed URL invalid, where Qt's default tolerant mode would try to
        // repair it.
        const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
        if (auto problem = serviceUrlProblem(url)) {
            log("Endpoints: \"" + entry.name + "\" is off: " + *problem);
            continue;
        }
        result.urls_.emplace(entry.name, url);
    }
    return result;
}

bool Endpoints::isConfigured(std::string_view name) const {
    return urls_.find(name) != urls_.end() || texts_.find(name) != texts_.end();
}

// Looks only among the URL entries: a name declared as text gives nullopt here although
// isConfigured() is true for it.
std::optional<QUrl> Endpoints::url(std::string_view name) const {
    const auto found = urls_.find(name);
    if (found == urls_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Endpoints::text(std::string_view name) const {
    const auto found = texts_.find(name);
    if (found == texts_.end()) return std::nullopt;
    return found->second;
}

}  // namespace quorin::http
