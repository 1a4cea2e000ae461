// Finding a class's decoder by name: every registered name and no other, the latest decoder of a
// name, and lookups on several threads while classes are still being added.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixtures.h"
#include "platform/archive/ClassRegistry.h"

using namespace archivetest;

namespace {

std::string className(int i) { return "Test.Class" + std::to_string(i); }

// A decoder that answers with a leaf naming `tag`, so a test can tell decoders apart by decoding.
ClassDecoder taggedDecoder(const std::string& tag) {
    return [tag](Decoder&) -> Result<CodablePtr> { return CodablePtr(std::make_shared<Leaf>(tag)); };
}

// The tag of the leaf an archive holding one object of class `name` decodes to through `registry`;
// "none" when it does not decode.
std::string decodedTag(const ClassRegistry& registry, const std::string& name) {
    const nlohmann::json document{{"$archiver", "QuorinKeyedArchive"},
                                  {"$version", 1},
                                  {"$top", {{"$ref", 0}}},
                                  {"$objects", {{{"$class", name}, {"$keys", nlohmann::json::object()}}}}};
    DecodeOptions options;
    options.allowedClasses = {name};
    options.registry = &registry;
    auto decoded = unarchiveAs<Leaf>(nlohmann::json::to_cbor(document), options);
    return decoded.ok() ? (*decoded)->name : "none";
}

}  // namespace

TEST(ClassRegistryTests, EveryRegisteredNameIsFoundAndNoOtherWhateverHowManyThereAre) {
    ClassRegistry registry;
    // Enough names that the table is replaced by larger ones several times along the way.
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
        registry.add(className(i), taggedDecoder(className(i)));
        // Every name added so far is still found after each addition.
        for (int j = 0; j <= i; j += 37) ASSERT_TRUE(registry.contains(className(j))) << j << " after " << i;
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(decodedTag(registry, className(i)), className(i));
    }
    const std::string text = "Test.Class12 and more";
    const char* const absent[] = {"", "Test.Class", "Test.Class300", "Test.Class1 ", "test.class1", "Test.Class01"};
    for (const char* name : absent) EXPECT_EQ(registry.find(name), nullptr) << '"' << name << '"';
    // A name inside a longer text is found by its bytes alone, not read past its end.
    EXPECT_EQ(registry.find(std::string_view(text).substr(0, 12)), registry.find("Test.Class12"));
    EXPECT_EQ(registry.find(std::string_view(text).substr(0, 11)), registry.find("Test.Class1"));
    EXPECT_NE(registry.find("Test.Class12"), registry.find("Test.Class1"));
}

TEST(ClassRegistryTests, AddingANameAgainReplacesItsDecoderAndKeepsTheEarlierOneCallable) {
    ClassRegistry registry;
    registry.add("Test.Replaced", taggedDecoder("first"));
    const ClassDecoder* first = registry.find("Test.Replaced");
    ASSERT_NE(first, nullptr);
    // A reader on another thread may still be running the decoder it found: the replacement calls
    // the earlier one after it was replaced.
    registry.add("Test.Replaced", [first](Decoder& decoder) -> Result<CodablePtr> {
        auto earlier = (*first)(decoder);
        if (!earlier.ok()) return earlier.error();
        return CodablePtr(std::make_shared<Leaf>("second after " + dynamic_cast<const Leaf&>(**earlier).name));
    });
    EXPECT_NE(registry.find("Test.Replaced"), first);
    EXPECT_EQ(decodedTag(registry, "Test.Replaced"), "second after first");
}

TEST(ClassRegistryTests, ANameDecodesAsTheClassRegisteredForItUntilAnotherDecoderReplacesIt) {
    ClassRegistry registry;
    EXPECT_FALSE(registry.decodesAs<Leaf>("Test.Leaf"));
    registry.add<Leaf>("Test.Leaf");
    registry.add<Pair>("Test.Pair");
    EXPECT_TRUE(registry.decodesAs<Leaf>("Test.Leaf"));
    EXPECT_FALSE(registry.decodesAs<Pair>("Test.Leaf"));
    EXPECT_TRUE(registry.decodesAs<Pair>("Test.Pair"));
    EXPECT_FALSE(registry.decodesAs<Leaf>("Test.Other"));
    registry.add("Test.Leaf", taggedDecoder("hand-written"));
    EXPECT_FALSE(registry.decodesAs<Leaf>("Test.Leaf"));
    registry.add<Leaf>("Test.Leaf");
    EXPECT_TRUE(registry.decodesAs<Leaf>("Test.Leaf"));
}

TEST(ClassRegistryTests, ReadersOnOtherThreadsFindEveryClassOnceAddedWhileMoreAreAdded) {
    ClassRegistry registry;
    constexpr int kCount = 400;
    constexpr int kReaders = 3;
    std::atomic<int> started{0};
    std::atomic<int> added{0};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            ++started;
            // The last pass runs after every class was added.
            bool last = false;
            do {
                last = added.load() == kCount;
                const int known = added.load();
                for (int i = r; i < known; i += kReaders) {
                    if (decodedTag(registry, className(i)) != className(i)) wrong = true;
                }
                if (registry.find(className(kCount))) wrong = true;
            } while (!last);
        });
    }
    while (started.load() < kReaders) std::this_thread::yield();
    for (int i = 0; i < kCount; ++i) {
        registry.add(className(i), taggedDecoder(className(i)));
        added.store(i + 1);
    }
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(wrong.load());
}
