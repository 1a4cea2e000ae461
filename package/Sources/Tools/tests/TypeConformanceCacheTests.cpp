/*
 * Counts how often type conformance questions reach the lookup function behind the cache, first
 * from one thread and then from eight. The lambdas replace the real type table, so the counter
 * shows what the cache passed on rather than answered from memory. Later tests put questions to
 * the shared registry and pin the answer that there is no system photo library.
 */
#include "Tools/Sources/TypeConformanceCache.h"

#include "Tools/Sources/PhotoLibraryLookups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using quorin::TypeConformanceCache;

TEST(TypeConformanceCacheTests, EachOrderedPairIsAskedOnce) {
    std::atomic<int> asked{0};
    TypeConformanceCache cache([&](std::string_view type, std::string_view family) {
        ++asked;
        return type == "public.jpeg" && family == "public.image";
    });
    EXPECT_TRUE(cache.isType("public.jpeg", "public.image"));
    EXPECT_TRUE(cache.isType("public.jpeg", "public.image"));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_FALSE(cache.isType("public.image", "public.jpeg"));  // the reverse pair is its own question
    EXPECT_EQ(asked.load(), 2);
}

TEST(TypeConformanceCacheTests, ConcurrentCallersShareOneAnswer) {
    std::atomic<int> asked{0};
    TypeConformanceCache cache([&](std::string_view, std::string_view) {
        ++asked;
        return true;
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // The remainder gives ten families, "0" to "9", so the 800 calls ask about ten pairs.
            for (int j = 0; j < 100; ++j) EXPECT_TRUE(cache.isType("a", std::to_string(j % 10)));
        });
    }
    for (auto& thread : threads) thread.join();
    // Exactly ten: threads that miss on the same pair at the same moment must still cause one
    // lookup between them.
    EXPECT_EQ(asked.load(), 10);
}

TEST(TypeConformanceCacheTests, SharedCacheAnswersFromTheRegistry) {
    EXPECT_TRUE(quorin::TZUTType::isType("public.json", "public.text"));
    EXPECT_TRUE(quorin::TZUTType::isType("public.heic", "public.image"));
    EXPECT_FALSE(quorin::TZUTType::isType("public.text", "public.json"));
}

TEST(PhotoLibraryLookupsTests, LinuxHasNoSystemLibrary) {
    EXPECT_FALSE(quorin::PhotoLibraryLookups::systemLibraryURL().has_value());
    EXPECT_FALSE(quorin::PhotoLibraryLookups::itemAtUrlIsSystemPhotosLibrary("/home/u/Pictures/Photos Library.photoslibrary"));
    EXPECT_FALSE(quorin::PhotoLibraryPropertiesExtractor("/x.photoslibrary").isSystemLibrary());
}
