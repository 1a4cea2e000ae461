/*
 * Turns the bytes of a keyed archive back into an object graph. A bounded parse gives a CBOR tree,
 * checkEnvelope validates the outer map and fills one slot for each entry of the object table, and
 * the top value is then followed as a reference. Decoding recurses: objectAt resolves a reference
 * to a slot, decodeObject runs the registered class decoder on that slot's keys, and the decoder
 * can come back for nested values. The slots and the depth counter are the state shared by these
 * calls; they let repeated references reuse an object, expose cycles and bound the recursion. No
 * reference can be followed before checkEnvelope has filled the slots.
 */
#include "platform/archive/ArchiveReader.h"

#include <optional>
#include <string_view>

#include "platform/archive/Decoder.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

using Kind = CborTree::Kind;

constexpr std::string_view kClassKey = wire::kClassKey;
constexpr std::string_view kKeysKey = wire::kKeysKey;

Error malformed(const std::string& what) { return archiveError(kMalformed, "Malformed archive: " + what); }

}  // namespace

Result<CborTree> parseBoundedCbor(const Bytes& data, const Limits& limits, std::span<const CborTree::ParsedRun> runs) {
    // The size is compared before any parsing, so an oversized input costs no tree. Exactly
    // maxBytes is still accepted.
    if (data.size() > limits.maxBytes) {
        return archiveError(kTooLarge, "Archive of " + std::to_string(data.size()) + " bytes is over the limit of " +
                                           std::to_string(limits.maxBytes));
    }
    // The envelope's own levels come on top of the caller's limit: with maxDepth 10 the parser
    // gets 10 + kEnvelopeDepth. The error below names the limit the caller set, not that sum;
    // other parse errors pass through unchanged.
    auto parsed = CborTree::parse(data, limits.maxDepth + wire::kEnvelopeDepth, runs);
    if (!parsed.ok() && parsed.error().code() == kTooDeep) {
        return archiveError(kTooDeep, "Archive nests deeper than " + std::to_string(limits.maxDepth));
    }
    return parsed;
}

// Options and registry are held by reference, so both must outlive the reader.
ArchiveReader::ArchiveReader(const DecodeOptions& options)
    : options_(options), registry_(options.registry ? *options.registry : ClassRegistry::shared()) {}

// References, dictionaries and JSON values are each marked by a map with a single marker key. A
// map holding the marker plus another key does not match, nor does an empty map.
bool ArchiveReader::isMapWithOnly(Index value, std::string_view key) const {
    if (document_.kind(value) != Kind::map) return false;
    const auto entries = document_.entries(value);
    return entries.size() == 1 && entries.front().key == key;
}

// Works from the outside in and stops at the first mismatch. Filling the slots is a side effect
// the rest of the reader depends on, and their class names are views obtained from document_, so
// document_ must not be replaced while slots are in use.
Result<CborTree::Index> ArchiveReader::checkEnvelope() {
    const Index top = CborTree::root();
    if (document_.kind(top) != Kind::map) return malformed("the top is not a map");
    auto archiver = document_.find(top, wire::kArchiverKey);
    if (!archiver || document_.kind(*archiver) != Kind::text || document_.text(*archiver) != wire::kArchiverName) {
        return malformed("not a keyed archive");
    }
    auto version = document_.find(top, wire::kVersionKey);
    if (!version || !document_.isInteger(*version)) return malformed("no format version");
    const std::int64_t versionNumber = document_.signedValue(*version);
    // Versions 1 to kVersion are accepted. A newer one gets its own error code, so a caller can
    // tell it from damaged data.
    if (versionNumber < 1) return malformed("bad format version");
    if (versionNumber > wire::kVersion) {
        return archiveError(kUnsupportedVersion, "Archive format version " + std::to_string(versionNumber) + " is newer than " +
                                                     std::to_string(wire::kVersion));
    }
    auto objects = document_.find(top, wire::kObjectsKey);
    if (!objects || document_.kind(*objects) != Kind::array) return malformed("no object table");
    const std::size_t count = document_.at(*objects).size;
    // Tested before the slots are allocated, so the object limit also bounds that memory.
    if (count > options_.limits.maxObjects) return archiveError(kTooLarge, "Archive holds " + std::to_string(count) + " objects");
    slots_.assign(count, Slot{});
    Index object = document_.firstElement(*objects);
    for (auto& slot : slots_) {
        // This size test is what makes entries[0] and entries[1] below valid.
        if (document_.kind(object) != Kind::map || document_.at(object).size != 2) {
            return malformed("an object entry is not a map of two keys");
        }
        const auto entries = document_.entries(object);
        std::optional<Index> className;
        std::optional<Index> keys;
        // Maps are sorted by key: a written object holds its class and then its keys, which two
        // comparisons tell; any other object is looked into as a map.
        if (entries[0].key == kClassKey && entries[1].key == kKeysKey) {
            className = entries[0].value;
            keys = entries[1].value;
        } else {
            className = document_.find(object, kClassKey);
            keys = document_.find(object, kKeysKey);
        }
        if (!className || document_.kind(*className) != Kind::text) return malformed("an object has no class name");
        if (!keys || document_.kind(*keys) != Kind::map) return malformed("an object has no key map");
        slot.className = document_.text(*className);
        // Only the position of the key map is kept. Nothing is decoded until a reference reaches
        // the slot, so an unreferenced object needs the right shape but no registered class.
        slot.keys = *keys;
        object = document_.nextElement(object);
    }
    const auto topValue = document_.find(top, wire::kTopKey);
    if (!topValue) return malformed("no top value");
    return *topValue;
}

Result<CodablePtr> ArchiveReader::read(const Bytes& data) {
    auto parsed = parseBoundedCbor(data, options_.limits);
    if (!parsed.ok()) return parsed.error();
    return read(std::move(*parsed));
}

Result<CodablePtr> ArchiveReader::read(CborTree document) {
    // Stored first, because checkEnvelope and all later steps read the tree through document_.
    document_ = std::move(document);
    auto envelope = checkEnvelope();
    if (!envelope.ok()) return envelope.error();
    const Index top = *envelope;
    // A null top value is a valid archive of no object: the result is ok and holds an empty
    // pointer, which callers must tell apart from an error.
    if (document_.kind(top) == Kind::null) return CodablePtr();
    return objectAt(top, options_.allowedClasses);
}

Result<CodablePtr> ArchiveReader::objectAt(Index reference, const AllowedClasses& allowed, Containing containing) {
    if (!isMapWithOnly(reference, wire::kRefKey)) return archiveError(kTypeMismatch, "Expected an object reference");
    const Index target = document_.entries(reference).front().value;
    if (document_.kind(target) != Kind::unsignedInteger) return archiveError(kTypeMismatch, "Expected an object reference");
    const std::uint64_t index = document_.at(target).number;
    // With 3 slots, 0 to 2 are valid and 3 is a bad reference. The 64-bit number is tested before
    // it is narrowed to size_t, so a huge index cannot wrap into range.
    if (index >= slots_.size()) return archiveError(kBadReference, "Reference to object " + std::to_string(index) + " of " + std::to_string(slots_.size()));
    return decodeObject(static_cast<std::size_t>(index), allowed, containing);
}

bool ArchiveReader::substitutes(std::string_view className) const {
    return options_.substitute && (!options_.substitutesStandInsOnly || options_.standInClasses.contains(className));
}

std::optional<std::size_t> ArchiveReader::slotReadableInPlace(Index reference, std::string_view className,
                                                             const AllowedClasses& allowed) const {
    // Makes the tests of objectAt and decodeObject, but answers nullopt where those would report
    // an error; a caller that then takes the ordinary path gets the exact error there.
    if (substitutes(className) || depth_ >= options_.limits.maxDepth || !isMapWithOnly(reference, wire::kRefKey)) return std::nullopt;
    const Index target = document_.entries(reference).front().value;
    if (document_.kind(target) != Kind::unsignedInteger || document_.at(target).number >= slots_.size()) return std::nullopt;
    const auto index = static_cast<std::size_t>(document_.at(target).number);
    const Slot& slot = slots_[index];
    if (slot.inProgress || slot.className != className || !allowed.contains(className)) return std::nullopt;
    return index;
}

// Does the bookkeeping decodeObject does around a class decoder, so objects nested in these keys
// count against maxDepth and a reference back to this slot is seen as a cycle. Nothing is checked
// here: the slot must come from slotReadableInPlace.
CborTree::Index ArchiveReader::beginInPlace(std::size_t slot) {
    slots_[slot].inProgress = true;
    ++depth_;
    return slots_[slot].keys;
}

// Stores no object and leaves `decoded` alone, so reading in place gives later references nothing
// to share.
void ArchiveReader::endInPlace(std::size_t slot) {
    --depth_;
    slots_[slot].inProgress = false;
}

Result<CodablePtr> ArchiveReader::decodeObject(std::size_t index, const AllowedClasses& allowed, Containing containing) {
    // The name is looked at in the document, and copied only into a message.
    const std::string_view className = slots_[index].className;
    // The allow-list is checked on every reference, also for objects decoded before under a wider list.
    // A stand-in is checked as the object the substitution hook replaced it with.
    const bool isAllowed = allowed.contains(className);
    const bool isStandIn = !isAllowed && options_.standInClasses.contains(className);
    if (!isAllowed && !isStandIn) {
        return archiveError(kClassNotAllowed, "Class \"" + std::string(className) + "\" is not allowed here");
    }
    auto checked = [&](const CodablePtr& object) -> Result<CodablePtr> {
        if (isStandIn && (!object || !allowed.count(object->archiveClassName()))) {
            return archiveError(kClassNotAllowed, "Stand-in \"" + std::string(className) + "\" is replaced by an object not allowed here");
        }
        return object;
    };
    Slot& slot = slots_[index];
    // The flag and not the pointer marks a finished slot, since a substitution hook may leave a
    // null object as its result.
    if (slot.decoded) return checked(slot.object);
    if (slot.inProgress) {
        if (containing == Containing::readsAsNull) return CodablePtr();
        return archiveError(kCycle, "Object of class \"" + std::string(className) + "\" contains itself");
    }
    // The object table is flat, so a chain of references from 0 to 1 to 2 adds nothing to the
    // nesting the parser limited. This counter bounds that recursion: with maxDepth 2, the third
    // object in the chain is refused.
    if (depth_ >= options_.limits.maxDepth) return archiveError(kTooDeep, "Objects nest deeper than " + std::to_string(options_.limits.maxDepth));
    const ClassDecoder* classDecoder = registry_.find(className);
    if (!classDecoder) return archiveError(kUnknownClass, "No class is registered as \"" + std::string(className) + "\"");

    slot.inProgress = true;
    ++depth_;
    Decoder decoder(*this, className, slot.keys);
    std::optional<Result<CodablePtr>> decoded;
    try {
        decoded.emplace((*classDecoder)(decoder));
    } catch (const std::exception& e) {
        // A class decoder that throws on hostile data must not end the process.
        decoded.emplace(archiveError(kMalformed, "Decoding \"" + std::string(className) + "\" threw: " + e.what()));
    }
    // Reached after a caught exception too, since the handler only fills `decoded`. Without this
    // reset the slot would read as a cycle from then on.
    --depth_;
    slots_[index].inProgress = false;
    // A failure is not stored, so another reference to the same slot runs the decoder again.
    if (!decoded->ok()) return decoded->error();
    if (!**decoded) return archiveError(kMissingValue, "Decoder of \"" + std::string(className) + "\" gave no object");
    CodablePtr object = std::move(**decoded);
    // The slot keeps what the hook returned, so later references share the replacement and the
    // hook is not run for them again.
    if (substitutes(className)) {
        auto substituted = options_.substitute(object);
        if (!substituted.ok()) return substituted.error();
        object = std::move(*substituted);
    }
    slots_[index].object = object;
    slots_[index].decoded = true;
    return checked(object);
}

Result<Item> ArchiveReader::itemOf(Index value, const AllowedClasses& allowed) {
    switch (document_.kind(value)) {
        case Kind::null:
            return Item(Nil{});
        case Kind::boolean:
            return Item(document_.at(value).boolean);
        case Kind::negativeInteger:
            return Item(document_.signedValue(value));
        case Kind::unsignedInteger: {
            const std::uint64_t u = document_.at(value).number;
            // Values up to INT64_MAX become int64_t, so 5 gets the same Item type as -5; only
            // larger ones, such as 2^63, stay uint64_t.
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Item(static_cast<std::int64_t>(u));
            return Item(u);
        }
        case Kind::floating:
            return Item(document_.doubleValue(value));
        case Kind::text:
            return Item(std::string(document_.text(value)));
        case Kind::bytes: {
            const auto bytes = document_.bytes(value);
            return Item(Bytes(bytes.begin(), bytes.end()));
        }
        case Kind::array: {
            ItemArray array;
            array.reserve(document_.at(value).size);
            for (Index element = document_.firstElement(value); element < document_.at(value).end;
                 element = document_.nextElement(element)) {
                auto item = itemOf(element, allowed);
                if (!item.ok()) return item.error();
                array.push_back(std::move(*item));
            }
            return Item(std::move(array));
        }
        case Kind::map: {
            if (isMapWithOnly(value, wire::kRefKey)) {
                auto object = objectAt(value, allowed);
                if (!object.ok()) return object.error();
                return Item(std::move(*object));
            }
            // front() is reached only with exactly one entry. For other maps `only` falls back to
            // the map itself and goes unused, as both branches below require isMapWithOnly.
            const Index only = document_.at(value).size == 1 ? document_.entries(value).front().value : value;
            if (isMapWithOnly(value, wire::kDictKey) && document_.kind(only) == Kind::map) {
                ItemDictionary members;
                // Members are taken from the inner map directly, not by calling itemOf on it. A
                // dictionary whose single key happens to equal kRefKey therefore stays a
                // dictionary.
                for (const auto& entry : document_.entries(only)) {
                    auto item = itemOf(entry.value, allowed);
                    if (!item.ok()) return item.error();
                    members.emplace(std::string(entry.key), std::move(*item));
                }
                return Item(std::move(members));
            }
            if (isMapWithOnly(value, wire::kJsonKey)) {
                auto json = jsonOf(only);
                if (!json.ok()) return json.error();
                return Item(std::move(*json));
            }
            return malformed("a map value of unknown shape");
        }
    }
    return malformed("an unreadable value");
}

// A JSON value's maps come out with their members sorted by name, one per name, as the document holds them.
Result<nlohmann::ordered_json> ArchiveReader::jsonOf(Index value) const {
    // Marker keys have no meaning inside a JSON value: a map becomes a plain object even if its
    // only key is kRefKey. No archived object is decoded here, which is why no allow-list is
    // passed.
    switch (document_.kind(value)) {
        case Kind::null:
            return nlohmann::ordered_json(nullptr);
        case Kind::boolean:
            return nlohmann::ordered_json(document_.at(value).boolean);
        case Kind::negativeInteger:
            return nlohmann::ordered_json(document_.signedValue(value));
        case Kind::unsignedInteger:
            return nlohmann::ordered_json(document_.at(value).number);
        case Kind::floating:
            return nlohmann::ordered_json(document_.doubleValue(value));
        case Kind::text:
            return nlohmann::ordered_json(std::string(document_.text(value)));
        case Kind::bytes:
            // Leaves the switch for the error at the end; one byte string at any depth fails the
            // whole JSON value.
            break;
        case Kind::array: {
            auto array = nlohmann::ordered_json::array();
            for (Index element = document_.firstElement(value); element < document_.at(value).end;
                 element = document_.nextElement(element)) {
                auto json = jsonOf(element);
                if (!json.ok()) return json.error();
                array.push_back(std::move(*json));
            }
            return array;
        }
        case Kind::map: {
            auto object = nlohmann::ordered_json::object();
            for (const auto& entry : document_.entries(value)) {
                auto json = jsonOf(entry.value);
                if (!json.ok()) return json.error();
                object.emplace(std::string(entry.key), std::move(*json));
            }
            return object;
        }
    }
    return archiveError(kNotJSON, "A JSON value holds binary data");
}

Result<CodablePtr> unarchive(const Bytes& data, const DecodeOptions& options) {
    ArchiveReader reader(options);
    return reader.read(data);
}

}  // namespace quorin::archive
