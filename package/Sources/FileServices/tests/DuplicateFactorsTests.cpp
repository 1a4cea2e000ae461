#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateFactorFetching.h"
#include "FileServices/Sources/Differences/DuplicateFactors.h"
#include "FileServices/tests/DifferencesTestSupport.h"

using namespace quorin;
using D = EquivalenceDifference;
using F = DuplicateFactor;

namespace {

std::vector<D> keysInOrder(const DuplicateFactors& factors) {
    std::vector<D> differences;
    for (const auto& [difference, factor] : factors) {
        EXPECT_EQ(factor.equivalenceDifference(), difference);
        differences.push_back(difference);
    }
    return differences;
}

std::vector<D> keysInOrder(const std::map<D, F>& factors) {
    std::vector<D> differences;
    for (const auto& entry : factors) differences.push_back(entry.first);
    return differences;
}

// Every answer of the set about every difference is the map's: order, lookups, values, texts and
// arrangements.
void expectReadsAs(const DuplicateFactors& factors, const std::map<D, F>& reference, const std::string& step) {
    ASSERT_EQ(keysInOrder(factors), keysInOrder(reference)) << step;
    EXPECT_EQ(factors.size(), reference.size()) << step;
    auto expected = reference.begin();
    for (const auto& [difference, factor] : factors) {
        EXPECT_EQ(factor, expected->second) << step << ": " << difference.identifier();
        EXPECT_EQ(factor.arrangementFactor(), expected->second.arrangementFactor()) << step << ": " << difference.identifier();
        ++expected;
    }
    for (auto difference : D::all()) {
        const auto found = reference.find(difference);
        const auto arrangement = found == reference.end() ? ArrangementFactor::undefined : found->second.arrangementFactor();
        EXPECT_EQ(factors.arrangementFactor(difference), arrangement) << step << ": " << difference.identifier();
        EXPECT_EQ(factors.count(difference), reference.count(difference)) << step << ": " << difference.identifier();
        if (found == reference.end()) continue;
        EXPECT_EQ(factors.find(difference)->second, found->second) << step << ": " << difference.identifier();
        EXPECT_EQ(factors.at(difference).text(), found->second.text()) << step << ": " << difference.identifier();
    }
}

// One edit of a factor set, made alike on the set and on the map it stands for.
struct Edit {
    enum { arrange, emplace, assign, erase } kind;
    D difference;
    std::optional<F> factor;
    ArrangementFactor arrangement = ArrangementFactor::undefined;
};

void applyToBoth(const Edit& edit, DuplicateFactors& factors, std::map<D, F>& reference, const std::string& step) {
    switch (edit.kind) {
        case Edit::arrange:
            factors.setArrangementFactor(edit.difference, edit.arrangement);
            if (auto found = reference.find(edit.difference); found != reference.end()) {
                found->second.setArrangementFactor(edit.arrangement);
            }
            break;
        case Edit::emplace:
            EXPECT_EQ(factors.emplace(edit.difference, *edit.factor), reference.emplace(edit.difference, *edit.factor).second)
                << step;
            break;
        case Edit::assign:
            factors.insert_or_assign(edit.difference, *edit.factor);
            reference.insert_or_assign(edit.difference, *edit.factor);
            break;
        case Edit::erase:
            EXPECT_EQ(factors.erase(edit.difference), reference.erase(edit.difference)) << step;
            break;
    }
}

// A plain data file's facts, accessed at `accessSeconds`.
differencestest::FakeNodeFacts dataFile(std::int64_t accessSeconds) {
    differencestest::FakeNodeFacts file;
    file.accessDate = differencestest::dateAt(accessSeconds);
    file.extension = "dat";
    file.typeIdentifier = "public.data";
    return file;
}

// A handle that does not own the facts, so a test can change them under a set fetched from them.
std::shared_ptr<const DuplicateNodeFacts> unowned(const differencestest::FakeNodeFacts& facts) {
    return {std::shared_ptr<const DuplicateNodeFacts>(), &facts};
}

}  // namespace

// The set answers every question as the map it stands for would, after the same edits in the same
// order: iteration in the differences' order, lookups, a first emplace kept, a later assignment
// kept, erasures.
TEST(DuplicateFactorsTests, ReadsAsAMapAfterTheSameEdits) {
    const std::vector<Edit> edits = {
        {Edit::assign, D::size, F::size(4096, 10)},
        {Edit::emplace, D::album, F::album("first")},
        {Edit::emplace, D::name, F::name("b\xff.dat")},
        {Edit::emplace, D::album, F::album("second, not kept")},
        {Edit::assign, D::name, F::name("renamed")},
        {Edit::emplace, D::dateOfModification, F::dateOfModification(Date(std::chrono::seconds(5)))},
        {Edit::erase, D::rating, std::nullopt},
        {Edit::assign, D::utiType, F::utiType("public.data")},
        {Edit::erase, D::size, std::nullopt},
        {Edit::emplace, D::extension, F::extension("dat")},
    };
    DuplicateFactors factors;
    std::map<D, F> reference;
    for (const auto& edit : edits) {
        applyToBoth(edit, factors, reference, edit.difference.identifier());
        ASSERT_EQ(keysInOrder(factors), keysInOrder(reference));
    }
    EXPECT_EQ(factors.size(), reference.size());
    for (auto difference : D::all()) {
        const auto expected = reference.find(difference);
        const auto found = factors.find(difference);
        ASSERT_EQ(found == factors.end(), expected == reference.end()) << difference.identifier();
        EXPECT_EQ(factors.count(difference), reference.count(difference)) << difference.identifier();
        if (expected == reference.end()) {
            EXPECT_THROW((void)factors.at(difference), std::out_of_range) << difference.identifier();
            continue;
        }
        EXPECT_EQ(found->first, difference);
        EXPECT_EQ(found->second, expected->second) << difference.identifier();
        EXPECT_EQ(factors.at(difference).text(), expected->second.text()) << difference.identifier();
    }
    EXPECT_EQ(factors.at(D::album).text(), "first");
    EXPECT_EQ(factors.at(D::name).text(), "renamed");
}

TEST(DuplicateFactorsTests, AFactorOfAnotherCaseThanItsKeyIsNotStored) {
    DuplicateFactors factors;
    factors.insert_or_assign(D::size, F::size(1, 1));
    factors.shrinkToFit();
    EXPECT_EQ(factors.size(), 1U);
    EXPECT_DEATH(factors.insert_or_assign(D::album, F::artist("x")), "Unreachable Condition");
    EXPECT_DEATH((void)factors.emplace(D::name, F::path("/x")), "Unreachable Condition");
}

// A set fetched from a copy's facts reads some factors from them instead of keeping them; it still
// answers as the map of every fetched factor would, after the same edits in the same order:
// arrangements given to read and to kept factors, a refused emplace, read factors assigned,
// erased and emplaced again (which forgets the arrangement they had).
TEST(DuplicateFactorsTests, ASetFetchedFromFactsReadsAsTheMapOfItsFactorsAfterTheSameEdits) {
    auto file = dataFile(1'500'000'000);
    const auto facts = unowned(file);

    auto factors = fetchDuplicateFactors(facts);
    std::map<D, F> reference;
    for (auto difference : D::all()) {
        if (auto factor = fetchDuplicateFactor(difference, facts)) reference.emplace(difference, std::move(*factor));
    }
    ASSERT_TRUE(reference.count(D::dateOfAccess) && reference.count(D::extension) && reference.count(D::utiType));
    expectReadsAs(factors, reference, "fetched");

    const std::vector<Edit> edits = {
        {Edit::arrange, D::dateOfModification, std::nullopt, ArrangementFactor::max},
        {Edit::arrange, D::size, std::nullopt, ArrangementFactor::min},
        {Edit::arrange, D::dateOfAccess, std::nullopt, ArrangementFactor::mid},
        {Edit::arrange, D::rating, std::nullopt, ArrangementFactor::max},
        {Edit::emplace, D::name, F::name("not kept")},
        {Edit::assign, D::dateOfCreation, F::dateOfCreation(differencestest::dateAt(7))},
        {Edit::arrange, D::dateOfCreation, std::nullopt, ArrangementFactor::min},
        {Edit::erase, D::path, std::nullopt},
        {Edit::erase, D::path, std::nullopt},
        {Edit::assign, D::extension, F::extension("txt")},
        {Edit::erase, D::dateOfAccess, std::nullopt},
        {Edit::emplace, D::dateOfAccess, F::dateOfAccess(differencestest::dateAt(9))},
        {Edit::arrange, D::dateOfModification, std::nullopt, ArrangementFactor::undefined},
        {Edit::erase, D::name, std::nullopt},
    };
    for (const auto& edit : edits) {
        const std::string step = edit.difference.identifier() + " edit " + std::to_string(&edit - edits.data());
        applyToBoth(edit, factors, reference, step);
        expectReadsAs(factors, reference, step);
    }
    EXPECT_EQ(factors.at(D::extension).text(), "txt");
    EXPECT_EQ(factors.at(D::dateOfAccess), F::dateOfAccess(differencestest::dateAt(9)));
}

// What the set reads from the facts it keeps no copy of, so a change of the facts (which their
// sharers must never make) shows which factors are read: the dates, name, path and extension.
// Sizes stay as fetched: the matching engine may still change the sizes of a node whose facts
// these are.
TEST(DuplicateFactorsTests, ASetFetchedFromFactsReadsItsDatesAndTextsAndKeepsTheRest) {
    auto file = dataFile(1);
    const auto facts = unowned(file);
    const auto factors = fetchDuplicateFactors(facts);

    file.accessDate = differencestest::dateAt(2);
    file.creationDate = differencestest::dateAt(3);
    file.modificationDate = differencestest::dateAt(4);
    file.extension = "txt";
    file.name = "renamed.txt";
    file.fullPath = "/data/renamed.txt";
    file.disk = 1;
    file.exact = 1;
    file.typeIdentifier = "public.plain-text";
    for (D difference : {D::dateOfAccess, D::dateOfCreation, D::dateOfModification, D::extension, D::name, D::path}) {
        EXPECT_EQ(factors.at(difference), *fetchDuplicateFactor(difference, facts)) << difference.identifier();
    }
    EXPECT_EQ(factors.at(D::size), F::size(4096, 100));
    EXPECT_EQ(factors.at(D::size).payload<F::Size>()->exactSize, 100);
    EXPECT_EQ(factors.at(D::utiType), F::utiType("public.data"));
}

// A set moved from is left empty, whether it was moved into a new set or over an existing one: it
// neither lists nor reads factors from facts it no longer holds.
TEST(DuplicateFactorsTests, ASetMovedFromIsEmptyAndTheMovedToSetReadsAsTheOriginal) {
    auto file = dataFile(1'500'000'000);
    const auto facts = unowned(file);
    const auto original = fetchDuplicateFactors(facts);
    ASSERT_GT(original.size(), 2U);

    for (const bool assigning : {false, true}) {
        auto source = original;
        source.setArrangementFactor(D::dateOfAccess, ArrangementFactor::max);
        const auto expected = keysInOrder(source);
        DuplicateFactors target;
        if (assigning) {
            target.emplace(D::utiType, F::utiType("public.text"));
            target = std::move(source);
        } else {
            target = DuplicateFactors(std::move(source));
        }
        EXPECT_TRUE(source.empty()) << assigning;  // NOLINT(bugprone-use-after-move): the state left is the point
        EXPECT_EQ(source.size(), 0U) << assigning;
        EXPECT_TRUE(source.begin() == source.end()) << assigning;
        EXPECT_EQ(source.count(D::dateOfAccess), 0U) << assigning;
        EXPECT_EQ(source.arrangementFactor(D::dateOfAccess), ArrangementFactor::undefined) << assigning;
        EXPECT_EQ(keysInOrder(target), expected) << assigning;
        EXPECT_EQ(target.arrangementFactor(D::dateOfAccess), ArrangementFactor::max) << assigning;
        EXPECT_EQ(target.at(D::extension), *fetchDuplicateFactor(D::extension, facts)) << assigning;
    }
}
