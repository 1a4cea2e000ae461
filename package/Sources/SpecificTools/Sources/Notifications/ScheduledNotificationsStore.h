#pragma once
// The file that keeps the scheduled notifications across runs (JSON, written whole to a temporary
// file of mode 0600 and renamed over the old one, so a crash leaves the old list or the new one, in
// a folder made with mode 0700). A file larger than kMaximumFileBytes is not read: the reminders
// the application schedules take a few hundred bytes.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "SpecificTools/Sources/Notifications/UserNotification.h"
#include "platform/error/Error.h"

namespace quorin {

class ScheduledNotificationsStore {
public:
    static constexpr const char* kErrorDomain = "SpecificTools.ScheduledNotificationsStore";
    enum Code : std::int64_t { readFailed = 0, unreadableContents = 1, writeFailed = 2 };

    static constexpr std::size_t kMaximumFileBytes = 1 << 20;

    explicit ScheduledNotificationsStore(std::filesystem::path file) : file_(std::move(file)) {}

    // "<state home>/<base identifier>/ScheduledNotifications.json", beside the logs.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }
    // A missing file is an empty list.
    Result<std::vector<UserNotification>> load() const;
    Result<void> save(const std::vector<UserNotification>& notifications) const;

private:
    std::filesystem::path file_;
};

}  // namespace quorin
