#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace

// The set answers every question as the map it stands for would, after the same edits in the same
// order: iteration in the differences' order, lookups, a first emplace kept, a later assignment
// kept, erasures. So does a set made for a copy's facts, whose texts read from those facts it keeps
// as marks: they read back equal to the factors put in, kept texts and marks mixed in one order.
TEST(DuplicateFactorsTests, ReadsAsAMapAfterTheSameEdits) {
    differencestest::FakeNodeFacts fake;
    fake.extension = "txt";
    const auto facts = std::make_shared<const differencestest::FakeNodeFacts>(fake);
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
        {Edit::emplace, D::path, F::path(facts)},
        {Edit::erase, D::name, std::nullopt},
        {Edit::emplace, D::name, F::name(facts)},
        {Edit::emplace, D::name, F::name("not kept")},
        {Edit::emplace, D::path, F::path("/not/kept")},
        {Edit::assign, D::name, F::name("renamed")},
        {Edit::emplace, D::dateOfModification, F::dateOfModification(Date(std::chrono::seconds(5)))},
        {Edit::erase, D::rating, std::nullopt},
        {Edit::assign, D::utiType, F::utiType("public.data")},
        {Edit::erase, D::size, std::nullopt},
        {Edit::emplace, D::extension, F::extension("dat")},
        {Edit::assign, D::extension, F::extension(facts)},
        {Edit::assign, D::path, F::path(facts)},
    };
    for (const bool ofFacts : {false, true}) {
        SCOPED_TRACE(ofFacts ? "a set made for the facts" : "a set of kept factors");
        DuplicateFactors factors = ofFacts ? DuplicateFactors(facts) : DuplicateFactors();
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
            ASSERT_EQ(factors.size(), reference.size());
        }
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
            EXPECT_EQ(found->second.textFacts(), expected->second.textFacts()) << difference.identifier();
            EXPECT_EQ(factors.at(difference).text(), expected->second.text()) << difference.identifier();
            // Walking on from a found entry meets what walking from the start meets after it.
            auto walked = factors.begin();
            while (walked->first != difference) ++walked;
            EXPECT_EQ(walked, found) << difference.identifier();
        }
        EXPECT_EQ(factors.at(D::album).text(), "first");
        EXPECT_EQ(factors.at(D::name).text(), "renamed");
        EXPECT_EQ(factors.at(D::path).text(), "/data/file");
        EXPECT_EQ(factors.at(D::extension).text(), "txt");
    }
}

TEST(DuplicateFactorsTests, AFactorOfAnotherCaseThanItsKeyIsNotStored) {
    DuplicateFactors factors;
    factors.insert_or_assign(D::size, F::size(1, 1));
    factors.shrinkToFit();
    EXPECT_EQ(factors.size(), 1U);
    EXPECT_DEATH(factors.insert_or_assign(D::album, F::artist("x")), "Unreachable Condition");
    EXPECT_DEATH((void)factors.emplace(D::name, F::path("/x")), "Unreachable Condition");
}
