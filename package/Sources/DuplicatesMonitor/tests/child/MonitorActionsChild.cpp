// A launch for the monitor's actions on a real Trash: a tmpfs in a mount namespace of its own, the
// home Trash on it, a monitor store whose findings are files on it. It reports "key=value" lines.
//   monitor_actions_child trash|changed|released <folder>
// trash:    a finding moved to the Trash, put back, moved again.
// changed:  a finding whose file changed after it was stored is asked to move.
// released: the store is let go while its clean runs.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "DuplicatesMonitor/tests/MonitorCandidateTestSupport.h"
#include "platform/fs/tests/ReportingChild.h"
#include "platform/xdg/Directories.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// A file that cannot be opened reads as an empty string, so a missing info file gives "none" in
// pathLine and a missing finding fails its comparison with the content, both without an exception.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Setup {
    std::filesystem::path files;
    ScanLocationPtr location;
    DuplicatesMonitorStateStorage::Pointer storage;
    std::filesystem::path infoFolder;
};

// Starts an operation and runs the main loop until its completion has filled `answer`, or 30
// seconds have passed. An empty optional means no answer came, which differs from an answer that
// holds an error.
template <typename T>
std::optional<Result<T>> waitOnMain(const std::function<void(std::function<void(Result<T>)>)>& start) {
    std::optional<Result<T>> answer;
    start([&](Result<T> result) { answer = std::move(result); });
    dispatch::MainLoop::shared().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(30));
    return answer;
}

// The line of the info file that names where the file was.
std::string pathLine(const std::string& info) {
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        // A search backwards from position 0 can match only at the start of the line, so "Path="
        // further along is not taken.
        if (line.rfind("Path=", 0) == 0) return line;
    }
    return "none";
}

// The main thread's work run while waiting for what other threads do, which sends it none.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The steady clock keeps the timeout right when the system time is set while waiting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        dispatch::MainLoop::shared().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Three outcomes stay apart in the report: "none" for no answer in time, "ok", and "domain:code"
// for an error.
std::string outcomeText(const std::optional<Result<RecentDuplicatePtr>>& answer) {
    if (!answer) return "none";
    if (answer->ok()) return "ok";
    return answer->error().domain() + ":" + std::to_string(answer->error().code());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: monitor_actions_child trash|changed|released <folder>\n";
        return 2;
    }
    const std::string scenario = argv[1];
    const std::filesystem::path volume = std::filesystem::path(argv[2]) / "volume";
    // An empty text means the mount succeeded. It has to come before the folders below are made,
    // since a mount hides what already lies under its path. A failure still exits with 0, so the
    // reader of the output has to look for the "setup" line.
    if (auto failure = fs::testing::isolatedTmpfs(volume, "size=8m"); !failure.empty()) {
        std::cout << "setup=" << failure << std::endl;
        return 0;
    }
    // Set before dataHome() is asked, so that the Trash lies on the volume and not in the home of
    // whoever runs the program.
    xdg::Directories::setCurrent(xdg::Directories::underRoot(volume / "xdg"));
    const auto trash = xdg::Directories::current()->dataHome() / "Trash";
    std::filesystem::create_directories(trash);
    Setup setup;
    setup.files = volume / "files" / "watched";
    std::filesystem::create_directories(setup.files);
    // Both files get the same 3000 bytes, which the scenarios later compare against to see whether
    // a file survived unchanged.
    const std::string content(3000, 'm');
    for (const char* name : {"a", "b"}) std::ofstream(setup.files / name, std::ios::binary) << content;
    setup.location = ScanLocation::make(FileUrl(setup.files, true), setup.files.string());
    auto handler = std::make_shared<CountingCrashHandler>();
    auto opened = DuplicatesMonitorStateStorage::create(volume / "monitor.db", true, handler,
                                                        std::make_shared<FallbackCleaningPolicyHolder>([] { return false; }))
                      .waitFor(std::chrono::seconds(30));
    if (!opened) {
        std::cout << "setup=store: " << describe(opened.error()) << std::endl;
        return 0;
    }
    auto storage = std::move(*opened);
    // The result lives until the end of main, so it is overwritten to hold no share of the
    // storage. The released scenario needs `storage` to be the only owner in this function.
    opened = Error("child", 0, "taken");
    storage->perform(Execution::sync, [&] { storage->addMonitoredLocations({setup.location}, false); });
    auto pair = std::make_shared<TestCandidate>(
        std::vector<QNBaseNodePtr>{walkedNode(setup.location, "a", "m"), walkedNode(setup.location, "b", "m")});
    {
        // The wait blocks the main thread without running its loop, so the callback has to arrive
        // on another thread or before saveCandidates returns.
        std::promise<void> saved;
        storage->saveCandidates({pair}, true, [&] { saved.set_value(); });
        saved.get_future().wait();
    }
    // The copy named "b" is the one acted on, and "a" is the one that has to stay.
    RecentDuplicatePtr finding;
    for (const auto& value : storage->recentDuplicatesInfo()->latest()) {
        if (value->name() == "b") finding = value;
    }
    if (!finding) {
        std::cout << "setup=no finding" << std::endl;
        return 0;
    }
    const auto b = setup.files / "b";
    // The Trash starts empty, so no name can clash and the info file's name follows directly from
    // "b".
    const auto info = trash / "info" / "b.trashinfo";
    // The map is read inside a synchronous perform, like the other direct uses of the storage's
    // state here. at() throws if the path of "b" has no entry.
    auto cleanIDOfB = [&] {
        std::int64_t id = 0;
        storage->perform(Execution::sync, [&] { id = storage->duplicatesByPath().at(b.string())->cleanID(); });
        return id;
    };
    // The scenario's lines are collected and printed only after the storage is closed, so a child
    // that dies midway leaves no partial report.
    std::ostringstream out;
    using Answer = Result<RecentDuplicatePtr>;
    if (scenario == "trash") {
        auto cleaned = waitOnMain<RecentDuplicatePtr>([&](auto completion) { storage->clean(*finding, completion); });
        out << "clean=" << outcomeText(cleaned) << "\n";
        // Both tests come before the double dereference: the first star opens the optional, the
        // second the result. Flags print as 1 or 0.
        out << "cleanedValue=" << (cleaned && cleaned->ok() && (**cleaned)->isCleaned()) << "\n";
        out << "bGone=" << !std::filesystem::exists(b) << "\n";
        out << "aStays=" << (readAll(setup.files / "a") == content) << "\n";
        out << "info=" << pathLine(readAll(info)) << "\n";
        out << "trashed=" << std::distance(std::filesystem::directory_iterator(trash / "files"), {}) << "\n";
        out << "activeAfterClean=" << storage->recentDuplicatesInfo()->totalCount() << "\n";
        // Read before the put back, so that the ID of the first clean can be compared with that of
        // the second.
        const auto firstID = cleanIDOfB();
        auto back = waitOnMain<RecentDuplicatePtr>([&](auto completion) { storage->putBack(*finding, completion); });
        out << "putBack=" << outcomeText(back) << "\n";
        out << "sameBytes=" << (readAll(b) == content) << "\n";
        out << "infoLeft=" << std::filesystem::exists(info) << "\n";
        // The value found before the first clean is passed again, not a newly read one.
        auto again = waitOnMain<RecentDuplicatePtr>([&](auto completion) { storage->clean(*finding, completion); });
        out << "cleanAgain=" << outcomeText(again) << "\n";
        const auto secondID = cleanIDOfB();
        out << "freshCleanID=" << (firstID != 0 && secondID != 0 && firstID != secondID) << "\n";
    } else if (scenario == "changed") {
        std::string rewritten = content;
        // The size stays 3000, so size alone cannot reveal the change. The pause before the write
        // lets the modification time move on even where the file system's timestamps are coarse.
        rewritten[0] = 'x';
        ::usleep(20'000);
        std::ofstream(b, std::ios::binary | std::ios::trunc) << rewritten;
        auto cleaned = waitOnMain<RecentDuplicatePtr>([&](auto completion) { storage->clean(*finding, completion); });
        out << "clean=" << outcomeText(cleaned) << "\n";
        out << "untouched=" << (readAll(b) == rewritten) << "\n";
        // Iterating a missing folder would throw, and the folder need not exist when nothing was
        // moved, so that case counts as 0.
        out << "trashed=" << (std::filesystem::exists(trash / "files") ? std::distance(std::filesystem::directory_iterator(trash / "files"), {}) : 0)
            << "\n";
    } else if (scenario == "released") {
        // The gate holds up the storage's asynchronous work, so that the clean is requested and
        // this function's share dropped before that work can go on.
        std::promise<void> gate;
        auto gated = gate.get_future().share();
        storage->perform(Execution::async, [gated] { gated.wait(); });
        bool answered = false;
        storage->clean(*finding, [&](Answer) { answered = true; });
        // Taken before the reset, as the only way left to observe the storage. It expires once
        // every other owner has let go as well.
        std::weak_ptr<DuplicatesMonitorStateStorage> weak = storage;
        storage.reset();
        gate.set_value();
        const bool released = pollUntil([&] { return weak.expired(); }, std::chrono::seconds(30));
        // The clean may have started before the storage went, or been dropped with its service.
        pollUntil([&] { return std::filesystem::exists(info); }, std::chrono::seconds(3));
        // Time for an answer that must not come.
        pollUntil([] { return false; }, std::chrono::milliseconds(300));
        out << "released=" << released << "\n";
        out << "answered=" << answered << "\n";
        // Exactly one of the two may exist: the file in place, or its info in the Trash. Both or
        // neither prints 0.
        out << "onePlace=" << (std::filesystem::exists(b) != std::filesystem::exists(info)) << "\n";
    }
    // Null after the released scenario, which has already given the storage up.
    if (storage) storage->close();
    std::cout << out.str() << std::flush;
    return 0;
}
