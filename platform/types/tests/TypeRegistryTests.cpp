/*
 * Exercises the registry through its public calls, mostly on the process-wide instance and once on
 * a small table without the MIME database. The shared instance keeps what it learns, so tests run
 * in one process can find types that an earlier one looked up. Expectations for types outside the
 * table depend on the MIME database Qt finds on the machine.
 */
#include "platform/types/TypeRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using quorin::types::ItemKind;
using quorin::types::TypeRegistry;
namespace ids = quorin::types::identifiers;

namespace {

TypeRegistry& registry() { return TypeRegistry::shared(); }

}  // namespace

TEST(TypeRegistryTests, BuiltInTableIsClosedAndAcyclic) {
    const auto& table = TypeRegistry::builtInDeclarations();
    std::set<std::string> identifiersSeen;
    for (const auto& declaration : table) {
        EXPECT_TRUE(identifiersSeen.insert(declaration.identifier).second) << "declared twice: " << declaration.identifier;
    }
    for (const auto& declaration : table) {
        for (const auto& parent : declaration.conformsTo) {
            EXPECT_TRUE(identifiersSeen.count(parent)) << declaration.identifier << " names unknown parent " << parent;
            // The child already reaches its parent, so a way back would close a cycle. A type
            // naming itself as parent fails too, because every type conforms to itself.
            EXPECT_FALSE(registry().conformsTo(parent, declaration.identifier)) << "cycle through " << declaration.identifier;
        }
    }
}

TEST(TypeRegistryTests, ExtensionsMapWithoutRegardToCase) {
    struct Case {
        const char* extension;
        const char* expected;
    };
    // The made-up zzqqxnotatype is meant to miss both the table and the MIME database and so fall
    // back to public.data.
    const Case cases[] = {
        {"jpg", ids::jpeg},   {"JPG", ids::jpeg},   {"Jpeg", ids::jpeg},    {"png", ids::png},
        {"HEIC", ids::heic},  {"pict", ids::pict},  {"mp3", ids::mp3},      {"m4a", ids::mpeg4Audio},
        {"json", ids::json},  {"xml", ids::xml},    {"html", ids::html},    {"pdf", ids::pdf},
        {"", ids::data},      {"zzqqxnotatype", ids::data},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry().typeForExtension(c.extension), c.expected) << c.extension;
    }
}

TEST(TypeRegistryTests, ConformanceIsReflexiveTransitiveAndDirected) {
    struct Case {
        const char* type;
        const char* family;
        bool conforms;
    };
    // The jpeg and image pair is tried both ways because the walk follows parents only. An unknown
    // identifier equals itself before any lookup, yet has no parents that could lead to
    // public.item.
    const Case cases[] = {
        {ids::jpeg, ids::jpeg, true},
        {ids::jpeg, ids::image, true},
        {ids::jpeg, ids::data, true},
        {ids::jpeg, ids::item, true},
        {ids::image, ids::jpeg, false},
        {ids::json, ids::text, true},
        {ids::xml, ids::text, true},
        {ids::html, ids::text, true},
        {ids::xmlPropertyList, ids::text, true},
        {ids::mp3, ids::audio, true},
        {ids::mp3, ids::movie, false},
        {"public.mpeg-4", ids::movie, true},
        {"public.zip-archive", ids::archive, true},
        {"com.apple.disk-image-udif", ids::archive, true},
        {ids::applicationBundle, ids::package, true},
        {ids::applicationBundle, ids::bundle, true},
        {ids::photosLibrary, ids::package, true},
        {ids::folder, ids::directory, true},
        {ids::folder, ids::data, false},
        {"com.example.unknown", "com.example.unknown", true},
        {"com.example.unknown", ids::item, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry().conformsTo(c.type, c.family), c.conforms) << c.type << " -> " << c.family;
    }
}

TEST(TypeRegistryTests, ItemKindDecidesBeforeTheName) {
    struct Case {
        const char* name;
        ItemKind kind;
        const char* expected;
    };
    // Trip.jpg as a directory is public.folder because a JPEG type is no package, and Tool.app as
    // a regular file is public.data because its type descends from public.directory. The standard
    // library treats .jpg as a bare name without extension.
    const Case cases[] = {
        {"Trip.jpg", ItemKind::directory, ids::folder},
        {"Trip", ItemKind::directory, ids::folder},
        {"Tool.app", ItemKind::directory, ids::applicationBundle},
        {"Photos Library.photoslibrary", ItemKind::directory, ids::photosLibrary},
        {"Tool.app", ItemKind::regularFile, ids::data},
        {"Trip.JPG", ItemKind::regularFile, ids::jpeg},
        {".jpg", ItemKind::regularFile, ids::data},
        {"Trip.jpg", ItemKind::symbolicLink, ids::symlink},
        {"fifo.jpg", ItemKind::other, ids::item},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry().typeForItem(c.name, c.kind), c.expected) << c.name;
    }
}

TEST(TypeRegistryTests, UnknownExtensionsAreLearntFromTheMimeDatabase) {
    // Both extensions are missing from the built-in table; their MIME types place them.
    const auto wma = registry().typeForExtension("WMA");
    EXPECT_EQ(wma.rfind("dyn.mime.", 0), 0u) << wma;
    EXPECT_TRUE(registry().conformsTo(wma, ids::audio));
    // Answered from the learnt map, where the first call stored the key in lower case.
    EXPECT_EQ(registry().typeForExtension("wma"), wma);

    const auto odt = registry().typeForExtension("odt");
    EXPECT_TRUE(registry().conformsTo(odt, ids::archive)) << odt;  // an OpenDocument file is a ZIP
    const auto declaration = registry().declaration(odt);
    ASSERT_TRUE(declaration.has_value());
    // Holds only while no other extension of the same MIME type has been looked up in this
    // process, since that would be appended to the list.
    EXPECT_EQ(declaration->pathExtensions, std::vector<std::string>{"odt"});
}

TEST(TypeRegistryTests, ARegistryWithoutTheMimeDatabaseKnowsOnlyItsTable) {
    TypeRegistry small({{"public.item", "", {}, {}, {}}, {"public.data", "", {"public.item"}, {"bin"}, {}}}, false);
    EXPECT_EQ(small.typeForExtension("BIN"), "public.data");
    // The shared registry may already know wma, but learnt types belong to one instance and this
    // one never asks the database.
    EXPECT_EQ(small.typeForExtension("wma"), "public.data");
    EXPECT_FALSE(small.declaration("public.jpeg").has_value());
}

TEST(TypeRegistryTests, ConcurrentLookupsAgree) {
    const char* extensions[] = {"wma", "odt", "ods", "opus", "jpg", "xcf"};
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread fills its own element through a reference
    // that stays valid.
    std::vector<std::vector<std::string>> answers(4);
    for (auto& answer : answers) {
        threads.emplace_back([&answer, &extensions] {
            for (const char* extension : extensions) {
                // Threads may learn the same extension together; whichever stores it first decides
                // the answer for all of them.
                answer.push_back(registry().typeForExtension(extension));
                (void)registry().conformsTo(answer.back(), ids::data);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, answers.front());
    }
}
