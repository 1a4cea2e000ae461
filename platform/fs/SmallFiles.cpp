/*
 * Reads a file through a fixed stack buffer up to end of file or a cap, and builds on that a
 * trimming reader that turns each failure into no value.
 */
#include "platform/fs/SmallFiles.h"
#include "platform/error/EscapedText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorin::fs {

Result<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path turns out to be a FIFO.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return posixError(errno, "open " + escapePath(file));
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return posixError(saved, "read " + escapePath(file));
        }
        if (got == 0) break;
        // Checked before the append, so the text never outgrows the limit. Exactly `limit` bytes
        // still pass; one more fails.
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            return Error("Fs.SmallFile", 1, "file is larger than expected: " + escapePath(file))
                .setInfo(Error::kFilePathKey, file);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::string> readAttribute(const std::filesystem::path& file) {
    auto text = readSmallFile(file, 64 * 1024);
    if (!text.ok()) return std::nullopt;
    std::string& value = text.value();
    const auto first = value.find_first_not_of(" \t\r\n");
    // Blank content is a present but empty value, distinct from none. For " 42\n" first is 1 and
    // last is 2, giving "42".
    if (first == std::string::npos) return std::string();
    const auto last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

}  // namespace quorin::fs
