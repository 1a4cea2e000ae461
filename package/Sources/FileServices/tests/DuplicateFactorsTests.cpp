#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileServices/Sources/Differences/DuplicateFactors.h"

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

}  // namespace

// The set answers every question as the map it stands for would, after the same edits in the same
// order: iteration in the differences' order, lookups, a first emplace kept, a later assignment
// kept, erasures.
TEST(DuplicateFactorsTests, ReadsAsAMapAfterTheSameEdits) {
    struct Edit {
        enum { emplace, assign, erase } kind;
        D difference;
        std::optional<F> factor;
    };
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
        switch (edit.kind) {
            case Edit::emplace:
                EXPECT_EQ(factors.emplace(edit.difference, *edit.factor), reference.emplace(edit.difference, *edit.factor).second)
                    << edit.difference.identifier();
                break;
            case Edit::assign:
                factors.insert_or_assign(edit.difference, *edit.factor);
                reference.insert_or_assign(edit.difference, *edit.factor);
                break;
            case Edit::erase:
                EXPECT_EQ(factors.erase(edit.difference), reference.erase(edit.difference)) << edit.difference.identifier();
                break;
        }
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
