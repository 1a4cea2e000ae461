#include "platform/allocator/HugePageHeap.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/allocator/HugePageTunables.h"

namespace quorin::allocator {

namespace {

TransparentHugePageMode modeOf(const std::filesystem::path& setting) {
    std::ifstream in(setting);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parseTransparentHugePageMode(text);
}

// An empty value and none mean the same to the loader: both come back as none.
void putBackTunables(const std::string& tunables) {
    if (tunables.empty()) {
        ::unsetenv(kTunablesVariable);
    } else {
        ::setenv(kTunablesVariable, tunables.c_str(), 1);
    }
    ::unsetenv(kRestartMark);
}

}  // namespace

// Nearly every first write to fresh heap faulted in one 4 KiB page: opening a results store of
// 100,000 copies in 40,000 groups took 381,000 minor faults and 6.6 s, 4.6 s with huge pages (24,000
// faults; user CPU 14.9 to 7.2 s, 2 cores shared with other work); writing 200,000 copies 17.6 to
// 12.2 s, fetching them back 4.7 to 2.2 s. Peak resident memory grew by less than 1% there, by about
// 25 MiB (7%) scanning 100,000 files. The restart costs one more start of the executable before main
// (loading its libraries): about 0.1-0.2 s on a busy machine.
Result<void> restartWithHugePageHeap(char* const argv[], const std::filesystem::path& modeSetting) {
    if (const char* before = std::getenv(kRestartMark)) {
        putBackTunables(before);
        return {};
    }
    StartFacts facts;
    facts.mode = modeOf(modeSetting);
    if (const char* tunables = std::getenv(kTunablesVariable)) facts.tunables = tunables;
    facts.secureExecution = ::getauxval(AT_SECURE) != 0;
    if (!restartBringsHugePages(facts)) return {};

    const std::string before = facts.tunables.value_or("");
    ::setenv(kRestartMark, before.c_str(), 1);
    ::setenv(kTunablesVariable, tunablesWithHugePages(before).c_str(), 1);
    ::execv("/proc/self/exe", argv);
    const int failure = errno;
    putBackTunables(before);
    return posixError(failure, "starting again with huge-page heaps");
}

}  // namespace quorin::allocator
