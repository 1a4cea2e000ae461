#pragma once
// Shared by the tests of several modules. This test program started again as a second process,
// with some variables added to its environment (which its main() reads to know what to do): held
// until go() once it said "ready" on its standard output, so that both processes act at once.
// Killed when the object goes before the child ended.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

class ChildProcess {
public:
    // Each of `variables` is "NAME=value".
    explicit ChildProcess(const std::vector<std::string>& variables) {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, toChild[1]);
        ::posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> environment;
        for (const auto& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
        for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
        environment.push_back(nullptr);
        char program[] = "/proc/self/exe";
        char* arguments[] = {program, nullptr};
        const int spawned = ::posix_spawn(&pid_, program, &actions, nullptr, arguments, environment.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        if (spawned != 0) {
            ADD_FAILURE() << "posix_spawn: " << spawned;
            pid_ = 0;
        }
    }
    ~ChildProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // In the child: says "ready", then waits for go(); false when either fails.
    static bool sayReadyAndWaitForGo() {
        const char ready[] = "ready\n";
        if (::write(STDOUT_FILENO, ready, sizeof ready - 1) != static_cast<ssize_t>(sizeof ready - 1)) return false;
        char go = 0;
        return ::read(STDIN_FILENO, &go, 1) == 1;
    }

    bool waitUntilReady() {
        std::string said;
        char buffer[64];
        for (ssize_t n; said.find("ready\n") == std::string::npos && (n = ::read(fromChild_, buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<std::size_t>(n));
        }
        return said.find("ready\n") != std::string::npos;
    }
    void go() { EXPECT_EQ(::write(toChild_, "g", 1), 1); }
    // The child's exit status; -1 when it did not exit normally. What it still writes is read and
    // dropped first, so that a child with much to say never waits on a full pipe.
    int wait() {
        char buffer[4096];
        while (fromChild_ >= 0 && ::read(fromChild_, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
};
