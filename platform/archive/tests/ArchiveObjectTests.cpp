// Object graphs: shared references, cycles, allow-lists, hooks and context.

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "platform/archive/Archive.h"

using namespace archivetest;

// One leaf goes into both fields, and the test compares the decoded pointers, not the names,
// because two equal copies would both be called "shared". The allow-list names Test.Pair alone
// although the graph holds a Leaf too, so the options' list need not name a class found inside the
// pair.
TEST(ArchiveObjectTests, SharedReferenceDecodesToOneObject) {
    auto leaf = std::make_shared<Leaf>("shared");
    auto pair = std::make_shared<Pair>();
    pair->first = leaf;
    pair->second = leaf;
    auto bytes = archive(pair);
    ASSERT_TRUE(bytes.ok());
    auto decoded = unarchiveAs<Pair>(*bytes, options({"Test.Pair"}));
    ASSERT_TRUE(decoded.ok()) << quorin::describe(decoded.error());
    // Two null pointers compare equal, so without this check the next line would pass with nothing
    // decoded and the dereference after it would be undefined.
    ASSERT_NE(decoded->get()->first, nullptr);
    EXPECT_EQ(decoded->get()->first, decoded->get()->second);
    EXPECT_EQ(std::dynamic_pointer_cast<const Leaf>(decoded->get()->first)->name, "shared");
}

// a reaches b through next and b reaches a the same way, so following the references would not
// end. The encoder must answer with kCycle instead of bytes.
TEST(ArchiveObjectTests, CyclesAreRefusedOnEncode) {
    auto a = std::make_shared<Pair>();
    auto b = std::make_shared<Pair>();
    a->next = b;
    b->next = a;
    auto bytes = archive(a);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().code(), kCycle);
    b->next.reset();  // break the cycle so the pair can be freed
}

// A null root makes a valid archive: decoding succeeds and yields a null pointer, so ok() alone
// does not promise an object. The second half asks for the wrong type; Test.Leaf is on the
// allow-list there, so the failure comes from unarchiveAs<Pair> finding a Leaf and is reported as
// kTypeMismatch.
TEST(ArchiveObjectTests, NilRootAndTypedRoot) {
    auto bytes = archive(nullptr);
    ASSERT_TRUE(bytes.ok());
    auto decoded = unarchive(*bytes, options({}));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, nullptr);

    auto leafBytes = archive(std::make_shared<Leaf>("x"));
    ASSERT_TRUE(leafBytes.ok());
    auto wrongType = unarchiveAs<Pair>(*leafBytes, options({"Test.Leaf"}));
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().code(), kTypeMismatch);
}

TEST(ArchiveObjectTests, ClassesOutsideTheAllowListAreErrors) {
    auto box = std::make_shared<StrictBox>();
    auto pair = std::make_shared<Pair>();
    pair->first = std::make_shared<Leaf>("a");
    box->content = pair;  // the box's decoder only allows leaves
    auto bytes = archive(box);
    ASSERT_TRUE(bytes.ok());

    struct Case {
        const char* what;
        AllowedClasses allowed;
        std::int64_t code;
    };
    // The first row leaves out the root's class. The second allows both classes in the options,
    // yet the pair is still refused, because the options do not widen the list that the box's
    // decoder passes for its content.
    const Case cases[] = {
        {"root not allowed", {"Test.Pair"}, kClassNotAllowed},
        {"nested class not allowed by the box", {"Test.StrictBox", "Test.Pair"}, kClassNotAllowed},
    };
    for (const auto& c : cases) {
        auto decoded = unarchive(*bytes, options(c.allowed));
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.error().code(), c.code) << c.what;
    }

    // The name passes the allow-list but has no decoder registered under it, which must give
    // kUnknownClass and not kClassNotAllowed.
    struct Unregistered : Codable {
        std::string archiveClassName() const override { return "Test.Unregistered"; }
        quorin::Result<void> encode(Encoder&) const override { return {}; }
    };
    auto unknownBytes = archive(std::make_shared<Unregistered>());
    ASSERT_TRUE(unknownBytes.ok());
    auto unknown = unarchive(*unknownBytes, options({"Test.Unregistered"}));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code(), kUnknownClass);
}

TEST(ArchiveObjectTests, EncodeSubstitutionStoresTheStandIn) {
    auto pair = std::make_shared<Pair>();
    pair->first = std::make_shared<Bag>();  // a live object stored as a leaf naming it
    EncodeOptions encodeOptions;
    // The hook returns the object itself to leave it unchanged, as happens to the pair; returning
    // something else stores that in its place.
    encodeOptions.substitute = [](const CodablePtr& object) -> CodablePtr {
        if (object->archiveClassName() == "Test.Bag") return std::make_shared<Leaf>("stand-in");
        return object;
    };
    auto bytes = archive(pair, encodeOptions);
    ASSERT_TRUE(bytes.ok());
    auto decoded = unarchiveAs<Pair>(*bytes, options({"Test.Pair"}));
    ASSERT_TRUE(decoded.ok()) << quorin::describe(decoded.error());
    auto leaf = std::dynamic_pointer_cast<const Leaf>(decoded->get()->first);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->name, "stand-in");
}

TEST(ArchiveObjectTests, DecodeSubstitutionAndContext) {
    auto pair = std::make_shared<Pair>();
    pair->first = std::make_shared<Leaf>("raw");
    auto bytes = archive(pair);
    ASSERT_TRUE(bytes.ok());

    auto o = options({"Test.Pair"});
    // On decoding, the hook works on built objects and may fail, hence the Result. The leaf "raw"
    // comes back as "raw+resolved" with one suffix, so the replacement is not fed through the hook
    // again.
    o.substitute = [](const CodablePtr& object) -> quorin::Result<CodablePtr> {
        if (auto leaf = std::dynamic_pointer_cast<const Leaf>(object)) {
            return CodablePtr(std::make_shared<Leaf>(leaf->name + "+resolved"));
        }
        return object;
    };
    auto decoded = unarchiveAs<Pair>(*bytes, o);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(std::dynamic_pointer_cast<const Leaf>(decoded->get()->first)->name, "raw+resolved");

    // The hook's own error must reach the caller with its domain kept, unlike an encoder's
    // failure, which arrives wrapped in kEncodingFailed.
    o.substitute = [](const CodablePtr&) -> quorin::Result<CodablePtr> {
        return quorin::Error("Test.Hook", 9, "refused");
    };
    auto refused = unarchive(*bytes, o);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().domain(), "Test.Hook");

    auto bag = std::make_shared<Bag>();
    auto bagBytes = archive(bag);
    ASSERT_TRUE(bagBytes.ok());
    auto withContext = options({"Test.Bag"});
    // Stays empty if the probe is not run, so the comparison below also proves that the context
    // reached the bag's decoder.
    std::string seen;
    withContext.context = Probe([&](const Decoder& d) { seen = d.className(); });
    ASSERT_TRUE(unarchive(*bagBytes, withContext).ok());
    EXPECT_EQ(seen, "Test.Bag");
}

// The failing object sits one level below the root, so its error has to travel up through the
// pair. The outer error says kEncodingFailed and keeps the original as underlying, which is
// checked for null before it is read.
TEST(ArchiveObjectTests, EncoderFailureEndsTheArchive) {
    struct Failing : Codable {
        std::string archiveClassName() const override { return "Test.Failing"; }
        quorin::Result<void> encode(Encoder&) const override { return quorin::Error("Test.Failing", 1, "no"); }
    };
    auto pair = std::make_shared<Pair>();
    pair->first = std::make_shared<Failing>();
    auto bytes = archive(pair);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().code(), kEncodingFailed);
    ASSERT_NE(bytes.error().underlying(), nullptr);
    EXPECT_EQ(bytes.error().underlying()->domain(), "Test.Failing");
}

namespace {

// A tree whose nodes point back at their parent through conditional references.
struct TreeNode : Codable {
    std::string name;
    std::vector<std::shared_ptr<TreeNode>> children;
    // Weak, because the parent owns its children through shared pointers and a strong link back
    // would keep both alive for good.
    std::weak_ptr<const TreeNode> parent;
    CodablePtr extra;                 // encoded conditionally too
    // Records what the decoder returned for the parent before the owner sets the real link, so a
    // test can still see it afterwards.
    bool decodedParentWasNull = false;

    std::string archiveClassName() const override { return "Test.TreeNode"; }
    quorin::Result<void> encode(Encoder& encoder) const override {
        encoder.encodeString("name", name);
        ItemArray links;
        for (const auto& child : children) links.emplace_back(CodablePtr(child));
        encoder.encodeItem("children", links);
        encoder.encodeConditionalObject("parent", parent.lock());
        encoder.encodeConditionalObject("extra", extra);
        return {};
    }
    static quorin::Result<std::shared_ptr<TreeNode>> decode(Decoder& decoder) {
        auto node = std::make_shared<TreeNode>();
        node->name = decoder.decodeString("name")->value_or("");
        auto parent = decoder.decodeConditionalObject("parent", {"Test.TreeNode"});
        if (!parent.ok()) return parent.error();
        node->decodedParentWasNull = *parent == nullptr;
        // extra is decoded before children, so when it names a later sibling, the sibling is
        // wanted here first, and the owner's children array must afterwards yield the same object.
        auto extra = decoder.decodeConditionalObject("extra", {"Test.TreeNode", "Test.Leaf"});
        if (!extra.ok()) return extra.error();
        node->extra = *extra;
        auto links = decoder.decodeItem("children", {"Test.TreeNode"});
        if (!links.ok()) return links.error();
        for (const auto& link : *(*links)->get<ItemArray>()) {
            // The item's pointer is taken as one to a const node, while the owner has to set
            // parent on it, so constness is cast away.
            auto child = std::const_pointer_cast<TreeNode>(std::dynamic_pointer_cast<const TreeNode>(*link.get<CodablePtr>()));
            child->parent = node;  // back-pointers are set by the owner
            node->children.push_back(child);
        }
        return node;
    }
};

}  // namespace

TEST(ArchiveObjectTests, ConditionalReferencesStoreOnlyWhatIsStoredAnyway) {
    auto root = std::make_shared<TreeNode>();
    root->name = "root";
    auto child = std::make_shared<TreeNode>();
    child->name = "child";
    child->parent = root;
    root->children.push_back(child);
    auto sibling = std::make_shared<TreeNode>();
    sibling->name = "sibling";
    sibling->parent = root;
    root->children.push_back(sibling);
    child->extra = sibling;                           // stored later, unconditionally: a reference
    sibling->extra = std::make_shared<Leaf>("loose");  // stored nowhere else: nil

    auto bytes = archive(root);
    ASSERT_TRUE(bytes.ok()) << quorin::describe(bytes.error());
    // The raw document is counted because a nil extra after decoding would look the same if the
    // leaf had been stored without a reference to it. Root, child and sibling remain.
    auto document = nlohmann::json::from_cbor(*bytes);
    EXPECT_EQ(document["$objects"].size(), 3u);  // the loose leaf is not in the archive

    ClassRegistry registry;
    registry.add<TreeNode>("Test.TreeNode");
    registry.add<Leaf>("Test.Leaf");
    DecodeOptions o;
    o.allowedClasses = {"Test.TreeNode"};
    o.registry = &registry;
    auto decoded = unarchiveAs<TreeNode>(*bytes, o);
    ASSERT_TRUE(decoded.ok()) << quorin::describe(decoded.error());
    const auto& r = **decoded;
    ASSERT_EQ(r.children.size(), 2u);
    EXPECT_TRUE(r.children[0]->decodedParentWasNull);  // the parent was still being decoded
    EXPECT_EQ(r.children[0]->parent.lock().get(), &r);
    EXPECT_EQ(r.children[0]->extra, r.children[1]);
    EXPECT_EQ(r.children[1]->extra, nullptr);
}

TEST(ArchiveObjectTests, StandInsPassAllowListsAsWhatTheyAreReplacedWith) {
    // The box admits only leaves; an encode substitution stored a bag (a stand-in) in its place.
    auto box = std::make_shared<StrictBox>();
    box->content = std::make_shared<Bag>();
    auto bytes = archive(box);
    ASSERT_TRUE(bytes.ok());

    auto plain = options({"Test.StrictBox"});
    auto refused = unarchive(*bytes, plain);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kClassNotAllowed);

    struct Case {
        const char* what;
        std::function<CodablePtr()> replacement;
        bool decodes;
    };
    // The third row returns a fresh Bag, so being listed in standInClasses does not admit a class
    // by itself; what the hook returns is checked against the box's list.
    const Case cases[] = {
        {"replaced by an allowed class", [] { return CodablePtr(std::make_shared<Leaf>("resolved")); }, true},
        {"replaced by a class the box does not allow", [] { return CodablePtr(std::make_shared<Pair>()); }, false},
        {"left as it is", [] { return CodablePtr(std::make_shared<Bag>()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options({"Test.StrictBox"});
        o.standInClasses = {"Test.Bag"};
        o.substitute = [&c](const CodablePtr& object) -> quorin::Result<CodablePtr> {
            if (object->archiveClassName() == "Test.Bag") return c.replacement();
            return object;
        };
        auto decoded = unarchiveAs<StrictBox>(*bytes, o);
        ASSERT_EQ(decoded.ok(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(std::dynamic_pointer_cast<const Leaf>(decoded->get()->content)->name, "resolved");
        } else {
            EXPECT_EQ(decoded.error().code(), kClassNotAllowed);
        }
    }
}
