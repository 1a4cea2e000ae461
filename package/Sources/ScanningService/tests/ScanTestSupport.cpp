/*
 * Helpers that whole-scan tests call in sequence: write files into a tree, build a request for its
 * folders, then turn the result into sets of relative paths. Sets make the comparison independent
 * of the order in which the scan reports groups and members. The two recorders collect what a scan
 * sends through callbacks, each guarding its store with a mutex.
 */
#include "ScanningService/tests/ScanTestSupport.h"

#include <chrono>
#include <fstream>

#include "FileModel/Sources/Preferences/ScanLocation.h"

namespace quorin::scantest {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string pattern(std::size_t size, char seed) {
    std::string content(size, '\0');
    // 31 and 97 share no factor, so the bytes repeat only after 97 positions: offsets from the
    // seed run 0, 31, 62, 93, 27. Equal size and seed give equal content.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(seed + (i * 31) % 97);
    return content;
}

std::shared_ptr<ExtendedScanRules> rulesWithoutSizeThreshold() {
    auto rules = ExtendedScanRules::make();
    rules->setSizeThresholdOption(SizeThresholdOptionBox::makeSizeBox(0));
    return rules;
}

ScanningServiceRequest requestFor(const fs::path& root) { return requestFor(std::vector<fs::path>{root}); }

ScanningServiceRequest requestFor(const std::vector<fs::path>& roots) {
    std::vector<LocationSpecification> locations;
    for (const auto& root : roots) {
        const FileUrl url(root, true);
        url.setSecureAccessURL(url);
        locations.push_back({std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root.native()), nullptr});
    }
    // The resolver takes the first root, so `roots` must not be empty.
    return ScanningServiceRequest{std::move(locations), rulesWithoutSizeThreshold(), ExtendedAutoselectionRules::make(),
                                  std::make_shared<const TZURLResolver>(FileUrl(roots.front(), true), FileUrl("/", true))};
}

Groups groupsOfKind(const ScanningServiceResult& result, EquivalenceKind kind, const fs::path& root) {
    Groups groups;
    for (const auto& detected : result.detectionResults) {
        if (detected.equivalence.equivalenceKind != kind) continue;
        Group group;
        for (const auto& duplicate : detected.equivalence.duplicates) {
            // fs::relative resolves symlinks on both sides, so a root given as a link yields the
            // same names as its folder.
            group.insert(fs::relative(duplicate.node->url()->path(), root).native());
        }
        groups.insert(group);
    }
    return groups;
}

void StatusRecorder::attach(const ScanningTask& task) {
    // The callback keeps `this`, so the recorder must outlive the task's updates.
    task.resultContainer().onUpdate(dispatch::immediateExecutor(), [this](const ScanningStatusSnapshot& status) {
        std::lock_guard lock(mutex_);
        phases_.push_back(status->phase());
    });
}

std::vector<ScanningPhase> StatusRecorder::phases() const {
    std::lock_guard lock(mutex_);
    return phases_;
}

// The sink uses mutex_ and text_, which are declared before logger_ and so outlive it on
// destruction.
CapturedLog::CapturedLog()
    : logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [this](std::string_view text) {
                                  std::lock_guard lock(mutex_);
                                  text_.append(text);
                              }}) {}

std::string CapturedLog::text() {
    // Flushed before locking, because the sink takes the same mutex and could deadlock if it were
    // held here.
    logger_.flush();
    std::lock_guard lock(mutex_);
    return text_;
}

}  // namespace quorin::scantest
