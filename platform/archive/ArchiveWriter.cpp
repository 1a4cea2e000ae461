#include "platform/archive/ArchiveWriter.h"

#include "platform/archive/Encoder.h"
#include "platform/archive/WireFormat.h"

namespace quorin::archive {

namespace {

nlohmann::json toWireJSON(const nlohmann::ordered_json& value) {
    // The document is written through nlohmann::json, whose objects keep their members sorted.
    return nlohmann::json::from_cbor(nlohmann::ordered_json::to_cbor(value));
}

}  // namespace

Error archiveError(ArchiveErrorCode code, const std::string& message) { return Error(kArchiveErrorDomain, code, message); }

bool isPureJSON(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::binary:
        case nlohmann::ordered_json::value_t::discarded:
            return false;
        case nlohmann::ordered_json::value_t::array:
        case nlohmann::ordered_json::value_t::object:
            for (const auto& element : value) {
                if (!isPureJSON(element)) return false;
            }
            return true;
        default:
            return true;
    }
}

void ArchiveWriter::fail(Error error) {
    if (!failure_) failure_ = std::move(error);
}

Result<Bytes> ArchiveWriter::write(const CodablePtr& root) {
    nlohmann::json top = root ? referenceTo(root) : nlohmann::json(nullptr);
    if (failure_) return *failure_;
    for (auto& conditional : conditionals_) {
        auto stored = indexOf_.find(conditional.object.get());
        *conditional.node = stored == indexOf_.end() ? nlohmann::json(nullptr) : nlohmann::json{{wire::kRefKey, stored->second}};
    }
    nlohmann::json document = nlohmann::json::object();
    document[wire::kArchiverKey] = wire::kArchiverName;
    document[wire::kVersionKey] = wire::kVersion;
    document[wire::kTopKey] = std::move(top);
    document[wire::kObjectsKey] = std::move(objects_);
    return nlohmann::json::to_cbor(document);
}

nlohmann::json ArchiveWriter::referenceTo(const CodablePtr& given) {
    CodablePtr object = options_.substitute ? options_.substitute(given) : given;
    if (!object) return nullptr;
    if (inProgress_.count(object.get())) {
        fail(archiveError(kCycle, "Object of class " + object->archiveClassName() + " contains itself"));
        return nullptr;
    }
    if (auto it = indexOf_.find(object.get()); it != indexOf_.end()) {
        return nlohmann::json{{wire::kRefKey, it->second}};
    }
    const std::size_t index = objects_.size();
    objects_.push_back(nullptr);
    indexOf_[object.get()] = index;
    keptAlive_.push_back(object);
    inProgress_.insert(object.get());

    nlohmann::json keys = nlohmann::json::object();
    Encoder encoder(*this, keys);
    auto encoded = object->encode(encoder);
    if (!encoded.ok()) {
        Error error = archiveError(kEncodingFailed, "Encoding an object of class " + object->archiveClassName() + " failed");
        error.setUnderlying(encoded.error());
        fail(std::move(error));
    }
    inProgress_.erase(object.get());
    // Moved, never copied: conditional references point into the key map.
    nlohmann::json entry = nlohmann::json::object();
    entry[wire::kClassKey] = object->archiveClassName();
    entry[wire::kKeysKey] = std::move(keys);
    objects_[index] = std::move(entry);
    return nlohmann::json{{wire::kRefKey, index}};
}

void ArchiveWriter::referenceConditionally(nlohmann::json& node, const CodablePtr& given) {
    forgetConditional(node);
    CodablePtr object = given && options_.substitute ? options_.substitute(given) : given;
    node = nullptr;
    if (object) conditionals_.push_back({&node, std::move(object)});
}

void ArchiveWriter::forgetConditional(const nlohmann::json& node) {
    std::erase_if(conditionals_, [&](const Conditional& c) { return c.node == &node; });
}

nlohmann::json ArchiveWriter::valueOf(const Item& item) {
    return std::visit(
        [this](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Nil>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return nlohmann::json::binary(v);
            } else if constexpr (std::is_same_v<T, CodablePtr>) {
                return referenceTo(v);
            } else if constexpr (std::is_same_v<T, ItemArray>) {
                nlohmann::json array = nlohmann::json::array();
                for (const auto& element : v) array.push_back(valueOf(element));
                return array;
            } else if constexpr (std::is_same_v<T, ItemDictionary>) {
                nlohmann::json members = nlohmann::json::object();
                for (const auto& [key, element] : v) members[key] = valueOf(element);
                return nlohmann::json{{wire::kDictKey, std::move(members)}};
            } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
                if (!isPureJSON(v)) {
                    fail(archiveError(kNotJSON, "A JSON value holds binary data"));
                    return nullptr;
                }
                return nlohmann::json{{wire::kJsonKey, toWireJSON(v)}};
            } else {
                return v;
            }
        },
        item.value);
}

Result<Bytes> archive(const CodablePtr& root, const EncodeOptions& options) {
    ArchiveWriter writer(options);
    return writer.write(root);
}

}  // namespace quorin::archive
