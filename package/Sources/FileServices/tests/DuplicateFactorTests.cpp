/*
 * Checks the factor value type itself: equality, order, hash, payload access, copying and
 * arrangement. Tables of cases drive most tests, and expectPair applies the shared rules for
 * equality, hash and order to the pairs. Order and setting an arrangement are open only to the
 * orderable cases, and the death tests at the end show that using them elsewhere stops the
 * program. Later tests overwrite a source after copying it, to prove that copies stand alone, and
 * build type factors from several threads, to prove that they share one payload.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using differencestest::dateAt;
using F = DuplicateFactor;
using D = EquivalenceDifference;

namespace {

// The expected order is stated apart from equality because neither follows from the other: two
// factors may be unequal with neither smaller, and two equal durations may still be ordered. In
// the table of unordered cases aLess is not read.
struct Pair {
    const char* what;
    F a;
    F b;
    bool equal;
    bool aLess;  // a < b
};

// Equality is tried in both directions and the hash is compared only for equal pairs.
void expectPair(const Pair& pair, bool ordered) {
    SCOPED_TRACE(pair.what);
    EXPECT_EQ(pair.a == pair.b, pair.equal);
    EXPECT_EQ(pair.b == pair.a, pair.equal);
    if (pair.equal) {
        EXPECT_EQ(pair.a.hash(), pair.b.hash());
    }
    // Comparing unordered cases with < ends the program, so the caller has to say whether the
    // operator may be used at all.
    if (ordered) {
        EXPECT_EQ(pair.a < pair.b, pair.aLess);
    }
}

}  // namespace

// Bit rates compare by whole kilobits: 320000 and 320999 both give 320, while 321000 gives 321.
// Durations compare with a tolerance: 200.2 and 200.6 are 0.4 apart and equal, although rounding
// would separate them, and 200.0 and 200.5 are not equal. Their order still follows the exact
// value, so 200.2 is less than 200.6 even though the two are equal.
TEST(DuplicateFactorTests, EqualityOrderAndHashOfOrderedCases) {
    const auto v = [](std::vector<std::int64_t> components) { return std::optional<Version>(Version(std::move(components))); };
    // Three times this value is 2^64 + 2^63 - 3. Cut to 64 unsigned bits it would become 2^63 - 3
    // and sort below twice the value, 2^64 - 2, so the area must be compared in a wider form.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // An absent version sorts before 1.0 but not before 0, and equals neither. Sizes compare by
    // disk size alone, so 10 and 4000 exact bytes in 4096 are equal. Image sizes are ordered by
    // area but equal only in the same shape: 2 by 8 and 4 by 4 both cover 16, and are neither
    // equal nor less.
    const Pair pairs[] = {
        {"bit rates in one kilobit", F::audioBitrate(320000), F::audioBitrate(320999), true, false},
        {"bit rates a kilobit apart", F::audioBitrate(320999), F::audioBitrate(321000), false, true},
        {"durations 0.4 s apart", F::duration(200.2), F::duration(200.6), true, true},
        {"durations 0.5 s apart", F::duration(200.0), F::duration(200.5), false, true},
        {"absent version against 1.0", F::appVersion(std::nullopt, ""), F::appVersion(v({1, 0}), "1.0"), false, true},
        {"absent version against 0", F::appVersion(std::nullopt, ""), F::appVersion(v({0}), "0"), false, false},
        {"both versions absent", F::appVersion(std::nullopt, "a"), F::appVersion(std::nullopt, "b"), true, false},
        {"1 and 1.0", F::appVersion(v({1}), "1"), F::appVersion(v({1, 0}), "1.0"), true, false},
        {"1.0 and 1.2", F::appVersion(v({1, 0}), "1.0"), F::appVersion(v({1, 2}), "1.2"), false, true},
        {"same disk size, other exact size", F::size(4096, 10), F::size(4096, 4000), true, false},
        {"smaller disk size", F::size(4096, 4000), F::size(8192, 10), false, true},
        {"earlier date", F::dateOfModification(dateAt(10)), F::dateOfModification(dateAt(11)), false, true},
        {"same play date", F::playDate(dateAt(10)), F::playDate(dateAt(10)), true, false},
        {"same area, other shape", F::imageSize({2, 8}), F::imageSize({4, 4}), false, false},
        {"smaller area", F::imageSize({3, 4}), F::imageSize({4, 4}), false, true},
        {"areas beyond 64 bits", F::imageSize({huge, 2}), F::imageSize({huge, 3}), false, true},
        {"ratings", F::rating(60.0F), F::rating(80.0F), false, true},
        {"play counts", F::playCount(3), F::playCount(3), true, false},
        {"ISO", F::imageISO(100), F::imageISO(200), false, true},
    };
    for (const auto& pair : pairs) expectPair(pair, true);
}

TEST(DuplicateFactorTests, EqualityAndHashOfUnorderedCases) {
    // Several cases compare just a part of their payload: raw formats by their common processable
    // type, hard links by resource identifier without the group number, software by name without
    // the sets, locations without the altitude. An absent resource identifier differs from an
    // empty one.
    const Pair pairs[] = {
        {"composed and decomposed names", F::name("Caf\u00E9"), F::name("Cafe\u0301"), true, false},
        {"letter case matters", F::name("Notes"), F::name("notes"), false, false},
        {"names that are not UTF-8 compare by bytes", F::name("a\xff"), F::name("a\xfe"), false, false},
        {"same bytes that are not UTF-8", F::path("/x/a\xff"), F::path("/x/a\xff"), true, false},
        {"two raw formats", F::utiType("com.canon.cr2-raw-image"), F::utiType("com.nikon.raw-image"), true, false},
        {"raw and JPEG", F::utiType("com.canon.cr2-raw-image"), F::utiType("public.jpeg"), false, false},
        {"resource identifiers, groups ignored", F::hardLinkedGroup(differencestest::bytes("ab"), 1),
         F::hardLinkedGroup(differencestest::bytes("ab"), 2), true, false},
        {"other resource identifier", F::hardLinkedGroup(differencestest::bytes("ab"), 1),
         F::hardLinkedGroup(differencestest::bytes("ac"), 1), false, false},
        {"no resource identifier against one", F::hardLinkedGroup(std::nullopt, std::nullopt),
         F::hardLinkedGroup(DuplicateFactor::Bytes{}, std::nullopt), false, false},
        {"software names, sets ignored", F::software("Lens", {"A"}, {"A", "Lens"}), F::software("Lens"), true, false},
        {"locations by coordinates", F::geoLocation({48.85, 2.35, 30.0}), F::geoLocation({48.85, 2.35, std::nullopt}), true, false},
        {"other location", F::geoLocation({48.85, 2.35, std::nullopt}), F::geoLocation({48.85, 2.36, std::nullopt}), false, false},
        {"cameras", F::camera({"Maker", "M1", std::nullopt}), F::camera({"Maker", "M1", std::nullopt}), true, false},
        {"camera without serial against one", F::camera({"Maker", "M1", std::nullopt}), F::camera({"Maker", "M1", "7"}), false, false},
        {"clouds", F::cloud(F::CloudService::dropbox), F::cloud(F::CloudService::oneDrive), false, false},
        {"different cases", F::name("a"), F::path("a"), false, false},
        {"loved", F::loved(true), F::loved(true), true, false},
    };
    // These cases have no order, so the < check must stay off.
    for (const auto& pair : pairs) expectPair(pair, false);
    // The two names of a type have separate roles: equality uses the processable one, shared by
    // the raw formats, while the displayable one keeps the type as given.
    EXPECT_EQ(F::utiType("com.canon.cr2-raw-image").payload<F::UTIType>()->processable, "public.camera-raw-image");
    EXPECT_EQ(F::utiType("com.canon.cr2-raw-image").payload<F::UTIType>()->displayable, "com.canon.cr2-raw-image");
}

TEST(DuplicateFactorTests, CameraAndSoftwarePayloadsSurviveCopiesAndAnswerOnlyTheirOwnType) {
    F camera = F::camera({"Maker", "M1", "7"});
    F software = F::software("Lens", {"A"}, {"A", "Lens"});
    const F cameraCopy = camera;
    const F softwareCopy = software;
    camera = F::name("replaced");  // the copies must not depend on what they were copied from
    software = F::name("replaced");
    // The assertion has to be fatal, because the next line dereferences the pointer.
    ASSERT_NE(cameraCopy.payload<CameraInfo>(), nullptr);
    EXPECT_EQ(cameraCopy.payload<CameraInfo>()->serial(), std::optional<std::string>("7"));
    ASSERT_NE(softwareCopy.payload<F::Software>(), nullptr);
    EXPECT_EQ(softwareCopy.payload<F::Software>()->name, "Lens");
    EXPECT_EQ(softwareCopy.payload<F::Software>()->groupSoftware, (std::set<std::string>{"A", "Lens"}));
    // Asking for a type the factor does not hold must give null rather than a view of another
    // payload.
    EXPECT_EQ(cameraCopy.payload<F::Software>(), nullptr);
    EXPECT_EQ(softwareCopy.payload<CameraInfo>(), nullptr);
    EXPECT_EQ(F::name("x").payload<CameraInfo>(), nullptr);
    EXPECT_EQ(F::name("x").payload<F::Software>(), nullptr);
}

TEST(DuplicateFactorTests, EveryPayloadKeptOutOfLineSurvivesCopiesAndAnswersOnlyItsOwnType) {
    struct Case {
        const char* what;
        F factor;
        // The payload as the factor answers it, compared with what it was made of.
        bool (*holdsWhatItWasMadeOf)(const F&);
    };
    const Case cases[] = {
        {"app version", F::appVersion(Version(std::vector<std::int64_t>{2, 1}), "2.1 (beta)"),
         [](const F& f) {
             const auto* p = f.payload<F::AppVersion>();
             return p && p->value == std::optional(Version(std::vector<std::int64_t>{2, 1})) && p->stringRepresentation == "2.1 (beta)";
         }},
        {"location", F::geoLocation({48.85, 2.35, 30.0}),
         [](const F& f) {
             const auto* p = f.payload<ImageLocation>();
             return p && p->latitude() == 48.85 && p->longitude() == 2.35 && p->altitude() == std::optional(30.0);
         }},
        {"hard-link group", F::hardLinkedGroup(differencestest::bytes("dev:ino"), 4),
         [](const F& f) {
             const auto* p = f.payload<F::HardLinkedGroup>();
             return p && p->fileResourceID == std::optional(differencestest::bytes("dev:ino")) && p->groupID == std::optional<std::int64_t>(4);
         }},
        {"type", F::utiType("public.jpeg"),
         [](const F& f) {
             const auto* p = f.payload<F::UTIType>();
             return p && p->processable == "public.jpeg" && p->displayable == "public.jpeg";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F original = c.factor;
        const F copy = original;
        original = F::name("replaced");  // the copy must not depend on what it was copied from
        EXPECT_TRUE(c.holdsWhatItWasMadeOf(copy));
        // The table still holds its own factor, so the copy can be compared with an untouched
        // value after the original was replaced.
        EXPECT_EQ(copy, c.factor);
        EXPECT_EQ(copy.hash(), c.factor.hash());
        EXPECT_EQ(copy.payload<std::string>(), nullptr);
        EXPECT_EQ(copy.payload<CameraInfo>(), nullptr);
    }
    EXPECT_EQ(F::name("x").payload<F::UTIType>(), nullptr);
    EXPECT_EQ(F::name("x").payload<F::HardLinkedGroup>(), nullptr);
    EXPECT_EQ(F::geoLocation({48.85, 2.35, std::nullopt}).payload<F::AppVersion>(), nullptr);
    // A version factor without a value still holds a version payload, so asking it for a location
    // gives null.
    EXPECT_EQ(F::appVersion(std::nullopt, "").payload<ImageLocation>(), nullptr);
}

TEST(DuplicateFactorTests, EveryKeptTextSurvivesCopiesAndAnswersOnlyAsText) {
    struct Case {
        D difference;
        F (*make)(std::string);
    };
    const Case cases[] = {
        {D::album, [](std::string t) { return F::album(std::move(t)); }},
        {D::artist, [](std::string t) { return F::artist(std::move(t)); }},
        {D::extension, [](std::string t) { return F::extension(std::move(t)); }},
        {D::name, [](std::string t) { return F::name(std::move(t)); }},
        {D::path, [](std::string t) { return F::path(std::move(t)); }},
        {D::photosUUID, [](std::string t) { return F::photosUUID(std::move(t)); }},
        {D::title, [](std::string t) { return F::title(std::move(t)); }},
    };
    // Longer than any text kept inline, and bytes that are not UTF-8.
    const std::string text = "a text longer than sixteen bytes \xff\xfe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference.identifier());
        F original = c.make(text);
        const F copy = original;
        // A size has a different payload shape from a text, so this replaces the kind of storage
        // as well as the value.
        original = F::size(1, 1);  // the copy must not depend on what it was copied from
        EXPECT_EQ(copy.equivalenceDifference(), c.difference);
        ASSERT_NE(copy.payload<std::string>(), nullptr);
        EXPECT_EQ(*copy.payload<std::string>(), text);
        EXPECT_EQ(copy.text(), text);
        EXPECT_EQ(copy, c.make(text));
        EXPECT_EQ(copy.hash(), c.make(text).hash());
        // One more character at the end must count, so the comparison has to cover the whole text
        // and not just its beginning.
        EXPECT_NE(copy, c.make(text + "x"));
        EXPECT_EQ(copy.payload<F::UTIType>(), nullptr);
        EXPECT_EQ(copy.payload<Date>(), nullptr);
    }
}

TEST(DuplicateFactorTests, FactorsOfOneTypeShareOnePayloadMadeOnceFromAnyThread) {
    struct Case {
        const char* type;
        const char* processable;
    };
    // The two raw types share a processable name but differ in displayable name, and the last type
    // holds a byte that is not UTF-8 and must come through unchanged.
    const Case cases[] = {
        {"public.jpeg", "public.jpeg"},
        {"com.canon.cr2-raw-image", "public.camera-raw-image"},
        {"com.nikon.raw-image", "public.camera-raw-image"},
        {"dyn.a\xff", "dyn.a\xff"},
    };
    constexpr int kThreads = 4;
    // The outer vector gets its full size before the threads start. Each thread then appends to
    // its own inner vector, so the collecting needs no lock.
    std::vector<std::vector<F>> made(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run.
            threads.emplace_back([&, t] {
                // 50 rounds over four types make 200 factors per thread, 800 together, with the
                // threads asking for the same types at the same time.
                for (int round = 0; round < 50; ++round) {
                    for (const auto& c : cases) made[t].push_back(F::utiType(c.type));
                }
            });
        }
        // Reading the results is sound only after all threads have finished.
        for (auto& thread : threads) thread.join();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].type);
        const auto* first = made[0][i].payload<F::UTIType>();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->displayable, cases[i].type);
        EXPECT_EQ(first->processable, cases[i].processable);
        for (const auto& factors : made) {
            // Each round appends the types in table order, so type i recurs every four places: for
            // i = 1 these are 1, 5, 9 and so on up to 197.
            for (std::size_t j = i; j < factors.size(); j += std::size(cases)) {
                // Compares addresses, not contents, because equal but separate payloads would not
                // prove sharing.
                EXPECT_EQ(factors[j].payload<F::UTIType>(), first) << "one payload per type";
            }
        }
    }
    // As factors these two are equal, but their displayable names differ, so they cannot share a
    // payload.
    EXPECT_NE(made[0][1].payload<F::UTIType>(), made[0][2].payload<F::UTIType>()) << "two raw types stay two types";
}

TEST(DuplicateFactorTests, EveryArrangementIsKeptAsSet) {
    for (const auto arrangement : {ArrangementFactor::min, ArrangementFactor::mid, ArrangementFactor::max, ArrangementFactor::undefined}) {
        SCOPED_TRACE(rawValue(arrangement));
        F factor = F::size(4096, 10);
        // Starting from max shows that a later setting replaces the earlier one, including going
        // back to undefined.
        factor.setArrangementFactor(ArrangementFactor::max);
        factor.setArrangementFactor(arrangement);
        EXPECT_EQ(factor.arrangementFactor(), arrangement);
        const F copy = factor;
        EXPECT_EQ(copy.arrangementFactor(), arrangement);
    }
}

// The difference and the arrangement share the payload's last word: assigning or moving a factor
// of one payload shape over a factor of another must leave the new case and arrangement whole.
TEST(DuplicateFactorTests, AssigningOverAFactorOfAnotherShapeKeepsCaseAndArrangement) {
    // Takes the factor by value and returns the changed copy, so that a table entry can be built
    // in one expression.
    auto arranged = [](F factor, ArrangementFactor arrangement) {
        factor.setArrangementFactor(arrangement);
        return factor;
    };
    struct Shape {
        const char* what;
        F factor;
        // Empty for cases without an order, where setting an arrangement would stop the program.
        std::optional<ArrangementFactor> arrangement;  // for the orderable cases
    };
    const std::vector<Shape> shapes = {
        {"size, two words", arranged(F::size(4096, 4000), ArrangementFactor::max), ArrangementFactor::max},
        {"date", arranged(F::dateOfModification(dateAt(10)), ArrangementFactor::min), ArrangementFactor::min},
        {"bit rate, half a word", arranged(F::audioBitrate(320000), ArrangementFactor::mid), ArrangementFactor::mid},
        {"version, out of line", arranged(F::appVersion(Version(std::vector<std::int64_t>{3}), "3"), ArrangementFactor::undefined),
         ArrangementFactor::undefined},
        {"text, out of line", F::name("photo (2).jpg"), std::nullopt},
        {"flag, one byte", F::favorite(true), std::nullopt},
        {"cloud", F::cloud(F::CloudService::oneDrive), std::nullopt},
    };
    // Seven shapes over seven give 49 pairs, including each shape over itself.
    for (const auto& source : shapes) {
        for (const auto& target : shapes) {
            SCOPED_TRACE(std::string(source.what) + " over " + target.what);
            F copied = target.factor;
            copied = source.factor;
            F moved = target.factor;
            // The move needs a source of its own, because the table is constant and its entries
            // are still compared afterwards.
            F temporary = source.factor;
            moved = std::move(temporary);
            for (const F* result : {&copied, &moved}) {
                EXPECT_EQ(result->equivalenceDifference(), source.factor.equivalenceDifference());
                EXPECT_EQ(*result, source.factor);
                EXPECT_EQ(result->hash(), source.factor.hash());
                // Equality ignores the arrangement, so a lost one would pass the checks above and
                // needs this separate look.
                if (source.arrangement) {
                    EXPECT_EQ(result->arrangementFactor(), *source.arrangement);
                }
            }
        }
    }
}

TEST(DuplicateFactorTests, ArrangementBelongsToOrderedCasesAndTakesNoPartInEquality) {
    F newer = F::dateOfModification(dateAt(10));
    EXPECT_EQ(newer.arrangementFactor(), ArrangementFactor::undefined);
    newer.setArrangementFactor(ArrangementFactor::max);
    EXPECT_EQ(newer.arrangementFactor(), ArrangementFactor::max);
    // The left side is arranged as max and the right side is not, yet both equality and hash must
    // agree.
    EXPECT_EQ(newer, F::dateOfModification(dateAt(10)));
    EXPECT_EQ(newer.hash(), F::dateOfModification(dateAt(10)).hash());
    // Reading the arrangement of an unordered case is allowed and gives undefined; only setting it
    // stops the program.
    EXPECT_EQ(F::name("x").arrangementFactor(), ArrangementFactor::undefined);
    EXPECT_EQ(F::name("x").equivalenceDifference(), EquivalenceDifference::name);
}

TEST(DuplicateFactorDeathTests, MisuseStopsTheProgram) {
    // Each misuse runs in a child process, so the program ending there leaves the other checks
    // running.
    EXPECT_DEATH(
        {
            F name = F::name("x");
            name.setArrangementFactor(ArrangementFactor::min);
        },
        "Unreachable Condition");
    EXPECT_DEATH((void)(F::name("a") < F::name("b")), "Unreachable Condition");
    // Both cases have an order of their own, but a size and a rating cannot be ordered against
    // each other.
    EXPECT_DEATH((void)(F::size(1, 1) < F::rating(1.0F)), "Unreachable Condition");
}
