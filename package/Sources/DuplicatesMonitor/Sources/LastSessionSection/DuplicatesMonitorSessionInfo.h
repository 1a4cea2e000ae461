#pragma once
// What the monitor's popover shows of the main window's own session: a scan or a clean in
// progress (with the fraction done and the path being worked on), what the last scan left to
// clean, or why there is nothing to show. Values; may be shared between threads.

#include <cstdint>
#include <string>
#include <variant>

namespace quorin {

struct SessionProgressInfo {
    double progress = 0;  // 0 to 1
    // The path of the item being worked on, its bytes as they are; empty when none.
    std::string scanningPath;
    friend bool operator==(const SessionProgressInfo&, const SessionProgressInfo&) = default;
};

struct LastScanInfo {
    std::int64_t duplicatesSize = 0;  // bytes
    std::int64_t duplicatesCount = 0;
    friend bool operator==(const LastScanInfo&, const LastScanInfo&) = default;
};

class SessionState {
public:
    enum class Kind { scanInProgress, cleanInProgress, lastScan, noLastScan, expired, noDuplicatesRemaining, infoUnavailable };

    // infoUnavailable.
    SessionState() = default;

    static SessionState scanInProgress(SessionProgressInfo info) { return SessionState(Kind::scanInProgress, std::move(info)); }
    static SessionState cleanInProgress(SessionProgressInfo info) { return SessionState(Kind::cleanInProgress, std::move(info)); }
    static SessionState lastScan(LastScanInfo info) { return SessionState(Kind::lastScan, info); }
    // Shown like noLastScan.
    static SessionState noLastScan() { return SessionState(Kind::noLastScan, std::monostate{}); }
    static SessionState expired() { return SessionState(Kind::expired, std::monostate{}); }
    static SessionState noDuplicatesRemaining() { return SessionState(Kind::noDuplicatesRemaining, std::monostate{}); }
    // The session cannot be told now (it is loading, or there is no main window).
    static SessionState infoUnavailable() { return SessionState(Kind::infoUnavailable, std::monostate{}); }

    Kind kind() const { return kind_; }
    // The payload of scanInProgress and cleanInProgress; none for the other cases.
    const SessionProgressInfo* progressInfo() const { return std::get_if<SessionProgressInfo>(&payload_); }
    // The payload of lastScan; none for the other cases.
    const LastScanInfo* lastScanInfo() const { return std::get_if<LastScanInfo>(&payload_); }

    friend bool operator==(const SessionState&, const SessionState&) = default;

private:
    using Payload = std::variant<std::monostate, SessionProgressInfo, LastScanInfo>;
    SessionState(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_ = Kind::infoUnavailable;
    Payload payload_;
};

// "scanInProgress 0.5 /a/b", "lastScan 300 bytes 2 duplicates", "noLastScan": for logs and test messages.
std::string describe(const SessionState& state);

struct DuplicatesMonitorSessionInfo {
    DuplicatesMonitorSessionInfo() = default;
    explicit DuplicatesMonitorSessionInfo(SessionState state) : state(std::move(state)) {}
    SessionState state;
    friend bool operator==(const DuplicatesMonitorSessionInfo&, const DuplicatesMonitorSessionInfo&) = default;
};

}  // namespace quorin
