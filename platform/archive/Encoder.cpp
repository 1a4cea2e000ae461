#include "platform/archive/Encoder.h"

#include "platform/archive/ArchiveWriter.h"

namespace quorin::archive {

void Encoder::encodeNil(const std::string& key) { encodeItem(key, Nil{}); }
void Encoder::encodeBool(const std::string& key, bool value) { encodeItem(key, value); }
void Encoder::encodeInt64(const std::string& key, std::int64_t value) { encodeItem(key, value); }
void Encoder::encodeUInt64(const std::string& key, std::uint64_t value) { encodeItem(key, value); }
void Encoder::encodeDouble(const std::string& key, double value) { encodeItem(key, value); }
void Encoder::encodeString(const std::string& key, const std::string& value) { encodeItem(key, value); }
void Encoder::encodeData(const std::string& key, const Bytes& value) { encodeItem(key, value); }
void Encoder::encodeObject(const std::string& key, const CodablePtr& object) {
    encodeItem(key, object ? Item(object) : Item(Nil{}));
}
void Encoder::encodeConditionalObject(const std::string& key, const CodablePtr& object) {
    if (writer_.hasFailed()) return;
    writer_.referenceConditionally(keys_[key], object);
}
void Encoder::encodeJSON(const std::string& key, const nlohmann::ordered_json& value) { encodeItem(key, value); }

void Encoder::encodeItem(const std::string& key, const Item& item) {
    if (writer_.hasFailed()) return;
    auto& node = keys_[key];
    writer_.forgetConditional(node);  // a key written again drops its earlier conditional reference
    node = writer_.valueOf(item);
}

void Encoder::fail(Error error) { writer_.fail(std::move(error)); }
bool Encoder::hasFailed() const { return writer_.hasFailed(); }

}  // namespace quorin::archive
