#include "platform/archive/ArchiveReader.h"

#include "platform/archive/Decoder.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

// Builds the document like nlohmann's own DOM parser, but stops at the nesting limit before the
// reader recurses any deeper, and reports errors instead of throwing.
class BoundedSax : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
    BoundedSax(nlohmann::json& root, std::size_t maxDepth) : Base(root, false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t length) { return enter() && Base::start_object(length); }
    bool end_object() { --depth_; return Base::end_object(); }
    bool start_array(std::size_t length) { return enter() && Base::start_array(length); }
    bool end_array() { --depth_; return Base::end_array(); }

    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        if (++depth_ > maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

Error malformed(const std::string& what) { return archiveError(kMalformed, "Malformed archive: " + what); }

bool isMapWithOnly(const nlohmann::json& value, const char* key) {
    return value.is_object() && value.size() == 1 && value.contains(key);
}

}  // namespace

Result<nlohmann::json> parseBoundedCbor(const Bytes& data, const Limits& limits) {
    if (data.size() > limits.maxBytes) {
        return archiveError(kTooLarge, "Archive of " + std::to_string(data.size()) + " bytes is over the limit of " +
                                           std::to_string(limits.maxBytes));
    }
    nlohmann::json document;
    BoundedSax sax(document, limits.maxDepth + wire::kEnvelopeDepth);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(data, &sax, nlohmann::json::input_format_t::cbor, true);
    } catch (const std::exception& e) {
        // The reader reports through the SAX; this only catches what it throws regardless
        // (allocation failure, excessive sizes).
        return malformed(e.what());
    }
    if (sax.tooDeep()) return archiveError(kTooDeep, "Archive nests deeper than " + std::to_string(limits.maxDepth));
    if (!parsed || sax.is_errored()) return malformed("not valid CBOR or truncated");
    return document;
}

ArchiveReader::ArchiveReader(const DecodeOptions& options)
    : options_(options), registry_(options.registry ? *options.registry : ClassRegistry::shared()) {}

Result<void> ArchiveReader::checkEnvelope() {
    if (!document_.is_object()) return malformed("the top is not a map");
    auto archiver = document_.find(wire::kArchiverKey);
    if (archiver == document_.end() || !archiver->is_string() || archiver->get<std::string>() != wire::kArchiverName) {
        return malformed("not a keyed archive");
    }
    auto version = document_.find(wire::kVersionKey);
    if (version == document_.end() || !version->is_number_integer()) return malformed("no format version");
    if (version->get<std::int64_t>() < 1) return malformed("bad format version");
    if (version->get<std::int64_t>() > wire::kVersion) {
        return archiveError(kUnsupportedVersion, "Archive format version " + version->dump() + " is newer than " +
                                                     std::to_string(wire::kVersion));
    }
    auto objects = document_.find(wire::kObjectsKey);
    if (objects == document_.end() || !objects->is_array()) return malformed("no object table");
    if (objects->size() > options_.limits.maxObjects) {
        return archiveError(kTooLarge, "Archive holds " + std::to_string(objects->size()) + " objects");
    }
    for (const auto& object : *objects) {
        if (!object.is_object() || object.size() != 2) return malformed("an object entry is not a map of two keys");
        auto className = object.find(wire::kClassKey);
        auto keys = object.find(wire::kKeysKey);
        if (className == object.end() || !className->is_string()) return malformed("an object has no class name");
        if (keys == object.end() || !keys->is_object()) return malformed("an object has no key map");
    }
    if (!document_.contains(wire::kTopKey)) return malformed("no top value");
    return {};
}

Result<CodablePtr> ArchiveReader::read(const Bytes& data) {
    auto parsed = parseBoundedCbor(data, options_.limits);
    if (!parsed.ok()) return parsed.error();
    document_ = std::move(*parsed);
    auto envelope = checkEnvelope();
    if (!envelope.ok()) return envelope.error();
    slots_.assign(document_[wire::kObjectsKey].size(), Slot{});
    const auto& top = document_[wire::kTopKey];
    if (top.is_null()) return CodablePtr();
    return objectAt(top, options_.allowedClasses);
}

Result<CodablePtr> ArchiveReader::objectAt(const nlohmann::json& reference, const AllowedClasses& allowed,
                                           Containing containing) {
    if (!isMapWithOnly(reference, wire::kRefKey) || !reference[wire::kRefKey].is_number_unsigned()) {
        return archiveError(kTypeMismatch, "Expected an object reference");
    }
    auto index = reference[wire::kRefKey].get<std::uint64_t>();
    if (index >= slots_.size()) return archiveError(kBadReference, "Reference to object " + std::to_string(index) + " of " + std::to_string(slots_.size()));
    return decodeObject(static_cast<std::size_t>(index), allowed, containing);
}

Result<CodablePtr> ArchiveReader::decodeObject(std::size_t index, const AllowedClasses& allowed, Containing containing) {
    const auto& entry = document_[wire::kObjectsKey][index];
    const auto& className = entry[wire::kClassKey].get_ref<const std::string&>();
    // The allow-list is checked on every reference, also for objects decoded before under a wider list.
    // A stand-in is checked as the object the substitution hook replaced it with.
    const bool isStandIn = !allowed.count(className) && options_.standInClasses.count(className);
    if (!allowed.count(className) && !isStandIn) {
        return archiveError(kClassNotAllowed, "Class \"" + className + "\" is not allowed here");
    }
    auto checked = [&](const CodablePtr& object) -> Result<CodablePtr> {
        if (isStandIn && (!object || !allowed.count(object->archiveClassName()))) {
            return archiveError(kClassNotAllowed, "Stand-in \"" + className + "\" is replaced by an object not allowed here");
        }
        return object;
    };
    Slot& slot = slots_[index];
    if (slot.decoded) return checked(slot.object);
    if (slot.inProgress) {
        if (containing == Containing::readsAsNull) return CodablePtr();
        return archiveError(kCycle, "Object of class \"" + className + "\" contains itself");
    }
    if (depth_ >= options_.limits.maxDepth) return archiveError(kTooDeep, "Objects nest deeper than " + std::to_string(options_.limits.maxDepth));
    auto classDecoder = registry_.find(className);
    if (!classDecoder) return archiveError(kUnknownClass, "No class is registered as \"" + className + "\"");

    slot.inProgress = true;
    ++depth_;
    Decoder decoder(*this, className, entry[wire::kKeysKey]);
    Result<CodablePtr> decoded = archiveError(kMalformed, "not decoded");
    try {
        decoded = classDecoder(decoder);
    } catch (const std::exception& e) {
        // A class decoder that throws on hostile data must not end the process.
        decoded = archiveError(kMalformed, std::string("Decoding \"") + className + "\" threw: " + e.what());
    }
    --depth_;
    slots_[index].inProgress = false;
    if (!decoded.ok()) return decoded.error();
    if (!*decoded) return archiveError(kMissingValue, "Decoder of \"" + className + "\" gave no object");
    CodablePtr object = std::move(*decoded);
    if (options_.substitute) {
        auto substituted = options_.substitute(object);
        if (!substituted.ok()) return substituted.error();
        object = std::move(*substituted);
    }
    slots_[index].object = object;
    slots_[index].decoded = true;
    return checked(object);
}

Result<Item> ArchiveReader::itemOf(const nlohmann::json& value, const AllowedClasses& allowed) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
            return Item(Nil{});
        case T::boolean:
            return Item(value.get<bool>());
        case T::number_integer:
            return Item(value.get<std::int64_t>());
        case T::number_unsigned: {
            auto u = value.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Item(static_cast<std::int64_t>(u));
            return Item(u);
        }
        case T::number_float:
            return Item(value.get<double>());
        case T::string:
            return Item(value.get<std::string>());
        case T::binary:
            return Item(Bytes(value.get_binary().begin(), value.get_binary().end()));
        case T::array: {
            ItemArray array;
            array.reserve(value.size());
            for (const auto& element : value) {
                auto item = itemOf(element, allowed);
                if (!item.ok()) return item.error();
                array.push_back(std::move(*item));
            }
            return Item(std::move(array));
        }
        case T::object: {
            if (isMapWithOnly(value, wire::kRefKey)) {
                auto object = objectAt(value, allowed);
                if (!object.ok()) return object.error();
                return Item(std::move(*object));
            }
            if (isMapWithOnly(value, wire::kDictKey) && value[wire::kDictKey].is_object()) {
                ItemDictionary members;
                for (const auto& [key, element] : value[wire::kDictKey].items()) {
                    auto item = itemOf(element, allowed);
                    if (!item.ok()) return item.error();
                    members.emplace(key, std::move(*item));
                }
                return Item(std::move(members));
            }
            if (isMapWithOnly(value, wire::kJsonKey)) {
                const auto& json = value[wire::kJsonKey];
                // Sorted members; CBOR of our own document re-read as ordered JSON.
                auto ordered = nlohmann::ordered_json::from_cbor(nlohmann::json::to_cbor(json), true, false);
                if (ordered.is_discarded() || !isPureJSON(ordered)) return archiveError(kNotJSON, "A JSON value holds binary data");
                return Item(std::move(ordered));
            }
            return malformed("a map value of unknown shape");
        }
        case T::discarded:
            break;
    }
    return malformed("an unreadable value");
}

Result<CodablePtr> unarchive(const Bytes& data, const DecodeOptions& options) {
    ArchiveReader reader(options);
    return reader.read(data);
}

}  // namespace quorin::archive
