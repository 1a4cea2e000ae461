#pragma once
// The pure decisions behind starting the program again with huge-page heaps: what the system's
// transparent huge page setting says, whether a restart would change anything, and the tunables
// text the restarted program is given. Nothing here reads or changes the process's state.

#include <optional>
#include <string>
#include <string_view>

namespace quorin::allocator {

// The variable the C library's loader reads its tunables from, "name=value" entries joined by ':'.
inline constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
// With value 1 the allocator advises huge pages on every heap it grows.
inline constexpr std::string_view kHugePageTunable = "glibc.malloc.hugetlb";

enum class TransparentHugePageMode { always, madvise, never, unknown };

// The selected mode of a setting written as the kernel shows it ("always [madvise] never").
TransparentHugePageMode parseTransparentHugePageMode(std::string_view setting);

struct StartFacts {
    TransparentHugePageMode mode = TransparentHugePageMode::unknown;
    std::optional<std::string> tunables;  // the variable's value; nothing when it is not set
    bool secureExecution = false;         // elevated rights: the loader drops tunables
};

// Whether starting again with the huge-page tunable changes the allocator's heaps. Only in "madvise"
// mode: in "always" every heap has huge pages already, in "never" none can, and the allocator
// ignores the tunable in both. Never when the tunables name it already (whatever the value, it was
// chosen by whoever started the program), and never with elevated rights (the loader would drop the
// tunable).
bool restartBringsHugePages(const StartFacts& facts);

// `tunables` with the huge-page tunable added after its own entries.
std::string tunablesWithHugePages(std::string_view tunables);

}  // namespace quorin::allocator
