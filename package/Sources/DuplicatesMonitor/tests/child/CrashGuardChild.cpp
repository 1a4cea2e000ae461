// A launch for the crash guard's durability tests, each a program of its own: a forked child of the
// test would inherit the test's locks as its threads held them at the fork and could wait on one
// for ever.
//   crash_guard_child abort|kill|orderly <guard folder>
// A regular launch, then monitor work that the program dies inside (abort, kill), or that still
// runs when the program quits in order (orderly: it prints the count seen during the work).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"

int main(int argc, char** argv) {
    using namespace quorin;
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_guard_child abort|kill|orderly <guard folder>\n");
        return 2;
    }
    const std::string mode = argv[1];
    Logger logger(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [](std::string_view) {}});
    ApplicationTermination termination;
    QNDuplicatesMonitorCrashHandler::Options options;
    options.guardFolder = std::filesystem::path(argv[2]);
    options.logger = &logger;
    options.termination = &termination;
    QNDuplicatesMonitorCrashHandler handler(options);
    handler.handleRegularLaunch();
    if (mode == "abort") handler.performOngoingOperation([] { std::abort(); });
    if (mode == "kill") handler.performOngoingOperation([] { ::raise(SIGKILL); });
    if (mode != "orderly") return 3;
    // Never ended: the process quits while it runs (held from a static, so no leak is reported).
    static auto* running = new DuplicatesMonitorCrashHandler::OngoingOperation(handler);
    std::printf("%lld %s\n", static_cast<long long>(handler.ongoingDMOperationsCount()), running->isCounted() ? "counted" : "not counted");
    std::fflush(stdout);
    termination.post();
    return 0;
}
