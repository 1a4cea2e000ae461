/*
 * Runs tables of literal cases through the functions that decide whether a program restarts to get
 * huge pages for its heaps. One test reads the kernel's bracketed setting into a mode, one appends
 * the malloc tunable to a tunables value, and one puts a mode, a tunables value and the
 * secure-execution flag to the decision. EXPECT_EQ lets a table run on after a failing row, and
 * the text streamed after it tells which row failed.
 */
#include "platform/allocator/HugePageTunables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using quorin::allocator::parseTransparentHugePageMode;
using quorin::allocator::restartBringsHugePages;
using quorin::allocator::StartFacts;
using quorin::allocator::TransparentHugePageMode;
using quorin::allocator::tunablesWithHugePages;

namespace {

TEST(HugePageTunablesTests, theSelectedModeIsTheBracketedOne) {
    struct Case {
        const char* setting;
        TransparentHugePageMode mode;
    };
    // A mode is selected only when a known word stands whole between an opening bracket and the
    // closing one after it. Empty text, no brackets, an unclosed or reversed pair and a bracketed
    // word outside the three modes give unknown; the final newline may be absent.
    const Case cases[] = {
        {"always [madvise] never\n", TransparentHugePageMode::madvise},
        {"[always] madvise never\n", TransparentHugePageMode::always},
        {"always madvise [never]\n", TransparentHugePageMode::never},
        {"always madvise [never]", TransparentHugePageMode::never},
        {"", TransparentHugePageMode::unknown},
        {"always madvise never\n", TransparentHugePageMode::unknown},
        {"always [madvise never\n", TransparentHugePageMode::unknown},
        {"always madvise] [never\n", TransparentHugePageMode::unknown},
        {"[inherit] always\n", TransparentHugePageMode::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseTransparentHugePageMode(c.setting), c.mode) << '"' << c.setting << '"';
    }
}

TEST(HugePageTunablesTests, theTunableComesAfterTheOnesAlreadySet) {
    struct Case {
        const char* tunables;
        const char* expected;
    };
    // The colon goes only between entries, so an empty value gets none in front.
    const Case cases[] = {
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0",
         "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(tunablesWithHugePages(c.tunables), c.expected) << '"' << c.tunables << '"';
}

TEST(HugePageTunablesTests, aRestartHappensOnlyWhereItGivesTheHeapsHugePages) {
    struct Case {
        TransparentHugePageMode mode;
        std::optional<std::string> tunables;
        bool secureExecution;
        bool restarts;
        const char* why;
    };
    using enum TransparentHugePageMode;
    // Under madvise the whole name decides and the value does not: hugetlb=0, hugetlb=2 and a bare
    // hugetlb each prevent the restart, while hugetlbx and xglibc leave it open. The last four
    // rows change only the flag or the mode from the first row, so each shows that this one fact
    // is enough to prevent it.
    const Case cases[] = {
        {madvise, std::nullopt, false, true, "pages are given on request, and none was made"},
        {madvise, "", false, true, "an empty value names nothing"},
        {madvise, "glibc.malloc.arena_max=2", false, true, "other tunables stay as they are"},
        {madvise, "glibc.malloc.hugetlbx=1", false, true, "a longer name is another tunable"},
        {madvise, "xglibc.malloc.hugetlb=1", false, true, "a name ending in it is another tunable"},
        {madvise, "glibc.malloc.hugetlb=1", false, false, "the tunable is set already"},
        {madvise, "glibc.malloc.hugetlb=0", false, false, "whoever started the program turned it off"},
        {madvise, "glibc.malloc.hugetlb=2", false, false, "whoever started the program chose another kind"},
        {madvise, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", false, false, "the tunable after another"},
        {madvise, "glibc.malloc.hugetlb", false, false, "the tunable named without a value"},
        {madvise, std::nullopt, true, false, "with elevated rights the loader drops the tunable"},
        {always, std::nullopt, false, false, "every heap has huge pages already"},
        {never, std::nullopt, false, false, "no heap can have huge pages"},
        {unknown, std::nullopt, false, false, "the setting could not be read"},
    };
    for (const auto& c : cases) {
        StartFacts facts;
        facts.mode = c.mode;
        facts.tunables = c.tunables;
        facts.secureExecution = c.secureExecution;
        EXPECT_EQ(restartBringsHugePages(facts), c.restarts) << c.why;
    }
}

}  // namespace
