#pragma once
// Runs a clean or a put back in the child program cleaning_run_child over the fixture's store file,
// to stop it with SIGKILL at a chosen step (tests/child/CleaningRunChild.cpp).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "CleaningService/tests/CleaningServiceTestSupport.h"

extern char** environ;

namespace cleaningtest {

class CleaningChildTest : public ScannedStoreTest {
public:
    struct ChildRun {
        bool ended = false;   // on its own, with success
        bool killed = false;  // by SIGKILL, its own or the test's
        bool killedByTest = false;
        int saves = 0;
        long steps = 0;  // the steps it had made at its last save
        std::vector<std::string> trace;  // the names of its steps, when it ended
    };

    // Runs the child, which kills itself at its step `killAtStep`; failing that, the test kills it
    // a moment (up to 3 ms) after its `killAtSave`-th save. Either is 0 for never. Given a folder,
    // the clean moves copies there as to another file system.
    ChildRun runChild(const char* mode, std::int64_t cleanID, long killAtStep, int killAtSave,
                      const std::optional<std::filesystem::path>& toFolder = std::nullopt) {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cleaning_run_child";
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> arguments{program, mode, file.path(), root(), folder.path() / "xdg", std::to_string(cleanID),
                                           std::to_string(killAtStep)};
        if (toFolder) arguments.push_back(*toFolder);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ChildRun run;
        std::string line;
        char byte;
        while (::read(out[0], &byte, 1) == 1) {
            if (byte != '\n') {
                line += byte;
                continue;
            }
            if (line.rfind("trace", 0) == 0) {
                std::istringstream names(line.substr(5));
                for (std::string name; names >> name;) run.trace.push_back(name);
                line.clear();
                continue;
            }
            run.steps = std::stol(line);
            line.clear();
            if (++run.saves == killAtSave) {
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
                run.killedByTest = ::kill(pid, SIGKILL) == 0;
            }
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        return run;
    }

    std::mt19937 random{20261214};
};

}  // namespace cleaningtest
