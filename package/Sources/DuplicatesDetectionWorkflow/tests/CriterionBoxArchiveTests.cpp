/*
 * Checks that boxed filtering and ordering criteria survive archiving, and that a box with an
 * unusable identifier gives an error instead of a box. Each case goes through roundTrip, which
 * archives an object and decodes it as the wanted box. The forged and damaged objects borrow a
 * real box's class name, so their entries reach the real box's decoding.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Encoder.h"

namespace quorin {
namespace {

// A stand-in writing any text under "identifier" with a box's class name, as a damaged or foreign
// session state could.
class ForgedBox final : public archive::Codable {
public:
    ForgedBox(std::string className, std::string identifier) : className_(std::move(className)), identifier_(std::move(identifier)) {}
    // The archive records this name, so the decoder takes the object for the box it names.
    std::string archiveClassName() const override { return className_; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeString("identifier", identifier_);
        return {};
    }

private:
    std::string className_, identifier_;
};

// A box archive whose identifier entry is a number, or missing.
class DamagedBox final : public archive::Codable {
public:
    DamagedBox(std::string className, bool writesNumber) : className_(std::move(className)), writesNumber_(writesNumber) {}
    std::string archiveClassName() const override { return className_; }
    Result<void> encode(archive::Encoder& encoder) const override {
        // With the flag off nothing is written and encoding still succeeds, so the failure the
        // test expects has to come from decoding.
        if (writesNumber_) encoder.encodeInt64("identifier", 3);
        return {};
    }

private:
    std::string className_;
    bool writesNumber_;
};

// An error from either step is returned to the caller. Registration happens on each call, so a
// test also works when run alone. Only the wanted box's class is allowed in decoding.
template <typename Box>
Result<std::shared_ptr<const Box>> roundTrip(const archive::CodablePtr& object) {
    registerDuplicatesDetectionWorkflowArchiveClasses();
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    options.allowedClasses = {Box::kArchiveClassName};
    return archive::unarchiveAs<Box>(*bytes, options);
}

// Takes the raw values as contiguous with similarAudio as the last; a criterion added after it
// would not be covered. Those from emptyExact on decode again, the ones before it do not.
TEST(CriterionBoxArchiveTests, EverySidebarCriterionRoundTripsAndOthersDecodeToNoBox) {
    for (int raw = 0; raw <= static_cast<int>(FilteringCriterion::similarAudio); ++raw) {
        const auto criterion = static_cast<FilteringCriterion>(raw);
        auto decoded = roundTrip<FilteringCriterionBox>(std::make_shared<FilteringCriterionBox>(criterion));
        const bool listed = raw >= static_cast<int>(FilteringCriterion::emptyExact);
        // An ASSERT, because the next line dereferences the decoded box.
        ASSERT_EQ(decoded.ok(), listed) << filteringCriterionIdentifier(criterion);
        if (listed) { EXPECT_EQ((*decoded)->boxed(), criterion); }
    }
    EXPECT_EQ(filteringCriterionIdentifier(FilteringCriterion::similarImages), "Similar Images");
    // Identifiers match exactly, case included: "Similar Images" is known, "Similar images" is
    // not.
    for (const char* text : {"images", "Similar images", ""}) {
        EXPECT_FALSE(roundTrip<FilteringCriterionBox>(std::make_shared<ForgedBox>(FilteringCriterionBox::kArchiveClassName, text)).ok())
            << text;
    }
}

// Raw values 0 to 3 are valid and 4 yields nothing. The short "by-size" and the same ending under
// another module's prefix are both refused, so the whole identifier counts.
TEST(CriterionBoxArchiveTests, OrderingBoxesRoundTripByTheirFullIdentifierOnly) {
    for (int raw = 0; raw < 4; ++raw) {
        const auto criterion = *orderingCriterionFromRawValue(raw);
        auto decoded = roundTrip<OrderingCriterionBox>(std::make_shared<OrderingCriterionBox>(criterion));
        ASSERT_TRUE(decoded.ok()) << raw;
        EXPECT_EQ((*decoded)->boxed(), criterion);
    }
    EXPECT_FALSE(orderingCriterionFromRawValue(4));
    for (const char* text : {"by-size", "other-module.equivalence-ordering-criterion.by-size"}) {
        EXPECT_FALSE(roundTrip<OrderingCriterionBox>(std::make_shared<ForgedBox>(OrderingCriterionBox::kArchiveClassName, text)).ok())
            << text;
    }
}

// A wrong type and a missing entry are treated alike: neither falls back to a default criterion.
TEST(CriterionBoxArchiveTests, ADamagedIdentifierDecodesToNoBoxOfEitherKind) {
    for (bool writesNumber : {true, false}) {
        SCOPED_TRACE(writesNumber ? "number" : "missing");
        EXPECT_FALSE(roundTrip<FilteringCriterionBox>(std::make_shared<DamagedBox>(FilteringCriterionBox::kArchiveClassName, writesNumber)).ok());
        EXPECT_FALSE(roundTrip<OrderingCriterionBox>(std::make_shared<DamagedBox>(OrderingCriterionBox::kArchiveClassName, writesNumber)).ok());
    }
}

}  // namespace
}  // namespace quorin
