#include "platform/allocator/HugePageHeap.h"

#include "platform/toolchain/Sanitizers.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/allocator/HugePageTunables.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using quorin::allocator::kTransparentHugePageSetting;
using quorin::allocator::parseTransparentHugePageMode;
using quorin::allocator::TransparentHugePageMode;

// The arguments after the setting file: bytes that are no text, an empty one, spaces.
const std::vector<std::string> kProbeArguments = {"plain", std::string("\xff\xfe not text", 11), "", "two words"};
const std::string kKeptVariable = "QUORIN_PROBE_KEPT=" + std::string("\xc3\x28 kept", 7);

std::string hex(const std::string& value) {
    std::string text = "x";
    for (const unsigned char c : value) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", c);
        text += digits;
    }
    return text;
}

std::string hexOrNone(const std::optional<std::string>& value) { return value ? hex(*value) : "-"; }

// What the probe wrote, one line a start and one for what it went on with.
struct ProbeRun {
    std::vector<std::string> starts;
    std::string goesOn;
    bool exitedCleanly = false;
};

ProbeRun runProbe(const std::filesystem::path& setting, const std::optional<std::string>& tunables) {
    const auto probe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "huge_page_heap_probe";
    std::vector<std::string> arguments = {probe.string(), setting.string()};
    arguments.insert(arguments.end(), kProbeArguments.begin(), kProbeArguments.end());
    std::vector<std::string> environment = {kKeptVariable};
    if (tunables) environment.push_back(std::string(quorin::allocator::kTunablesVariable) + "=" + *tunables);
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (auto& s : strings) result.push_back(s.data());
        result.push_back(nullptr);
        return result;
    };
    auto argv = pointers(arguments);
    auto envp = pointers(environment);

    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ProbeRun run;
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("start ", 0) == 0) run.starts.push_back(line);
        if (line.rfind("goes-on ", 0) == 0) run.goesOn = line;
    }
    return run;
}

std::filesystem::path writeSetting(const quorin::xdg::TemporaryFolder& folder, const std::string& name, const std::string& text) {
    const auto path = folder.path() / name;
    std::ofstream(path) << text;
    return path;
}

// Loaders refuse an environment string longer than this (32 pages of 4 KiB), without starting anything.
constexpr std::size_t kLongestEnvironmentString = 32 * 4096 - 1;

// What the probe goes on with: the environment it was given, no mark, every argument as it was.
std::string goesOnLine(const std::filesystem::path& setting, bool ok, const std::optional<std::string>& tunables, bool advised) {
    std::string line = std::string("goes-on ") + (ok ? "ok" : "failed") + " tunables=" + hexOrNone(tunables) +
                       " mark=- kept=" + hex(kKeptVariable.substr(kKeptVariable.find('=') + 1)) +
                       " advised=" + (advised ? "1" : "0") + " arguments " + hex(setting.string());
    for (const auto& argument : kProbeArguments) line += " " + hex(argument);
    return line;
}

bool heapsCanBeAdvised() {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
    return false;  // the sanitizer's allocator makes the heaps
#else
    std::ifstream in(kTransparentHugePageSetting);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parseTransparentHugePageMode(text) == TransparentHugePageMode::madvise;
#endif
}

// The program starts once more exactly where that gives its heaps huge pages, as the same program
// with the same arguments, and goes on with the environment it was first given.
TEST(HugePageHeapTests, theProgramStartsAgainOnceWhereThatGivesItsHeapsHugePages) {
    const quorin::xdg::TemporaryFolder folder("huge-page-heap");
    struct Case {
        const char* setting;
        std::optional<std::string> tunables;
        bool restarts;
    };
    const Case cases[] = {
        {"always [madvise] never\n", std::nullopt, true},
        {"always [madvise] never\n", "glibc.malloc.arena_max=3", true},
        {"always [madvise] never\n", "glibc.malloc.hugetlb=0", false},
        // The loader splits the text it was given in place; the program still reads all of it.
        {"always [madvise] never\n", "glibc.malloc.arena_max=3:glibc.malloc.hugetlb=0", false},
        {"[always] madvise never\n", std::nullopt, false},
        {"always madvise [never]\n", "glibc.malloc.arena_max=3", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " with " + c.tunables.value_or("(none)"));
        const auto setting = writeSetting(folder, "setting" + std::to_string(index++), c.setting);
        const auto run = runProbe(setting, c.tunables);
        ASSERT_TRUE(run.exitedCleanly);
        std::vector<std::string> starts = {"start tunables=" + hexOrNone(c.tunables)};
        if (c.restarts) {
            starts.push_back("start tunables=" + hex(quorin::allocator::tunablesWithHugePages(c.tunables.value_or(""))));
        }
        EXPECT_EQ(run.starts, starts);
        EXPECT_EQ(run.goesOn, goesOnLine(setting, true, c.tunables, c.restarts && heapsCanBeAdvised()));
    }
}

// Without a setting to read nothing is known of huge pages: the program goes on as it started.
TEST(HugePageHeapTests, anUnreadableSettingLeavesTheProgramAsItStarted) {
    const std::filesystem::path setting = "/nonexistent/transparent_hugepage/enabled";
    const auto run = runProbe(setting, std::nullopt);
    ASSERT_TRUE(run.exitedCleanly);
    EXPECT_EQ(run.starts, std::vector<std::string>{"start tunables=-"});
    EXPECT_EQ(run.goesOn, goesOnLine(setting, true, std::nullopt, false));
}

// A restart the system refuses (the tunables grow past what it accepts) is told, and the program
// goes on with the environment it was given.
TEST(HugePageHeapTests, aRefusedRestartIsToldAndTheEnvironmentPutBack) {
    const quorin::xdg::TemporaryFolder folder("huge-page-heap");
    const std::string prefix = std::string(quorin::allocator::kTunablesVariable) + "=";
    const std::string longest(kLongestEnvironmentString - prefix.size(), 'a');
    const auto setting = writeSetting(folder, "setting", "always [madvise] never\n");
    const auto run = runProbe(setting, longest);
    ASSERT_EQ(run.starts.size(), 1U) << "the probe itself did not start with tunables that long";
    EXPECT_TRUE(run.exitedCleanly);
    EXPECT_TRUE(run.goesOn == goesOnLine(setting, false, longest, false)) << run.goesOn.substr(0, 200);
}

}  // namespace
