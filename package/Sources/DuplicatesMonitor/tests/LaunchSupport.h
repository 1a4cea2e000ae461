#pragma once
// Programs built beside the test program, each run as a launch of its own: a forked child of the
// test would inherit the test's locks as its threads held them at the fork and could wait on one
// for ever, and its thread pools would have no threads.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace quorin::monitorstoretest {

struct LaunchOutcome {
    int signal = 0;     // the signal that ended it, 0 when it exited
    int exitCode = -1;  // when it exited
    std::string output;
    // The "key=value" lines of the output.
    std::map<std::string, std::string> report() const {
        std::map<std::string, std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return lines;
    }
};

// A running launch whose standard output the test reads.
class Launch {
public:
    Launch(const std::string& programName, std::vector<std::string> arguments) {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / programName;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        arguments.insert(arguments.begin(), program.string());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << program;
            return;
        }
        out_ = out[0];
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
    ~Launch() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            (void)finish();
        }
    }

    // Reads the output up to and with the next line that is `line`; false when the output ended
    // first. What was read is kept for finish().
    bool waitForLine(const std::string& line) {
        std::string current;
        char c = 0;
        while (pid_ > 0 && ::read(out_, &c, 1) == 1) {
            early_ += c;
            if (c != '\n') {
                current += c;
                continue;
            }
            if (current == line) return true;
            current.clear();
        }
        return false;
    }
    void kill(int signal = SIGKILL) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // Reads the output to its end and waits for the program.
    LaunchOutcome finish() {
        LaunchOutcome outcome;
        outcome.output = std::move(early_);
        if (pid_ <= 0) return outcome;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, static_cast<std::size_t>(n));
        ::close(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        return outcome;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string early_;
};

inline LaunchOutcome runLaunch(const std::string& programName, std::vector<std::string> arguments) {
    return Launch(programName, std::move(arguments)).finish();
}

}  // namespace quorin::monitorstoretest
