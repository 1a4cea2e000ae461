/*
 * Text-only helpers for the restart decision: the kernel's setting is parsed to a mode, the mode
 * and existing tunables decide, and the new tunables text is built last.
 */
#include "platform/allocator/HugePageTunables.h"

namespace quorin::allocator {

namespace {

bool namesTunable(std::string_view tunables, std::string_view name) {
    while (!tunables.empty()) {
        const auto end = tunables.find(':');
        const auto entry = tunables.substr(0, end);
        // The whole name must match, so a longer name sharing the prefix does not count; an entry
        // without '=' is compared entire.
        if (entry.substr(0, entry.find('=')) == name) return true;
        if (end == std::string_view::npos) break;
        tunables.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

TransparentHugePageMode parseTransparentHugePageMode(std::string_view setting) {
    const auto open = setting.find('[');
    // With no '[' this search starts at npos and finds nothing. In "always [madvise] never" the
    // brackets are at 7 and 15, giving 7 characters from 8.
    const auto close = setting.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return TransparentHugePageMode::unknown;
    const auto selected = setting.substr(open + 1, close - open - 1);
    if (selected == "always") return TransparentHugePageMode::always;
    if (selected == "madvise") return TransparentHugePageMode::madvise;
    if (selected == "never") return TransparentHugePageMode::never;
    return TransparentHugePageMode::unknown;
}

bool restartBringsHugePages(const StartFacts& facts) {
    if (facts.mode != TransparentHugePageMode::madvise || facts.secureExecution) return false;
    return !facts.tunables || !namesTunable(*facts.tunables, kHugePageTunable);
}

std::string tunablesWithHugePages(std::string_view tunables) {
    std::string result(tunables);
    // No separator for empty text, so no empty entry leads.
    if (!result.empty()) result += ':';
    return result.append(kHugePageTunable).append("=1");
}

}  // namespace quorin::allocator
