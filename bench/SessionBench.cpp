// quorin-session-bench: one detection session driven without a window, a step per run, each run
// restoring the session from its state folder. A tool for checking that a stopped step loses
// nothing (bench/session_kill_check.py) and for timing the steps, not a product feature.
//
//   quorin-session-bench --state DIR scan [--min-size BYTES] FOLDER...
//   quorin-session-bench --state DIR clean --option trash|delete|hardlink|folder:PATH
//   quorin-session-bench --state DIR putback
//   quorin-session-bench --state DIR status
//
// scan:    a fresh session over the folders with the default scan rules, their size threshold
//          replaced by --min-size when given; the scan's automatic selection is what a clean removes.
// clean:   removes the selected copies: to the Trash of their volume, permanently, to the Trash
//          with a hard link to the kept copy in their place, or into the folder PATH.
// putback: puts back every removed copy that can be put back.
// status:  the session's groups as JSON on standard output: each copy's path, selection, state
//          ("untouched", "cleaned", "failed" or "undecodable"), error and recorded actions. Paths
//          are written losslessly: names that are not UTF-8 as the scan export writes them.
//
// Each run first does what a launch does: it reconciles the store a stopped clean or put back left
// marked, whether or not the session was saved for this launch; each run then opens the session
// its state file holds, saved for the next launch or not. A clean or a put back writes the state
// as not to be restored while it runs, as a window that is not quit leaves it.
//
// $QUORIN_SESSION_BENCH_KILL_AT=N kills the run with SIGKILL at its N-th call that changes a file;
// every run writes how many it made ("file changes: M") to standard error.
//
// The Trash is the freedesktop Trash of the files' volume, the home trash below $XDG_DATA_HOME
// (or $HOME/.local/share) when it lies there; logs and settings go to the usual XDG folders.
// Standard error: what the step did, its wall time and the process's peak resident size.
// Exit status: 0 when the step did all it was asked, 1 when it failed or some copies failed,
// 2 for bad arguments.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/SizeThresholdOption.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "ScanningService/Sources/Export/ExportPathText.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "SpecificTools/Sources/Globals.h"
#include "Tools/Sources/Value.h"
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fs/Trash.h"
#include "platform/xdg/Directories.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStateFile.h"
#include "support/BenchServicesLocator.h"
#include "support/KillingSystemCalls.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kUsage =
    "usage: quorin-session-bench --state DIR scan [--min-size BYTES] FOLDER...\n"
    "       quorin-session-bench --state DIR clean --option trash|delete|hardlink|folder:PATH\n"
    "       quorin-session-bench --state DIR putback\n"
    "       quorin-session-bench --state DIR status\n";
// A step waits for its task as long as the task takes.
constexpr std::chrono::milliseconds kNoTimeout = std::chrono::hours(24 * 365);

enum class Command { scan, clean, putBack, status };

struct Arguments {
    Command command = Command::status;
    fs::path stateFolder;
    std::vector<fs::path> folders;                  // scan
    std::optional<std::int64_t> minSize;            // scan; none: the rules' own threshold
    std::shared_ptr<CleaningRules> cleaningRules;  // clean
};

struct UsageError {
    std::string message;
};

std::optional<Command> commandNamed(std::string_view name) {
    if (name == "scan") return Command::scan;
    if (name == "clean") return Command::clean;
    if (name == "putback") return Command::putBack;
    if (name == "status") return Command::status;
    return std::nullopt;
}

// Rules with the named removal option; none for a name that is no option.
std::shared_ptr<CleaningRules> cleaningRulesFor(std::string_view option) {
    auto rules = CleaningRules::make();
    constexpr std::string_view kFolderPrefix = "folder:";
    if (option == "trash") {
        rules->setCleaningOption(FileCleaningOptionBox::moveToTrashBox());
    } else if (option == "delete") {
        rules->setCleaningOption(FileCleaningOptionBox::removePermanentlyBox());
    } else if (option == "hardlink") {
        rules->setCleaningOption(FileCleaningOptionBox::moveToTrashBox());
        rules->setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(true);
    } else if (option.starts_with(kFolderPrefix) && option.size() > kFolderPrefix.size()) {
        std::error_code error;
        const auto folder = fs::absolute(fs::path(std::string(option.substr(kFolderPrefix.size()))), error).lexically_normal();
        if (error || !fs::is_directory(folder, error)) return nullptr;
        // The user picked the folder: access to it is granted, as a bookmark would grant it.
        const FileUrl url(folder, true);
        url.setSecureAccessURL(url);
        rules->setCleaningOption(FileCleaningOptionBox::moveToFolderBox(url));
    } else {
        return nullptr;
    }
    return rules;
}

std::optional<std::int64_t> byteCount(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::variant<Arguments, UsageError> parseArguments(int argc, char** argv) {
    Arguments arguments;
    std::optional<Command> command;
    std::optional<std::string> option;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (argument == "--state") {
            const auto text = value();
            if (!text) return UsageError{"--state needs a folder"};
            arguments.stateFolder = std::string(*text);
        } else if (argument == "--min-size") {
            const auto text = value();
            arguments.minSize = text ? byteCount(*text) : std::nullopt;
            if (!arguments.minSize) return UsageError{"--min-size needs a byte count"};
        } else if (argument == "--option") {
            const auto text = value();
            if (!text) return UsageError{"--option needs a removal option"};
            option = std::string(*text);
        } else if (!argument.empty() && argument[0] == '-') {
            return UsageError{"unknown option " + std::string(argument)};
        } else if (!command) {
            command = commandNamed(argument);
            if (!command) return UsageError{"unknown command " + std::string(argument)};
        } else if (*command == Command::scan) {
            arguments.folders.emplace_back(std::string(argument));
        } else {
            return UsageError{"unexpected argument " + std::string(argument)};
        }
    }
    if (!command) return UsageError{"no command"};
    arguments.command = *command;
    if (arguments.stateFolder.empty()) return UsageError{"--state DIR is required"};
    if (arguments.command == Command::scan && arguments.folders.empty()) return UsageError{"no folder to scan"};
    if ((arguments.command == Command::clean) != option.has_value()) {
        return UsageError{arguments.command == Command::clean ? "clean needs --option" : "--option belongs to clean"};
    }
    if (arguments.minSize && arguments.command != Command::scan) return UsageError{"--min-size belongs to scan"};
    if (option) {
        arguments.cleaningRules = cleaningRulesFor(*option);
        if (!arguments.cleaningRules) return UsageError{"--option: not a removal option or no such folder: " + *option};
    }
    return arguments;
}

// The state folder made when missing; the scanned folders absolute and existing.
std::optional<UsageError> checkPlaces(Arguments& arguments) {
    std::error_code error;
    fs::create_directories(arguments.stateFolder, error);
    if (error || !fs::is_directory(arguments.stateFolder, error)) return UsageError{arguments.stateFolder.native() + ": not a folder"};
    for (auto& folder : arguments.folders) {
        if (!fs::is_directory(folder, error)) return UsageError{folder.native() + ": no such folder"};
        folder = fs::absolute(folder, error).lexically_normal();
        if (folder.native().size() > 1 && folder.native().back() == '/') folder = folder.parent_path();
    }
    return std::nullopt;
}

// The file calls of every clean and put back of the run, numbered (support/KillingSystemCalls.h).
std::shared_ptr<bench::KillingSystemCalls> fileCalls() {
    static const auto calls = [] {
        const char* killAt = std::getenv("QUORIN_SESSION_BENCH_KILL_AT");
        return std::make_shared<bench::KillingSystemCalls>(killAt ? std::atol(killAt) : 0);
    }();
    return calls;
}

DuplicatesDetectionSpecPtr sessionSpec(const Arguments& arguments) {
    auto scanRules = ExtendedScanRules::buildStorageOfDefaultValues();
    if (arguments.minSize) scanRules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(*arguments.minSize));
    auto preferences = std::make_shared<const Preferences>(
        TZURLResolver::shared(), std::move(scanRules), ExtendedAutoselectionRules::buildStorageOfDefaultValues(),
        arguments.cleaningRules ? arguments.cleaningRules : CleaningRules::make());
    CleaningTaskOptions options;
    options.environment = [] {
        auto environment = FileActionEnvironment::live();
        environment.ops = quorin::fs::FileOps(fileCalls());
        environment.trash = std::make_shared<quorin::fs::Trash>(xdg::Directories::current()->dataHome() / "Trash", quorin::fs::FileOps(fileCalls()));
        return environment;
    };
    return std::make_shared<const DuplicatesDetectionSpec>(
        arguments.stateFolder, std::make_shared<ScanningService>(nullptr), std::make_shared<CleaningService>(nullptr, nullptr, options), nullptr,
        nullptr, nullptr, std::make_shared<bench::BenchServicesLocator>(std::move(preferences)), std::nullopt);
}

template <typename T>
Result<T> awaitOnMainLoop(const dispatch::Future<T>& future) {
    // The loop looks at its condition only when something is posted to it: a future completed on a
    // worker posts nothing of its own.
    future.onComplete(dispatch::mainExecutor(), [](const Result<T>&) {});
    dispatch::MainLoop::shared().runUntil([&] { return future.isCompleted(); }, kNoTimeout);
    dispatch::MainLoop::shared().runUntilIdle();
    return *future.result();
}

void awaitOnMainLoop(const std::function<bool()>& done) {
    dispatch::MainLoop::shared().runUntil(done, kNoTimeout);
    dispatch::MainLoop::shared().runUntilIdle();
}

// A step's outcome: its failure, if any.
using StepOutcome = std::optional<std::string>;

StepOutcome failure(const std::string& what, const Error& error) { return what + ": " + describe(error); }

using Session = DuplicatesDetectionSession::SessionPtr;

// What a launch does first: the store a stopped clean or put back left marked is reconciled.
Result<void> recoverInterruptedWork(const DuplicatesDetectionSpecPtr& spec) {
    return awaitOnMainLoop(spec->cleaningService()->recoverInterruptedWork(spec->urlOfStateDB()));
}

// The session of the state file, whether it was saved for the next launch or not.
Result<Session> restoredSession(const DuplicatesDetectionSpecPtr& spec) {
    auto file = DuplicatesDetectionSessionStateFile::read(spec->urlOfStateFile());
    if (!file.ok()) return file.error();
    auto restored = awaitOnMainLoop(DuplicatesDetectionSession::makeSession(file->state(), file->presentersState(), spec));
    if (restored.ok() && !(*restored)->results()) {
        return Error("quorin-session-bench", 1, "the session holds no results of a finished scan");
    }
    return restored;
}

// Every copy of the session's results, group by group.
template <typename Visit>
Result<void> forEachCopy(DuplicatesDetectionSession& session, Visit visit) {
    auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
    if (!groups.ok()) return groups.error();
    for (const auto& group : *groups) visit(*group);
    return {};
}

std::string pathText(const std::optional<FileUrl>& url) { return exportPathText(url ? url->path().native() : std::string()); }

StepOutcome scan(const Arguments& arguments, const DuplicatesDetectionSpecPtr& spec) {
    auto made = awaitOnMainLoop(DuplicatesDetectionSession::makeFreshSession(spec));
    if (!made.ok()) return failure("cannot make a session", made.error());
    auto session = *made;
    std::vector<ScanLocationInput> inputs;
    for (const auto& folder : arguments.folders) inputs.push_back(ScanLocationInput{FileUrl(folder, true), {}, std::nullopt, std::nullopt});
    session->addScanLocations(inputs);
    if (session->scanLocations().size() != arguments.folders.size()) return std::string("a folder cannot be used as a scan location");
    if (auto started = session->startDetection(); !started.ok()) return failure("the scan did not start", started.error());
    const auto completion = session->duplicatesDetection()->promise();
    awaitOnMainLoop([&] { return !session->duplicatesDetection(); });
    if (const auto& outcome = *completion.result(); !outcome.ok()) return failure("the scan failed", outcome.error());
    if (!session->results()) return std::string("the scan ended without results");
    session->storeState(true);
    std::size_t groups = 0;
    std::size_t copies = 0;
    std::size_t selected = 0;
    auto counted = forEachCopy(*session, [&](QNEquivalence& group) {
        ++groups;
        for (const auto& duplicate : group.duplicates()) {
            ++copies;
            if (duplicate->selected()) ++selected;
        }
    });
    if (!counted.ok()) return failure("cannot read the results", counted.error());
    std::fprintf(stderr, "quorin-session-bench: scan: %zu groups, %zu copies, %zu selected\n", groups, copies, selected);
    return std::nullopt;
}

StepOutcome clean(const DuplicatesDetectionSpecPtr& spec) {
    auto restored = restoredSession(spec);
    if (!restored.ok()) return failure("cannot restore the session", restored.error());
    auto session = *restored;
    session->storeState(false);
    if (auto started = session->startCleaning(); !started.ok()) return failure("the clean did not start", started.error());
    const auto completion = session->duplicatesCleaner()->resultPromise();
    awaitOnMainLoop([&] { return !session->duplicatesCleaner(); });
    session->storeState(true);
    const auto& outcome = *completion.result();
    if (!outcome.ok()) return failure("the clean failed", outcome.error());
    const auto& statistics = outcome->statistics;
    const auto failed = statistics.numberOfFailedDuplicates + statistics.numberOfFailedSimilars;
    std::fprintf(stderr, "quorin-session-bench: clean: %lld removed, %lld failed\n",
                 static_cast<long long>(statistics.numberOfSucceededDuplicates + statistics.numberOfSucceededSimilars),
                 static_cast<long long>(failed));
    if (failed > 0) return std::to_string(failed) + " copies could not be removed (see status)";
    return std::nullopt;
}

StepOutcome putBack(const DuplicatesDetectionSpecPtr& spec) {
    auto restored = restoredSession(spec);
    if (!restored.ok()) return failure("cannot restore the session", restored.error());
    auto session = *restored;
    DuplicatesDetectionSession::Duplicates removed;
    auto collected = forEachCopy(*session, [&](QNEquivalence& group) {
        for (const auto& duplicate : group.duplicates()) {
            if (canPutBack(*duplicate)) removed.push_back(duplicate);
        }
    });
    if (!collected.ok()) return failure("cannot read the results", collected.error());
    session->storeState(false);
    auto outcome = awaitOnMainLoop(session->putBackDuplicates(removed));
    session->storeState(true);
    if (!outcome.ok()) return failure("the put back failed", outcome.error());
    std::fprintf(stderr, "quorin-session-bench: putback: %zu put back, %zu failed\n", outcome->revertedDuplicateIDs.size(),
                 outcome->failedDuplicateIDs.size());
    if (!outcome->failedDuplicateIDs.empty()) return std::to_string(outcome->failedDuplicateIDs.size()) + " copies could not be put back";
    return std::nullopt;
}

Value copyStatus(QNDuplicate& duplicate) {
    auto copy = Value::object();
    auto node = duplicate.node();
    copy.set("path", pathText(node ? node->url() : std::nullopt));
    copy.set("selected", duplicate.selected());
    const char* state = "untouched";
    if (hasUndecodableCleaningNote(duplicate)) {
        state = "undecodable";
    } else if (isCleaned(duplicate)) {
        state = "cleaned";
    } else if (didTryToClean(duplicate)) {
        state = "failed";
    }
    copy.set("state", state);
    if (auto error = cleaningError(duplicate)) copy.set("error", describe(*error));
    if (auto error = revertingError(duplicate)) copy.set("revertingError", describe(*error));
    const auto note = cleaningNote(duplicate);
    const CleaningActions* actions = nullptr;
    if (const auto* succeeded = dynamic_cast<const CleaningSucceededNote*>(note.get())) actions = &succeeded->actions();
    if (const auto* failed = dynamic_cast<const CleaningFailedNote*>(note.get())) actions = &failed->actionsInEffect();
    if (actions) {
        auto list = Value::array();
        for (const auto& action : *actions) {
            auto record = Value::object();
            record.set("kind", action->archiveClassName());
            if (auto destination = action->currentDuplicateURL()) record.set("destination", pathText(destination));
            list.append(std::move(record));
        }
        copy.set("actions", std::move(list));
    }
    return copy;
}

StepOutcome status(const DuplicatesDetectionSpecPtr& spec, std::FILE* report) {
    auto restored = restoredSession(spec);
    if (!restored.ok()) return failure("cannot restore the session", restored.error());
    auto session = *restored;
    auto locations = Value::array();
    for (const auto& location : session->state()->scanLocationObjects()) locations.append(pathText(location->url()));
    auto groups = Value::array();
    auto listed = forEachCopy(*session, [&](QNEquivalence& group) {
        auto copies = Value::array();
        for (const auto& duplicate : group.duplicates()) copies.append(copyStatus(*duplicate));
        auto entry = Value::object();
        entry.set("copies", std::move(copies));
        groups.append(std::move(entry));
    });
    if (!listed.ok()) return failure("cannot read the results", listed.error());
    auto output = Value::object();
    output.set("locations", std::move(locations));
    output.set("groups", std::move(groups));
    const auto text = output.dump(1) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), report) != text.size() || std::fflush(report) != 0) return std::string("cannot write the status");
    return std::nullopt;
}

// A stream on the process's standard output as it was at the start; standard output itself then
// goes to standard error.
std::FILE* reportStream() {
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return nullptr;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(saved);
        return nullptr;
    }
    return ::fdopen(saved, "w");
}

const char* commandName(Command command) {
    switch (command) {
        case Command::scan: return "scan";
        case Command::clean: return "clean";
        case Command::putBack: return "putback";
        case Command::status: return "status";
    }
    return "?";
}

void registerSessionBenchClasses() {
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerResultsStoreNodeCoder();
    registerCleaningServiceArchiveClasses();
    registerDuplicatesDetectionWorkflowArchiveClasses();
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parseArguments(argc, argv);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "quorin-session-bench: %s\n%s", error->message.c_str(), kUsage);
        return kExitUsage;
    }
    auto& arguments = std::get<Arguments>(parsed);
    if (auto error = checkPlaces(arguments)) {
        std::fprintf(stderr, "quorin-session-bench: %s\n", error->message.c_str());
        return kExitUsage;
    }
    for (const auto& refused : allocator::adoptAllocatorPolicy(argv)) {
        std::fprintf(stderr, "quorin-session-bench: %s\n", describe(refused).c_str());
    }
    // Standard output carries the report alone: what the program's log prints there goes to
    // standard error with the bench's own messages.
    std::FILE* report = reportStream();
    if (!report) {
        std::fprintf(stderr, "quorin-session-bench: cannot set standard output aside: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    registerSessionBenchClasses();
    const auto start = Clock::now();
    const auto spec = sessionSpec(arguments);
    StepOutcome outcome;
    if (auto recovered = recoverInterruptedWork(spec); !recovered.ok()) {
        outcome = failure("cannot reconcile the store after a stopped run", recovered.error());
    }
    if (!outcome) {
        switch (arguments.command) {
            case Command::scan: outcome = scan(arguments, spec); break;
            case Command::clean: outcome = clean(spec); break;
            case Command::putBack: outcome = putBack(spec); break;
            case Command::status: outcome = status(spec, report); break;
        }
    }
    std::fprintf(stderr, "quorin-session-bench: file changes: %ld\n", fileCalls()->changes());
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "quorin-session-bench: %s: %.2f s, peak RSS %.1f MiB\n", commandName(arguments.command),
                 std::chrono::duration<double>(Clock::now() - start).count(), static_cast<double>(usage.ru_maxrss) / 1024.0);
    if (outcome) std::fprintf(stderr, "quorin-session-bench: %s: %s\n", commandName(arguments.command), outcome->c_str());
    std::fflush(report);
    std::fflush(stdout);
    std::fflush(stderr);
    // Tearing the session and its stores down would only delay the exit: everything is saved.
    std::_Exit(outcome ? kExitFailure : 0);
}
