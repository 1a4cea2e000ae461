#pragma once
// Runs a clean or a put back in the child program cleaning_run_child over the fixture's store file,
// to stop it with SIGKILL at a chosen step (tests/child/CleaningRunChild.cpp).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CleaningService/tests/CleaningServiceTestSupport.h"
#include "CleaningService/tests/child/LineReading.h"

extern char** environ;

namespace cleaningtest {

// The child program serving runs (its "serve" mode), started at the first run of a test and ended
// with it: each run is a process it forks, so the program starts once rather than once a run.
class CleaningRunServer {
public:
    CleaningRunServer() = default;
    CleaningRunServer(const CleaningRunServer&) = delete;
    CleaningRunServer& operator=(const CleaningRunServer&) = delete;
    ~CleaningRunServer() {
        if (pid_ <= 0) return;
        ::close(commands_);
        ::close(progress_);
        ::waitpid(pid_, nullptr, 0);
    }

    // Asks for a run with these arguments (after the program's name).
    void send(const std::vector<std::string>& arguments) {
        if (pid_ <= 0) start();
        std::string command;
        for (const auto& argument : arguments) command += argument + "\n";
        command += "\n";
        EXPECT_EQ(::write(commands_, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    }

    // The next line the runs or the server wrote, without its end; false when the server is gone.
    bool readLine(std::string& line) { return quorin::cleaningchild::readLineFrom(progress_, line); }

private:
    void start() {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cleaning_run_child";
        int commands[2], progress[2];
        ASSERT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, commands[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, progress[1], 3);
        std::string programPath = program, mode = "serve";
        char* argv[] = {programPath.data(), mode.data(), nullptr};
        auto environment = serverEnvironment();
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environment.pointers.data()), 0) << program;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(commands[0]);
        ::close(progress[1]);
        commands_ = commands[1];
        progress_ = progress[0];
    }

    struct Environment {
        std::vector<std::string> entries;
        std::vector<char*> pointers;
    };
    // This process's environment, but that ThreadSanitizer does not sleep a second at each run's
    // exit (its wait for threads still running then): the tests make hundreds of runs, and a run
    // ends only once its clean has answered.
    static Environment serverEnvironment() {
        Environment made;
        bool sanitizerOptions = false;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (text.starts_with("TSAN_OPTIONS=")) {
                text += ":atexit_sleep_ms=0";
                sanitizerOptions = true;
            }
            made.entries.push_back(std::move(text));
        }
        if (!sanitizerOptions) made.entries.push_back("TSAN_OPTIONS=atexit_sleep_ms=0");
        for (auto& entry : made.entries) made.pointers.push_back(entry.data());
        made.pointers.push_back(nullptr);
        return made;
    }

    pid_t pid_ = 0;
    int commands_ = -1;
    int progress_ = -1;
};

// The names a folder holds; none for a folder that is not there.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().native());
    return names;
}

class CleaningChildTest : public ScannedStoreTest {
public:
    struct ChildRun {
        bool ended = false;   // on its own, with success
        bool killed = false;  // by SIGKILL, its own or the test's
        bool killedByTest = false;
        int saves = 0;
        long steps = 0;  // the steps it had made at its last save
        std::vector<std::string> trace;  // the names of its steps, when it ended
        std::vector<bool> failed;        // whether each step of the trace failed
    };

    // The steps of an ended run to kill a run like it at: each step that changes a file (or saves
    // the store), but only where the disk differs from the step killed before. A kill stops the
    // run before its step, so a step repeats the one before when every call in between changed
    // nothing: a call that failed (a folder that was there already, a rename refused across file
    // systems), or one that only makes durable what the kernel holds anyway after a kill (fsync,
    // syncfs; they matter to a power cut, which no test here makes).
    static std::vector<long> stepsToKillAt(const ChildRun& run) {
        static const std::set<std::string> changing = {"createat", "renameat2", "linkat", "unlinkat", "mkdirat", "symlinkat",
                                                       "copyFileRange", "write", "fsync", "syncfs", "fchmod", "fchown", "save"};
        static const std::set<std::string> durableOnly = {"fsync", "syncfs"};
        std::vector<long> steps;
        bool changedSinceLast = true;
        for (std::size_t index = 0; index < run.trace.size(); ++index) {
            const auto& name = run.trace[index];
            if (!changing.contains(name)) continue;
            // The first step is killed at, from the disk as the run found it.
            if (changedSinceLast) steps.push_back(static_cast<long>(index) + 1);
            changedSinceLast = !run.failed[index] && !durableOnly.contains(name);
        }
        return steps;
    }

    // Runs the child, which kills itself at its step `killAtStep`; failing that, the test kills it
    // a moment (up to 3 ms) after its `killAtSave`-th save. Either is 0 for never. Given a folder,
    // the clean moves copies there as to another file system.
    // `switches` as the child takes them ("hardlinks", "emptyfolders").
    ChildRun runChild(const char* mode, std::int64_t cleanID, long killAtStep, int killAtSave,
                      const std::optional<std::filesystem::path>& toFolder = std::nullopt, const std::string& switches = {}) {
        std::vector<std::string> arguments{mode, file.path(), root(), folder.path() / "xdg", std::to_string(cleanID),
                                           std::to_string(killAtStep)};
        if (toFolder || !switches.empty()) arguments.push_back(toFolder ? toFolder->native() : std::string("-"));
        if (!switches.empty()) arguments.push_back(switches);
        server.send(arguments);
        ChildRun run;
        pid_t pid = 0;
        for (std::string line; server.readLine(line);) {
            if (line.rfind("pid ", 0) == 0) {
                pid = std::stoi(line.substr(4));
            } else if (line.rfind("trace", 0) == 0) {
                std::istringstream names(line.substr(5));
                for (std::string name; names >> name;) {
                    const bool failed = !name.empty() && name.back() == '!';
                    if (failed) name.pop_back();
                    run.trace.push_back(name);
                    run.failed.push_back(failed);
                }
            } else if (line.rfind("ended ", 0) == 0) {
                run.ended = std::stoi(line.substr(6)) == 0;
                return run;
            } else if (line.rfind("signal ", 0) == 0) {
                run.killed = std::stoi(line.substr(7)) == SIGKILL;
                return run;
            } else {
                run.steps = std::stol(line);
                if (++run.saves == killAtSave) {
                    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
                    // Not reaped before its end is read, so the id is still the run's.
                    run.killedByTest = pid > 0 && ::kill(pid, SIGKILL) == 0;
                }
            }
        }
        ADD_FAILURE() << "the run server ended";
        return run;
    }

    std::mt19937 random{20261214};
    CleaningRunServer server;
};

}  // namespace cleaningtest
