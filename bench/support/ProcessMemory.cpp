/*
 * Gathers one set of memory figures from two sources: the allocator's own counts, and the kernel's
 * text files under /proc/self. The texts are read whole, then searched for named lines whose kB
 * values become bytes. A file that cannot be read or a line that is missing fails the whole call,
 * so a caller never gets figures that are partly filled in.
 */
#include "support/ProcessMemory.h"

#include "platform/toolchain/Sanitizers.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#if defined(QUORIN_ADDRESS_SANITIZER)
// The address sanitizer serves every allocation itself; the C library's allocator holds next to
// nothing then. Its runtime tells its own figures (no header of this compiler declares them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_free_bytes();
#endif

namespace quorin::bench {

namespace {

constexpr const char* kDomain = "Quorin.Bench.ProcessMemory";

Result<std::string> wholeFile(const char* path) {
    std::ifstream in(path);
    if (!in) return posixError(errno, std::string("cannot read ") + path);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a "Name:   123 kB" line of a /proc text; nothing when there is no such line or its
// value is not a count of kB.
std::optional<std::size_t> kilobyteField(std::string_view text, std::string_view name) {
    // Goes line by line; the last line may lack its newline, in which case the end of the text
    // closes it.
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        // The colon must follow the name directly, so that a name does not match a longer one it
        // begins: "Rss" would not find "RssAnon:".
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::size_t kilobytes = 0;
        std::size_t digits = 0;
        // For "VmRSS:   123 kB" the digits give 123, returned as 125,952 bytes.
        for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
            kilobytes = kilobytes * 10 + static_cast<std::size_t>(line[digits] - '0');
        }
        // A matching line with another unit or no digits ends the search; later lines are not
        // tried.
        if (digits == 0 || line.substr(digits) != " kB") return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

// A line named by `name` in `text`, or the error that names what is missing from `path`.
Result<std::size_t> requiredField(std::string_view text, std::string_view name, const char* path) {
    if (auto bytes = kilobyteField(text, name)) return *bytes;
    return Error(kDomain, 1, std::string(path) + " has no line " + std::string(name));
}

}  // namespace

double mebibytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

Result<MemoryFigures> currentMemoryFigures() {
    constexpr const char* kStatus = "/proc/self/status";
    constexpr const char* kRollup = "/proc/self/smaps_rollup";
    // Both texts are read before the allocator is asked, so their own buffers count as heap in
    // use. The figures are taken one after another and can differ slightly when other threads
    // allocate meanwhile.
    const auto status = wholeFile(kStatus);
    if (!status) return status.error();
    const auto rollup = wholeFile(kRollup);
    if (!rollup) return rollup.error();

    MemoryFigures figures;
#if defined(QUORIN_ADDRESS_SANITIZER)
    figures.heapInUse = __sanitizer_get_current_allocated_bytes();
    figures.heapFree = __sanitizer_get_free_bytes();
#else
    const auto heap = ::mallinfo2();
    // uordblks leaves out the blocks that malloc maps on their own, which hblkhd counts; without
    // the sum, large buffers would be missing.
    figures.heapInUse = heap.uordblks + heap.hblkhd;
    figures.heapFree = heap.fordblks;
#endif
    struct Field {
        std::size_t MemoryFigures::*figure;
        std::string_view name;
        bool inRollup;  // else in the status text
    };
    // Each row ties a member of the figures to its line and to the text that holds it, so a
    // further kernel figure needs only a member and a row here.
    constexpr Field kFields[] = {
        {&MemoryFigures::resident, "VmRSS", false},
        {&MemoryFigures::residentAnonymous, "RssAnon", false},
        {&MemoryFigures::residentFiles, "RssFile", false},
        {&MemoryFigures::peakResident, "VmHWM", false},
        {&MemoryFigures::residentHugePages, "AnonHugePages", true},
    };
    for (const auto& field : kFields) {
        auto bytes = requiredField(field.inRollup ? *rollup : *status, field.name, field.inRollup ? kRollup : kStatus);
        if (!bytes) return bytes.error();
        figures.*field.figure = *bytes;
    }
    return figures;
}

Result<void> resetPeakResident() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // The stream buffers the write, so a refusal by the kernel shows only after the flush; testing
    // the stream earlier would miss it.
    clearRefs.flush();
    if (!clearRefs) return posixError(errno, "cannot reset the resident peak through /proc/self/clear_refs");
    return {};
}

std::string describe(const MemoryFigures& figures) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "heap in use %.1f MiB (free %.1f), resident %.1f MiB: anonymous %.1f (huge pages %.1f), files %.1f; "
                  "peak %.1f MiB",
                  mebibytes(figures.heapInUse), mebibytes(figures.heapFree),
                  mebibytes(figures.resident), mebibytes(figures.residentAnonymous),
                  mebibytes(figures.residentHugePages), mebibytes(figures.residentFiles), mebibytes(figures.peakResident));
    return text;
}

}  // namespace quorin::bench
