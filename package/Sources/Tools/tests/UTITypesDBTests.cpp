/*
 * Builds the type database from a few wanted identifiers and a small registry, then checks which
 * types it holds and how they are found by identifier and by path extension. Parents come in
 * through the types that name them, so the wanted list need not mention them. The last test runs
 * the same checks of order and lookup on the shared database, which is reached through a future.
 */
#include "Tools/Sources/UTITypesDB.h"

#include <gtest/gtest.h>

#include <algorithm>

using quorin::UTITypesDB;
using quorin::types::TypeRegistry;

TEST(UTITypesDBTests, ParentsAreAddedDepthFirstAndUndeclaredRootsLeftOut) {
    TypeRegistry registry({{"public.item", "", {}, {}, {}},
                           {"public.data", "data", {"public.item"}, {}, {}},
                           {"public.image", "image", {"public.data", "public.missing"}, {}, {}},
                           {"public.jpeg", "JPEG", {"public.image"}, {"jpg", "JPG", "jpeg"}, {"image/jpeg"}},
                           {"public.png", "PNG", {"public.image"}, {"png"}, {}}},
                          false);
    // public.png brings in public.image, then public.data, then public.item; public.jpeg then
    // finds its parents already there and adds only itself.
    const auto db = UTITypesDB::build({"public.png", "com.example.undeclared", "public.jpeg"}, registry);

    std::vector<std::string> ids;
    for (const auto& description : db.allDescriptions()) ids.push_back(description->identifier());
    // The list is sorted by identifier, whatever order the types were added in.
    EXPECT_EQ(ids, (std::vector<std::string>{"public.data", "public.image", "public.item", "public.jpeg", "public.png"}));
    EXPECT_EQ(db.descriptionsByID().count("com.example.undeclared"), 0u);
    EXPECT_EQ(db.descriptionsByID().count("public.missing"), 0u);

    const auto& item = db.descriptionsByID().at("public.item");
    EXPECT_FALSE(item->description().has_value());
    EXPECT_FALSE(item->importer().has_value());
    EXPECT_EQ(db.descriptionsByID().at("public.jpeg")->pathExtensions(), (std::vector<std::string>{"jpg", "JPG", "jpeg"}));

    // JPG and jpg land in one list; a type listing both spellings appears there twice.
    ASSERT_EQ(db.descriptionsByPathExtension().count("jpg"), 1u);
    EXPECT_EQ(db.descriptionsByPathExtension().at("jpg").size(), 2u);
    // Extensions are folded to lower case as keys, while the description keeps the spellings it
    // was declared with.
    EXPECT_EQ(db.descriptionsByPathExtension().count("JPG"), 0u);
}

TEST(UTITypesDBTests, SharedDatabaseHoldsTheRegistryTable) {
    const auto result = UTITypesDB::futureSharedUTITypesDB().wait();
    ASSERT_TRUE(result.ok());
    const auto db = *result;
    ASSERT_TRUE(db);
    // Equal sizes mean that no built-in declaration is dropped or merged with another.
    EXPECT_EQ(db->allDescriptions().size(), TypeRegistry::builtInDeclarations().size());
    EXPECT_TRUE(std::is_sorted(db->allDescriptions().begin(), db->allDescriptions().end(),
                               [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); }));
    ASSERT_EQ(db->descriptionsByPathExtension().count("heic"), 1u);
    EXPECT_EQ(db->descriptionsByPathExtension().at("heic").front()->identifier(), "public.heic");
    // Compares the pointers: a second request must give the same database, not an equal copy.
    EXPECT_EQ(*UTITypesDB::futureSharedUTITypesDB().wait(), db);
}
