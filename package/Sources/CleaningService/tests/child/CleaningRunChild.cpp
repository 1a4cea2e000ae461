// A clean or a put back of one clean ID over a results store file, run to its end unless it is
// killed. Its file system calls and store saves are numbered as steps; given a step number, it
// kills itself with SIGKILL at that step (a save's step comes before the save); given
// "<name>#<n>", at the n-th step of that name ("save#3", "renameat2#10"). After each saved
// item it writes the number of steps so far as a line to descriptor 3 (when the test opened one;
// standard output carries the log), so the test can measure a run and also stop it itself. A run
// that ends writes there, last, "trace" and the names of its steps, each after a space and followed
// by "!" when the call failed.
//
// Given a folder, the clean moves the copies into it, and every rename between two folders fails
// with EXDEV as between two file systems, so each move there and back is a copy ("-" for none: the
// Trash, or with "delete" permanent removal). Given "hardlinks", the clean replaces each copy with a
// hard link to its kept copy; given "emptyfolders", it removes the folders it leaves empty; given
// "run=<n>", it makes n moves to the Trash durable together instead of the usual number. "recover" does what a launch does after
// a crash: it reconciles the store a stopped clean or put back left marked, and nothing else.
//
//   cleaning_run_child clean|putback|recover <store file> <scan location> <xdg root> <clean ID> [<kill at step> [<folder>|- [<switches>]]]
//   cleaning_run_child serve
//
// Serving, it reads runs from standard input, each as those arguments one a line and an empty
// line, and forks a process for each: starting a sanitized program was most of a run's time, and
// the server makes nothing before it forks, so each run starts as a new program would. A run
// writes "pid <its process id>" first; once it is over the server writes "ended <exit status>" or
// "signal <number>". The server reaps a run only when the next one is asked for (or at the end of
// its input), so the test can kill the run by its id until it has read how it ended.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "CleaningService/tests/child/LineReading.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/BookmarkedURLAndData.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/xdg/Directories.h"

using namespace quorin;

namespace {

constexpr int kProgressDescriptor = 3;

int fail(const std::string& why) {
    std::fprintf(stderr, "cleaning_run_child: %s\n", why.c_str());
    return 2;
}

void writeProgress(const std::string& line) { (void)!::write(kProgressDescriptor, line.data(), line.size()); }

int runOnce(const std::vector<std::string>& arguments) {
    if (arguments.size() < 5 || arguments.size() > 8) {
        return fail("usage: clean|putback|recover <store> <location> <xdg root> <clean ID> [<kill at step> [<folder>|- [<switches>]]]");
    }
    const std::string& mode = arguments[0];
    const std::filesystem::path storePath = arguments[1], root = arguments[2];
    const std::int64_t cleanID = std::stoll(arguments[4]);
    const std::string killAt = arguments.size() >= 6 ? arguments[5] : std::string("0");
    const auto namedKill = killAt.find('#');
    const long killAtStep = namedKill == std::string::npos ? std::stol(killAt) : std::stol(killAt.substr(namedKill + 1));
    const std::optional<std::filesystem::path> folder =
        arguments.size() >= 7 && arguments[6] != "-" ? std::optional<std::filesystem::path>(arguments[6]) : std::nullopt;
    const std::string switches = arguments.size() == 8 ? arguments[7] : std::string();
    xdg::Directories::setCurrent(xdg::Directories::underRoot(arguments[3]));
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerCleaningServiceArchiveClasses();

    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    auto store = TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, storePath,
                                                                    TZPersistentStoreSpecification::defaultOptions());
    if (auto built = buildFileModelPersistentStore(*store); !built.ok()) return fail(describe(built.error()));

    // Bookmarked as a scan location is: the location a stopped run's mark keeps resolves as it.
    const auto bookmarked = bookmarkedURLAndData(FileUrl(root, true), true);
    if (!bookmarked || !bookmarked->data) return fail("cannot bookmark the scan location");
    const auto location = std::make_shared<const ScanLocation>(bookmarked->url, *bookmarked->data, root.native());
    const auto resolver = std::make_shared<const TZURLResolver>(FileUrl(root, true), FileUrl("/", true));
    const auto specification = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(coordinator);

    using fs::testing::FaultySystemCalls;
    const auto calls =
        std::make_shared<FaultySystemCalls>(killAtStep > 0 ? FaultySystemCalls::Fault::kill : FaultySystemCalls::Fault::none, killAtStep);
    if (namedKill != std::string::npos) calls->faultAtCallNamed(killAt.substr(0, namedKill), killAtStep);
    if (folder) calls->separateFolders();
    CleaningTaskOptions options;
    options.environment = [calls] {
        auto environment = FileActionEnvironment::live();
        environment.ops = fs::FileOps(calls);
        environment.trash = std::make_shared<fs::Trash>(xdg::Directories::current()->dataHome() / "Trash", fs::FileOps(calls));
        return environment;
    };
    if (const auto run = switches.find("run="); run != std::string::npos) options.itemsPerDurableRun = std::stoul(switches.substr(run + 4));
    options.save = [calls](objectstore::ManagedObjectContext& context) {
        calls->callerStep("save");
        auto saved = context.save();
        if (saved.ok()) writeProgress(std::to_string(calls->calls()) + "\n");
        return saved;
    };
    const auto ended = [&calls] {
        std::string trace = "trace";
        for (std::size_t index = 0; index < calls->trace().size(); ++index) {
            trace += " " + calls->trace()[index] + (calls->failures()[index] ? "!" : "");
        }
        writeProgress(trace + "\n");
        return 0;
    };
    CleaningService service(nullptr, nullptr, options);
    if (mode == "recover") {
        auto recovered = service.recoverInterruptedWork(storePath).wait();
        return recovered.ok() ? ended() : fail(describe(recovered.error()));
    }
    if (mode == "clean") {
        auto rules = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        const bool removes = switches.find("delete") != std::string::npos;
        rules->setCleaningOption(folder    ? FileCleaningOptionBox::moveToFolderBox(
                                                 *TZBookmarkedURLTransformer::bookmarkedURLForURL(FileUrl(*folder, true)))
                                 : removes ? FileCleaningOptionBox::removePermanentlyBox()
                                           : FileCleaningOptionBox::moveToTrashBox());
        rules->setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(switches.find("hardlinks") != std::string::npos);
        rules->setRemoveEmptyDirectories(switches.find("emptyfolders") != std::string::npos);
        auto result = service.perform(CleaningRequest{specification, {location}, rules, cleanID, ExtendedAutoselectionRules::make(), resolver})
                          ->resultContainer()
                          .completion()
                          .wait();
        return result.ok() ? ended() : fail(describe(result.error()));
    }
    if (mode != "putback") return fail("unknown mode " + mode);
    // The copies of the clean that are recorded as removed.
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    ResultsStoreContext(*context).setScanLocations({location});
    std::vector<objectstore::ObjectID> ids;
    auto duplicates = context->fetch<QNDuplicate>({});
    if (!duplicates.ok()) return fail(describe(duplicates.error()));
    for (const auto& duplicate : *duplicates) {
        if (duplicate->cleanID() == cleanID && isCleaned(*duplicate)) ids.push_back(duplicate->objectID());
    }
    auto result = service.perform(RevertingRequest{specification, {location}, ids, ExtendedAutoselectionRules::make(), resolver})
                      ->resultContainer()
                      .completion()
                      .wait();
    return result.ok() ? ended() : fail(describe(result.error()));
}

bool hasOneThread() {
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)) == 1;
}

int serveRuns() {
    pid_t unreaped = 0;
    const auto reap = [&unreaped] {
        if (unreaped > 0) ::waitpid(unreaped, nullptr, 0);
        unreaped = 0;
    };
    std::vector<std::string> arguments;
    for (std::string line; cleaningchild::readLineFrom(STDIN_FILENO, line);) {
        if (!line.empty()) {
            arguments.push_back(line);
            continue;
        }
        reap();
        // Only the forking thread lives on in the run.
        if (!hasOneThread()) return fail("the server has started a thread, so it cannot fork its runs");
        std::fflush(nullptr);
        const pid_t run = ::fork();
        if (run < 0) return fail("cannot fork a run");
        if (run == 0) {
            writeProgress("pid " + std::to_string(::getpid()) + "\n");
            std::exit(runOnce(arguments));
        }
        unreaped = run;
        arguments.clear();
        siginfo_t end{};
        if (::waitid(P_PID, static_cast<id_t>(run), &end, WEXITED | WNOWAIT) != 0) return fail("cannot wait for a run");
        writeProgress(end.si_code == CLD_EXITED ? "ended " + std::to_string(end.si_status) + "\n"
                                                : "signal " + std::to_string(end.si_status) + "\n");
    }
    reap();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "serve") return serveRuns();
    return runOnce(std::vector<std::string>(argv + 1, argv + argc));
}
