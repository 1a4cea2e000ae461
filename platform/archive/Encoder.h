#pragma once
// Encoder: writes the keys of one object being archived. A failure (a cycle, a value JSON cannot
// hold, a nested object whose encoder fails) is kept and ends the whole archive() with that error;
// later writes of the same object are then ignored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveWriter;

class Encoder {
public:
    void encodeNil(const std::string& key);
    void encodeBool(const std::string& key, bool value);
    void encodeInt64(const std::string& key, std::int64_t value);
    void encodeInt32(const std::string& key, std::int32_t value) { encodeInt64(key, value); }
    void encodeInt16(const std::string& key, std::int16_t value) { encodeInt64(key, value); }
    void encodeUInt64(const std::string& key, std::uint64_t value);
    void encodeFloat(const std::string& key, float value) { encodeDouble(key, static_cast<double>(value)); }
    void encodeDouble(const std::string& key, double value);
    void encodeString(const std::string& key, const std::string& value);
    void encodeData(const std::string& key, const Bytes& value);
    // A null object is stored as nil.
    void encodeObject(const std::string& key, const CodablePtr& object);
    // Stores a reference to `object` only when the archive stores the object anyway (through an
    // unconditional encode anywhere in it); otherwise nil. Meant for back-pointers: an owner that
    // points back at its container. Read it with Decoder::decodeConditionalObject.
    void encodeConditionalObject(const std::string& key, const CodablePtr& object);
    // Only JSON value kinds (no binary) are accepted.
    void encodeJSON(const std::string& key, const nlohmann::ordered_json& value);
    void encodeItem(const std::string& key, const Item& item);

    // Makes the archive fail with `error` (the first failure wins).
    void fail(Error error);
    bool hasFailed() const;

private:
    friend class ArchiveWriter;
    // `level`: the writer's nesting level of the object this encoder writes.
    Encoder(ArchiveWriter& writer, std::size_t level) : writer_(writer), level_(level) {}

    // Appends the value of `key` through `append`, unless the archive has already failed.
    template <typename Append>
    void write(const std::string& key, Append&& append);

    ArchiveWriter& writer_;
    std::size_t level_;
};

}  // namespace quorin::archive
