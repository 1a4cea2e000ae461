// libFuzzer target: decodes arbitrary bytes as a keyed archive. Every input must give a value or an
// Error; a crash, a hang, an exception or a sanitizer report is a bug.
//
// Run with scripts/fuzz.sh archive; by hand (from the repository root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     platform/archive/*.cpp platform/error/*.cpp platform/archive/fuzz/ArchiveDecodeFuzz.cpp \
//     -o build/ArchiveDecodeFuzz
//   build/ArchiveDecodeFuzz -max_total_time=60 platform/archive/fuzz/corpus/ArchiveDecodeFuzz

#include <cstddef>
#include <cstdint>

#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace {

using namespace quorin::archive;

const AllowedClasses kAllowed{"Fuzz.Node", "Fuzz.Leaf"};

// Reads every key in every way a class decoder might, so all decoding paths see the input.
struct Node : Codable {
    std::string archiveClassName() const override { return "Fuzz.Node"; }
    quorin::Result<void> encode(Encoder&) const override { return {}; }
    static quorin::Result<std::shared_ptr<Node>> decode(Decoder& decoder);
};

struct Leaf : Node {
    std::string archiveClassName() const override { return "Fuzz.Leaf"; }
    static quorin::Result<std::optional<std::string>> textIn(const Decoder& decoder) { return decoder.decodeString("text"); }
    static quorin::Result<std::shared_ptr<Leaf>> decode(Decoder& decoder) {
        auto text = textIn(decoder);
        if (!text.ok()) return text.error();
        return std::make_shared<Leaf>();
    }
};

quorin::Result<std::shared_ptr<Node>> Node::decode(Decoder& decoder) {
    for (const auto& key : decoder.keys()) {
        (void)decoder.decodeBool(key);
        (void)decoder.decodeInt16(key);
        (void)decoder.decodeInt64(key);
        (void)decoder.decodeUInt64(key);
        (void)decoder.decodeFloat(key);
        (void)decoder.decodeDouble(key);
        (void)decoder.decodeString(key);
        (void)decoder.decodeData(key);
        (void)decoder.decodeJSON(key);
        (void)decoder.decodeConditionalObject(key, kAllowed);
        (void)decoder.decodeTexts(key);
        (void)decoder.readObjectInPlace<Leaf>(key, "Fuzz.Leaf", kAllowed, &Leaf::textIn);
        auto item = decoder.decodeItem(key, kAllowed);
        if (!item.ok()) return item.error();
    }
    return std::make_shared<Node>();
}

const ClassRegistry& registry() {
    static ClassRegistry r;
    static const bool filled = [] {
        r.add<Node>("Fuzz.Node");
        r.add<Leaf>("Fuzz.Leaf");
        return true;
    }();
    (void)filled;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeOptions options;
    options.allowedClasses = kAllowed;
    options.registry = &registry();
    options.limits.maxBytes = 1 << 20;
    auto decoded = unarchive(Bytes(data, data + size), options);
    (void)decoded;
    return 0;
}
