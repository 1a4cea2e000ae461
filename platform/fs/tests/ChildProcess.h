#pragma once
// Runs a test body in a forked child (to drop privileges or enter a mount namespace without
// touching the test process) and hands back what it wrote.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace quorin::fs::testing {

struct ChildOutcome {
    bool exitedCleanly = false;
    std::string output;
};

namespace detail {

// A child that has not finished by then is stuck, not slow: the alarm ends it.
constexpr unsigned kChildDeadlineSeconds = 60;

// Returns nothing when the child was ended by its alarm.
inline std::optional<ChildOutcome> runInChildOnce(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return ChildOutcome{};
    const pid_t pid = ::fork();
    if (pid < 0) return ChildOutcome{};
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(kChildDeadlineSeconds);
        const std::string text = body();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) ::_exit(2);
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return std::nullopt;
    outcome.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

}  // namespace detail

// `body` runs in the child and returns the text passed back; the child never returns to the test.
// The child of a process with threads inherits every lock as it was at the fork, also one that a
// thread which does not exist in the child held (the allocator's, a queue's): such a child waits
// forever through no fault of the code under test. So a child that is stuck past its deadline is
// run again, a few times, before the outcome says it did not exit cleanly.
inline ChildOutcome runInChild(const std::function<std::string()>& body) {
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt < kAttempts; ++attempt) {
        if (auto outcome = detail::runInChildOnce(body)) return *outcome;
    }
    return detail::runInChildOnce(body).value_or(ChildOutcome{});
}

// Runs `body` in a forked child (which ends it, or is killed in it) and answers the signal that
// ended the child, or 0 when it exited; SIGALRM for a child stuck past its deadline.
inline int signalEndingChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::alarm(detail::kChildDeadlineSeconds);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace quorin::fs::testing
