/*
 * Checks that a kept order is reused or renewed without the caller seeing a difference. One list
 * of keys is ordered, then a second with the same KeptPathOrder, and the positions are compared
 * with a written result and with a sort that had nothing kept. Keys are passed by pointer, so the
 * cases can tell apart the same key, a copy of it and one made again from the same path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/KeptPathOrder.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"

namespace quorin {
namespace {

using orderingtest::PinnedLocale;
using Keys = std::vector<const std::optional<PathOrderKey>*>;

std::vector<std::uint32_t> positionsOf(KeptPathOrder& kept, const Keys& keys, const QLocale& locale) {
    // LocalizedTextOrder is given no locale, so the pinned one has to be in place before it is
    // made and last until the sort is done.
    PinnedLocale pinned(locale);
    return kept.positionsInPathOrder(keys, LocalizedTextOrder());
}

// A list ordered once, then another list ordered with what was kept of the first: every change
// of a key, a place, the number of copies or the language gives the order a first sort gives.
TEST(KeptPathOrderTests, AnOrderIsKeptOnlyForTheSameKeysInTheSamePlacesAndLanguage) {
    const QLocale english = orderingtest::americanEnglish();
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    const std::optional<PathOrderKey> none;
    const std::optional<PathOrderKey> z(PathOrderKey("/v/z.jpg"));
    // The bytes spell a with an umlaut, which English sorts beside a and Swedish after z. That
    // makes the language visible in the order.
    const std::optional<PathOrderKey> umlaut(PathOrderKey("/v/\xC3\xA4.jpg"));
    const std::optional<PathOrderKey> a(PathOrderKey("/v/a.jpg"));
    const std::optional<PathOrderKey> aAgain(PathOrderKey("/v/a.jpg"));
    const std::optional<PathOrderKey> aCopied = a;
    const std::optional<PathOrderKey> b(PathOrderKey("/v/B.jpg"));
    const std::optional<PathOrderKey> zz(PathOrderKey("/v/zz.jpg"));
    const std::optional<PathOrderKey> d(PathOrderKey("/v/d.jpg"));
    // One accented letter written as a single code point and, below, as e with a combining accent.
    // The two names compare as the same, so just their places in the list decide.
    const std::optional<PathOrderKey> composed(PathOrderKey("/v/\xC3\xA9.jpg"));
    const std::optional<PathOrderKey> decomposed(PathOrderKey("/v/e\xCC\x81.jpg"));
    struct Case {
        const char* what;
        Keys first;
        Keys second;
        QLocale secondLocale;
        // Indices into the second list, in path order: {2, 1, 0} for z, umlaut, a means that a
        // comes first and z last.
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases{
        {"the same keys in the same places", {&z, &umlaut, &a}, {&z, &umlaut, &a}, english, {2, 1, 0}},
        {"the same keys in other places", {&z, &umlaut, &a}, {&a, &z, &umlaut}, english, {0, 2, 1}},
        {"another language", {&z, &umlaut, &a}, {&z, &umlaut, &a}, swedish, {2, 0, 1}},
        {"a key of another path in a kept place", {&z, &umlaut, &a}, {&z, &umlaut, &zz}, english, {1, 0, 2}},
        {"a key made again from the same path", {&z, &umlaut, &a}, {&z, &umlaut, &aAgain}, english, {2, 1, 0}},
        {"a copy of a kept key", {&z, &umlaut, &a}, {&z, &umlaut, &aCopied}, english, {2, 1, 0}},
        {"no key where one was", {&z, &umlaut, &a}, {&z, &none, &a}, english, {2, 0, 1}},
        {"one copy more", {&z, &umlaut, &a}, {&z, &umlaut, &a, &b}, english, {2, 1, 3, 0}},
        {"one copy fewer", {&z, &umlaut, &a}, {&z, &umlaut}, english, {1, 0}},
        {"names that are the same keep the order of the new list", {&composed, &d, &decomposed}, {&decomposed, &d, &composed}, english,
         {1, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeptPathOrder kept;
        // The result is dropped; this call is there to fill what is kept. It uses English in each
        // case, so a Swedish second call is a change of language.
        positionsOf(kept, c.first, english);
        const auto positions = positionsOf(kept, c.second, c.secondLocale);
        EXPECT_EQ(positions, c.expected);
        KeptPathOrder fresh;
        // Guards the written result too: a sort with nothing kept has to agree with it.
        EXPECT_EQ(positions, positionsOf(fresh, c.second, c.secondLocale));
        // Ordered again unchanged, the list keeps the order just made.
        EXPECT_EQ(positionsOf(kept, c.second, c.secondLocale), c.expected);
    }
}

}  // namespace
}  // namespace quorin
