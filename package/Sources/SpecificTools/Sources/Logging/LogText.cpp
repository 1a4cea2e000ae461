/*
 * Turns times, paths and durations into the short texts that log entries and log file names are
 * made of. The functions keep no state; anonymousPath alone looks at the disk.
 */
#include "SpecificTools/Sources/Logging/LogText.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>

namespace quorin::logtext {

namespace {

std::string format(std::chrono::system_clock::time_point time, const char* pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, length);
}

}  // namespace

std::string timestamp(std::chrono::system_clock::time_point time) {
    return format(time, "%Y-%m-%d %H:%M:%S");
}

std::string dayStamp(std::chrono::system_clock::time_point time) {
    return format(time, "%Y-%m-%d");
}

std::optional<std::string> anonymousPath(const std::filesystem::path& path) {
    struct stat info {};
    // has_filename() is false for "a/b/" and also for an empty path, so both read as a folder
    // without asking the disk. stat follows links, so a link to a folder counts too; if it fails,
    // the name decides.
    const bool isFolder = !path.has_filename() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (isFolder) {
        return "directory";
    }
    const auto extension = path.extension().native();
    // "name." has the extension "." and ".profile" has an empty one; neither leaves anything to
    // show.
    if (extension.size() <= 1) {
        return std::nullopt;
    }
    return "[*." + extension.substr(1) + "]";
}

std::string duration(double seconds) {
    // The bound keeps the cast to long long below in range.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15) {
        return "undefined";
    }
    std::string sign = seconds < 0 ? "-" : "";
    // Fractions are cut, so -0.5 gives "0s" without a sign. Units that are zero are skipped: 93784
    // gives "1d 2h 3m 4s", 3605 gives "1h 5s".
    auto remaining = static_cast<long long>(std::fabs(seconds));
    const long long days = remaining / 86400;
    remaining %= 86400;
    const long long hours = remaining / 3600;
    remaining %= 3600;
    const long long minutes = remaining / 60;
    const long long secs = remaining % 60;
    std::string text;
    const auto add = [&](long long value, const char* unit) {
        if (value == 0) return;
        if (!text.empty()) text += ' ';
        text += std::to_string(value) + unit;
    };
    add(days, "d");
    add(hours, "h");
    add(minutes, "m");
    add(secs, "s");
    return text.empty() ? "0s" : sign + text;
}

}  // namespace quorin::logtext
