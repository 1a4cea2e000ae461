// quorin-scan-bench: one scan of the given folders through the scanning service, written as the
// equivalences export with the scan's automatic selection as "autoselect". A tool for comparing
// the scan with other duplicate finders (bench/scan-vs-peers.sh), not a product feature.
//
//   quorin-scan-bench [--min-size BYTES|auto] [--exact-only] [--memory] --json OUT.json FOLDER...
//
// The scan uses the default scan rules except the size threshold: 0 (every file takes part) unless
// --min-size gives a byte count or "auto" (the rules' automatic threshold). --exact-only leaves
// only exact matching of file contents: no folders, applications, media libraries, similar images
// or audio. --memory adds a line on standard error where each phase starts, where the scan ends and
// after the export, telling the heap in use beside the resident memory (bench/support/ProcessMemory.h):
// the peak at the scan's end is the scan's own, the export's records come after it. A last line
// tells the highest heap in use and resident memory of the run and the phase each was seen in
// (bench/support/MemoryPeaks.h, sampled every 100 ms). The shared services write their logs and
// settings below a private temporary folder.
//
// A location that could not be walked is named on standard error; when none could be, the scan fails.
// Exit status: 0 after writing the export, 1 when the scan or the writing failed, 2 for bad
// arguments, a folder that does not exist or an output that is neither a regular file nor a new
// name (checked before the scan). Standard output carries the scan's "[scan]" timing
// lines; standard error a line per phase and a summary.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "ScanningService/Sources/Export/DetectionResultExport.h"
#include "ScanningService/Sources/Results/ConcurrentChunks.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/allocator/AllocatorPolicy.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/error/EscapedText.h"
#include "platform/fs/DescriptorLimit.h"
#include "platform/xdg/Directories.h"
#include "platform/xdg/TemporaryFolder.h"
#include "support/MemoryPeaks.h"
#include "support/ProcessMemory.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kUsage =
    "usage: quorin-scan-bench [--min-size BYTES|auto] [--exact-only] [--memory] --json OUT.json FOLDER...\n";

struct Arguments {
    std::optional<std::int64_t> minSize = 0;  // none: automatic
    bool exactOnly = false;
    bool reportsMemory = false;
    fs::path jsonPath;
    std::vector<fs::path> folders;
};

struct UsageError {
    std::string message;
};

std::optional<std::int64_t> parseByteCount(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The arguments, or the reason they are refused.
std::variant<Arguments, UsageError> parseArguments(int argc, char** argv) {
    Arguments arguments;
    bool hasJSON = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            arguments.folders.emplace_back(std::string(argument));
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--exact-only") {
            arguments.exactOnly = true;
        } else if (argument == "--memory") {
            arguments.reportsMemory = true;
        } else if (argument == "--min-size") {
            const auto text = value();
            if (!text) return UsageError{"--min-size needs a byte count or \"auto\""};
            if (*text == "auto") {
                arguments.minSize.reset();
            } else if (auto bytes = parseByteCount(*text)) {
                arguments.minSize = *bytes;
            } else {
                return UsageError{"--min-size: not a byte count: " + std::string(*text)};
            }
        } else if (argument == "--json") {
            const auto text = value();
            if (!text || text->empty()) return UsageError{"--json needs an output file"};
            arguments.jsonPath = std::string(*text);
            hasJSON = true;
        } else {
            return UsageError{"unknown option " + std::string(argument)};
        }
    }
    if (!hasJSON) return UsageError{"--json OUT.json is required"};
    if (arguments.folders.empty()) return UsageError{"no folder to scan"};
    return arguments;
}

// Absolute, lexically normal paths of the folders, or the first one that is no folder.
std::variant<std::vector<fs::path>, UsageError> checkedFolders(const std::vector<fs::path>& folders) {
    std::vector<fs::path> checked;
    for (const auto& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            const auto reason = error ? error.message() : (fs::exists(folder, error) ? "not a folder" : "no such folder");
            return UsageError{folder.native() + ": " + reason};
        }
        auto absolute = fs::absolute(folder, error).lexically_normal();
        if (error) return UsageError{folder.native() + ": " + error.message()};
        if (absolute.native().size() > 1 && absolute.native().back() == '/') absolute = absolute.parent_path();
        checked.push_back(std::move(absolute));
    }
    return checked;
}

std::shared_ptr<ExtendedScanRules> scanRules(const Arguments& arguments) {
    auto rules = ExtendedScanRules::buildStorageOfDefaultValues();
    rules->setSizeThresholdOption(arguments.minSize ? SizeThresholdOptionBox::makeSizeBox(*arguments.minSize)
                                                    : SizeThresholdOptionBox::automaticBox());
    if (arguments.exactOnly) {
        rules->setSimilarsDetectionEnabled(false);
        rules->setApplicationsMatchEnabled(false);
        rules->setDirectoriesMatchEnabled(false);
        rules->setExactAudioContentMatchEnabled(false);
        rules->setShouldDetectMediaLibraries(false);
        rules->setExactMatchEnabled(true);
    }
    return rules;
}

// A location the user picked: access to it is granted, as a bookmark would grant it.
std::optional<LocationSpecification> locationSpecification(const fs::path& folder) {
    const FileUrl url(folder, true);
    url.setSecureAccessURL(url);
    auto location = ScanLocation::make(url, folder.native());
    if (!location) return std::nullopt;
    return LocationSpecification{std::move(location), nullptr};
}

const char* phaseName(ScanningPhase phase) {
    switch (phase) {
        case ScanningPhase::initial: return "starting";
        case ScanningPhase::enumerating: return "walking";
        case ScanningPhase::matchingAndAccumulating: return "matching";
        case ScanningPhase::differencesDetectionAndAutoselection: return "building results";
        case ScanningPhase::finished: return "finished";
    }
    return "?";
}

// The memory line of --memory, `moment` naming when it was taken; the figures count among the peaks.
void reportMemory(const std::string& moment, bench::MemoryPeakSampler& peaks) {
    const auto figures = bench::currentMemoryFigures();
    if (!figures) {
        std::fprintf(stderr, "quorin-scan-bench: memory %s: %s\n", moment.c_str(), describe(figures.error()).c_str());
        return;
    }
    peaks.note(*figures);
    std::fprintf(stderr, "quorin-scan-bench: memory %s: %s\n", moment.c_str(), bench::describe(*figures).c_str());
}

// One line on standard error whenever the phase changes, with the memory line after it when
// `peaks` is given (--memory).
class PhaseReporter {
public:
    PhaseReporter(const ScanningTask& task, bench::MemoryPeakSampler* peaks) {
        task.resultContainer().onUpdate(dispatch::immediateExecutor(), [this, peaks](const ScanningStatusSnapshot& status) {
            std::lock_guard lock(mutex_);
            if (status->phase() == lastPhase_) return;
            lastPhase_ = status->phase();
            std::fprintf(stderr, "quorin-scan-bench: %s (%.1fs)\n", phaseName(lastPhase_), elapsed());
            if (peaks) {
                peaks->enterStage(phaseName(lastPhase_));
                reportMemory(std::string("at phase ") + phaseName(lastPhase_), *peaks);
            }
        });
    }
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::mutex mutex_;
    ScanningPhase lastPhase_ = ScanningPhase::initial;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Groups converted to export records and text at a time: enough to keep the pool's threads busy,
// few enough that their records cost little beside the scan's own. The records of a chunk are the
// run's highest heap in use: 4,096 groups of a 100,000-file tree took 5 MiB beside the scan's
// 67 MiB, 1,024 took 2.6 MiB; 256, in parts of 32 per thread, take less than one, with no change
// in the export's time.
constexpr std::size_t kExportChunkGroups = 256;
constexpr std::size_t kExportPartGroups = 32;

// The text of the groups [begin, end), in the result's order. The groups are independent, so parts
// of them are converted at once on the background pool: their JSON text took three times as long
// as their records, and written on one thread it was a tenth of a 250,000-file run.
std::vector<std::string> exportedTexts(const ScanningServiceResult& result, const ExportTextWriter& writer, std::size_t begin,
                                       std::size_t end) {
    const auto& groups = result.detectionResults;
    std::vector<std::string> texts(end - begin);
    forEachChunk({texts.size(), kExportPartGroups, std::max(1u, std::thread::hardware_concurrency()) - 1, dispatch::backgroundExecutor()},
                 [&](std::size_t first, std::size_t last) {
                     ExportTextWriter::GroupTexts groupTexts(writer);
                     for (std::size_t i = first; i < last; ++i) texts[i] = groupTexts.text(exportedEquivalence(groups[begin + i]));
                 });
    return texts;
}

// The output, opened before the scan so that a bad one is refused at once.
struct OutputFile {
    int fd = -1;
    bool created = false;  // removed again when the run fails
    fs::path path;
};

// A FIFO without a reader would block the open until one came, a device or a FIFO with a reader
// would take the export: the output is opened without blocking and must be a regular file.
std::variant<OutputFile, UsageError> openOutput(const fs::path& path) {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    OutputFile output{::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644), true, path};
    if (output.fd < 0 && errno == EEXIST) output = OutputFile{::open(path.c_str(), kFlags), false, path};
    if (output.fd < 0) return UsageError{path.native() + ": " + std::strerror(errno)};
    struct stat info {};
    if (::fstat(output.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(output.fd);
        return UsageError{path.native() + ": not a regular file"};
    }
    return output;
}

Result<void> writeAll(const OutputFile& output, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(output.fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return posixError(written < 0 ? errno : EIO, "cannot write " + output.path.native());
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The export is written a group at a time through a buffer, its records made a chunk of groups
// at a time: the whole text of deep paths, or the records of every group at once, would take
// several times the memory of the scan's own records of them. A quarter of a mebibyte per write
// costs no time beside a whole one, and the buffer is held at the run's highest heap in use.
Result<void> writeExport(const ScanningServiceResult& result, const OutputFile& output) {
    constexpr std::size_t kBufferSize = std::size_t(1) << 18;
    if (::ftruncate(output.fd, 0) != 0) return posixError(errno, "cannot write " + output.path.native());
    std::string buffer;
    buffer.reserve(2 * kBufferSize);
    ExportTextWriter writer(
        [&](std::string_view piece) -> Result<void> {
            buffer += piece;
            if (buffer.size() < kBufferSize) return {};
            auto flushed = writeAll(output, buffer);
            buffer.clear();
            return flushed;
        },
        2, *TZURLResolver::shared());
    const auto groupCount = result.detectionResults.size();
    for (std::size_t begin = 0; begin < groupCount; begin += kExportChunkGroups) {
        for (const auto& text : exportedTexts(result, writer, begin, std::min(groupCount, begin + kExportChunkGroups))) {
            if (auto written = writer.appendText(text); !written) return written.error();
        }
    }
    if (auto written = writer.finish(); !written) return written.error();
    buffer += '\n';
    if (auto flushed = writeAll(output, buffer); !flushed) return flushed.error();
    if (::close(output.fd) != 0) return posixError(errno, "cannot write " + output.path.native());
    return {};
}

// Ends the process at once: tearing the scan down (its nodes, groups and pools; about a second for
// 100,000 files) would only delay the exit. The services' temporary folder is removed first.
[[noreturn]] void exitNow(int code, const fs::path& servicesRoot) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::error_code ignored;
    fs::remove_all(servicesRoot, ignored);
    std::_Exit(code);
}

[[noreturn]] void run(const Arguments& arguments, const std::vector<fs::path>& folders, const OutputFile& output,
                      const fs::path& servicesRoot) {
    const auto fail = [&] {
        if (output.created) ::unlink(output.path.c_str());
        exitNow(kExitFailure, servicesRoot);
    };
    std::vector<LocationSpecification> specifications;
    for (const auto& folder : folders) {
        auto specification = locationSpecification(folder);
        if (!specification) {
            std::fprintf(stderr, "quorin-scan-bench: %s: cannot be used as a scan location\n", folder.c_str());
            fail();
        }
        specifications.push_back(std::move(*specification));
    }
    ScanningServiceRequest request{std::move(specifications), scanRules(arguments),
                                   ExtendedAutoselectionRules::buildStorageOfDefaultValues(), TZURLResolver::shared()};
    // Sampling starts before the scan, so that the walk is seen from its first step.
    std::optional<bench::MemoryPeakSampler> peaks;
    if (arguments.reportsMemory) peaks.emplace(std::chrono::milliseconds(100), phaseName(ScanningPhase::initial));
    ScanningService service(nullptr);
    auto task = service.perform(std::move(request));
    PhaseReporter reporter(*task, peaks ? &*peaks : nullptr);

    // The result is read where the completed future keeps it (alive with `completion`): a copy of
    // every group would cost a noticeable part of the scan.
    const auto completion = task->resultContainer().completion();
    std::promise<const Result<ScanningServiceResult>*> completed;
    completion.onComplete(dispatch::immediateExecutor(),
                          [&completed](const Result<ScanningServiceResult>& outcome) { completed.set_value(&outcome); });
    const auto& result = *completed.get_future().get();
    if (!result) {
        std::fprintf(stderr, "quorin-scan-bench: the scan failed: %s\n", describe(result.error()).c_str());
        fail();
    }
    const double scanned = reporter.elapsed();
    if (peaks) {
        reportMemory("at the scan's end", *peaks);
        peaks->enterStage("export");
    }
    for (const auto& location : result->unscannedLocations) {
        std::fprintf(stderr, "quorin-scan-bench: not scanned: %s: %s\n", escapePath(location.path).c_str(),
                     describe(location.reason).c_str());
    }
    for (const auto& file : result->unreadFiles) {
        std::fprintf(stderr, "quorin-scan-bench: not read: %s: %s\n", escapePath(file.path).c_str(), describe(file.reason).c_str());
    }
    if (auto written = writeExport(*result, output); !written) {
        std::fprintf(stderr, "quorin-scan-bench: %s\n", describe(written.error()).c_str());
        fail();
    }
    if (peaks) {
        // The last figures, the kernel's peak among them, are taken after the last sample.
        peaks->stopSampling();
        reportMemory("after the export", *peaks);
        const auto highest = peaks->peaks();
        std::fprintf(stderr, "quorin-scan-bench: memory peaks: %s\n",
                     (highest ? bench::describe(*highest) : describe(highest.error())).c_str());
    }
    std::fprintf(stderr,
                 "quorin-scan-bench: %zu groups, %lld nodes scanned, threshold %lld bytes; scan %.2fs, export %.2fs; "
                 "%zu locations not scanned, %lld files not read\n",
                 result->detectionResults.size(), static_cast<long long>(result->scannedNodesCount),
                 static_cast<long long>(result->usedSizeThreshold), scanned, reporter.elapsed() - scanned,
                 result->unscannedLocations.size(), static_cast<long long>(result->unreadFilesCount));
    exitNow(0, servicesRoot);
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parseArguments(argc, argv);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "quorin-scan-bench: %s\n%s", error->message.c_str(), kUsage);
        return kExitUsage;
    }
    const auto& arguments = std::get<Arguments>(parsed);
    auto folders = checkedFolders(arguments.folders);
    if (auto* error = std::get_if<UsageError>(&folders)) {
        std::fprintf(stderr, "quorin-scan-bench: %s\n", error->message.c_str());
        return kExitUsage;
    }
    auto output = openOutput(arguments.jsonPath);
    if (auto* error = std::get_if<UsageError>(&output)) {
        std::fprintf(stderr, "quorin-scan-bench: %s\n", error->message.c_str());
        return kExitUsage;
    }
    for (const auto& refused : allocator::adoptAllocatorPolicy(argv)) {
        std::fprintf(stderr, "quorin-scan-bench: %s\n", describe(refused).c_str());
    }
    quorin::fs::raiseDescriptorLimit();
    // Removed by exitNow(), which ends every run.
    const auto* servicesRoot = new xdg::TemporaryFolder("quorin-scan-bench");
    xdg::Directories::setCurrent(xdg::Directories::underRoot(servicesRoot->path()));
    Globals::setBaseIdentifier("com.tervex.site.Quorin2");
    run(arguments, std::get<std::vector<std::filesystem::path>>(folders), std::get<OutputFile>(output), servicesRoot->path());
}

