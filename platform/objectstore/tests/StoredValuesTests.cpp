/*
 * Saves a handful of sample objects to an SQLite store on disk and checks that each attribute
 * comes back with the same kind and value. The cases are a table of rows; a saved object carries
 * its row number in "order", and the fetch sorts by it, so the object at a position belongs to the
 * case at that position. Writing and reading use separate coordinators on the same file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "TestModel.h"

using namespace testmodel;

namespace {

// One attribute of every type, and the order the rows are read back in.
const char* const kAttributes[] = {"integer", "flag", "real", "text", "moment", "bytes", "archive"};

std::shared_ptr<const Model> makeSampleModel() {
    auto model = std::make_shared<Model>("Samples");
    model->entity("Sample")
        .attribute("order", AttributeType::integer64)
        .attribute("integer", AttributeType::integer64)
        .attribute("flag", AttributeType::boolean)
        .attribute("real", AttributeType::doubleValue)
        .attribute("text", AttributeType::string)
        .attribute("moment", AttributeType::date)
        .attribute("bytes", AttributeType::binary)
        .transformable("archive", "SampleTransformer");
    if (auto finished = model->finish(); !finished) std::abort();
    return model;
}

// A row's values, in the order of kAttributes.
struct StoredRowCase {
    const char* name;
    // Needs one value for each name in kAttributes, at the same position: the test indexes this
    // list by attribute without checking its length.
    std::vector<Value> values;
};

std::vector<StoredRowCase> storedRowCases() {
    using std::int64_t;
    // The explicit length keeps all three characters; built from the literal alone, the string
    // would stop at the zero byte and hold just "a".
    const std::string withZero("a\0b", 3);
    return {
        {"nothing stored", {Value(), Value(), Value(), Value(), Value(), Value(), Value()}},
        // Empty bytes are left out: they are bound from a null pointer, which stores no value.
        {"zeros and empties", {int64_t(0), false, 0.0, std::string(), Date{0}, Value(), Value()}},
        {"ordinary values", {int64_t(42), true, 2.5, std::string("name.txt"), Date{1'700'000'000'123'456}, Bytes{1, 2, 3}, Bytes{9}}},
        {"extremes",
         {std::numeric_limits<int64_t>::min(), true, -1e300, std::string("\xc3\xa9t\xc3\xa9"), Date{-86'400'000'001},
          Bytes(1000, 0xff), Bytes{0, 0, 0}}},
        {"zero bytes inside", {std::numeric_limits<int64_t>::max(), false, 1e-300, withZero, Date{1}, Bytes{0, 1, 0}, Bytes{0}}},
    };
}

}  // namespace

TEST(StoredValuesTest, EveryTypeOfValueReadsBackAsItWasSaved) {
    const auto dir = makeTempDir();
    const auto url = dir / "samples.db";
    const auto model = makeSampleModel();
    const auto cases = storedRowCases();
    auto queue = std::make_shared<ManualQueue>(true);
    {
        auto coordinator = PersistentStoreCoordinator::create(model);
        ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, url, StoreOptions::defaultOptions()).ok());
        auto context = ManagedObjectContext::create(coordinator, queue);
        for (std::size_t row = 0; row < cases.size(); ++row) {
            auto sample = context->insertNewObject("Sample");
            // Ties the object to its case, since a fetch without a sort promises no row order.
            sample->setValue("order", static_cast<std::int64_t>(row));
            for (std::size_t i = 0; i < std::size(kAttributes); ++i) sample->setValue(kAttributes[i], cases[row].values[i]);
        }
        ASSERT_TRUE(context->save().ok());
    }
    // Read back through a new coordinator, so every value comes from the file.
    auto coordinator = PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(coordinator->addPersistentStore(StoreType::sqlite, url, StoreOptions::defaultOptions()).ok());
    auto context = ManagedObjectContext::create(coordinator, queue);
    FetchRequest request;
    request.entityName = "Sample";
    request.sortDescriptors = {{"order", true}};
    auto samples = context->execute(request);
    ASSERT_TRUE(samples.ok());
    // Fatal on a mismatch, because the loop below indexes the fetched objects by case number.
    ASSERT_EQ(samples->size(), cases.size());
    for (std::size_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases[row].name);
        for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
            SCOPED_TRACE(kAttributes[i]);
            const Value read = (*samples)[row]->value(kAttributes[i]);
            // The index tells which kind of value is held, so a flag that came back as an integer
            // is reported as a changed type and not just as an unequal value.
            EXPECT_EQ(read.index(), cases[row].values[i].index());
            EXPECT_EQ(read, cases[row].values[i]);
        }
    }
    // The context goes before the coordinator it was made on, and both go before the directory
    // that holds their file.
    context.reset();
    coordinator.reset();
    std::filesystem::remove_all(dir);
}
