/*
 * Gives the archive tests a registry of four small classes and the options to decode them. Leaf,
 * Pair and StrictBox write their fields under fixed keys and read them back under the same ones;
 * Pair and StrictBox pass their own allow-list for the objects below them. Bag writes through a
 * caller's function and, when decoded, hands its decoder to the Probe in the options' context.
 * options() joins the registry to a test's top-level allow-list.
 */
#pragma once
// Small archivable classes shared by the archive tests.

#include <memory>
#include <optional>
#include <functional>
#include <string>

#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace archivetest {

using namespace quorin::archive;
using quorin::Result;

struct Leaf : Codable {
    std::string name;
    explicit Leaf(std::string n = {}) : name(std::move(n)) {}
    std::string archiveClassName() const override { return "Test.Leaf"; }
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeString("name", name);
        return {};
    }
    static Result<std::shared_ptr<Leaf>> decode(Decoder& decoder) {
        auto name = decoder.decodeString("name");
        if (!name.ok()) return name.error();
        // An absent name becomes an empty string; a name that is not text has already returned its
        // error.
        return std::make_shared<Leaf>(name->value_or(""));
    }
};

// Holds two links that may point at the same leaf, and an optional link to another pair.
struct Pair : Codable {
    std::shared_ptr<const Codable> first, second, next;
    std::string archiveClassName() const override { return "Test.Pair"; }
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeObject("first", first);
        encoder.encodeObject("second", second);
        // A null first or second is still written, as nil, while a null next leaves no key at all.
        if (next) encoder.encodeObject("next", next);
        return {};
    }
    static Result<std::shared_ptr<Pair>> decode(Decoder& decoder) {
        auto pair = std::make_shared<Pair>();
        // Test.Bag is not listed, so a pair whose next is a bag can be archived but not decoded.
        const AllowedClasses allowed{"Test.Leaf", "Test.Pair"};
        for (auto [key, slot] : {std::pair{"first", &pair->first}, {"second", &pair->second}, {"next", &pair->next}}) {
            auto object = decoder.decodeObject(key, allowed);
            if (!object.ok()) return object.error();
            *slot = *object;
        }
        return pair;
    }
};

// A class whose decoder only allows leaves below it.
struct StrictBox : Codable {
    std::shared_ptr<const Codable> content;
    std::string archiveClassName() const override { return "Test.StrictBox"; }
    Result<void> encode(Encoder& encoder) const override {
        encoder.encodeObject("content", content);
        return {};
    }
    static Result<std::shared_ptr<StrictBox>> decode(Decoder& decoder) {
        auto box = std::make_shared<StrictBox>();
        auto content = decoder.decodeObject("content", {"Test.Leaf"});
        if (!content.ok()) return content.error();
        box->content = *content;
        return box;
    }
};

// Stores whatever its encode function writes; decoding keeps the decoder's view for inspection.
struct Bag : Codable {
    std::function<void(Encoder&)> write;
    std::string archiveClassName() const override { return "Test.Bag"; }
    Result<void> encode(Encoder& encoder) const override {
        if (write) write(encoder);
        return {};
    }
};

// The decode context of a bag is a probe that reads the bag's keys.
using Probe = std::function<void(const Decoder&)>;

inline ClassRegistry& testRegistry() {
    static ClassRegistry registry;
    // The initializer of a local static runs once, so the classes are added on the first call and
    // not again.
    static const bool filled = [] {
        registry.add<Leaf>("Test.Leaf");
        registry.add<Pair>("Test.Pair");
        registry.add<StrictBox>("Test.StrictBox");
        registry.add("Test.Bag", [](Decoder& decoder) -> Result<CodablePtr> {
            // any_cast matches the stored type exactly: a bare lambda in the context is ignored
            // without an error, so tests wrap theirs in Probe(...).
            if (const auto* probe = std::any_cast<Probe>(&decoder.context())) (*probe)(decoder);
            return CodablePtr(std::make_shared<Bag>());
        });
        return true;
    }();
    (void)filled;
    return registry;
}

inline DecodeOptions options(AllowedClasses allowed) {
    DecodeOptions o;
    o.allowedClasses = std::move(allowed);
    o.registry = &testRegistry();
    return o;
}

}  // namespace archivetest
