/*
 * Writes one object's keyed values as CBOR into buffers supplied by the ArchiveWriter. Nearly
 * every method passes write a small function that appends its value, and write asks the writer
 * where that value goes. Objects, JSON and items are appended by the writer itself, and
 * conditional references are only registered with it. Once the writer has failed, the encode
 * methods do nothing.
 */
#include "platform/archive/Encoder.h"

#include "platform/archive/ArchiveWriter.h"
#include "platform/archive/CborOutput.h"

namespace quorin::archive {

template <typename Append>
void Encoder::write(const std::string& key, Append&& append) {
    // Checked before beginValue, so after a failure no further value is started and append isn't
    // called.
    if (writer_.hasFailed()) return;
    // append runs before write returns, which is why the callers' lambdas may capture their
    // arguments by reference.
    append(writer_.beginValue(level_, key));
}

void Encoder::encodeNil(const std::string& key) {
    write(key, [](Bytes& out) { cbor::appendNull(out); });
}
void Encoder::encodeBool(const std::string& key, bool value) {
    write(key, [value](Bytes& out) { cbor::appendBool(out, value); });
}
void Encoder::encodeInt64(const std::string& key, std::int64_t value) {
    write(key, [value](Bytes& out) { cbor::appendSigned(out, value); });
}
// Kept apart from the signed form so that values above 9223372036854775807 are written whole.
void Encoder::encodeUInt64(const std::string& key, std::uint64_t value) {
    write(key, [value](Bytes& out) { cbor::appendUnsigned(out, value); });
}
void Encoder::encodeDouble(const std::string& key, double value) {
    write(key, [value](Bytes& out) { cbor::appendDouble(out, value); });
}
void Encoder::encodeString(const std::string& key, const std::string& value) {
    write(key, [&value](Bytes& out) { cbor::appendText(out, value); });
}
void Encoder::encodeData(const std::string& key, const Bytes& value) {
    write(key, [&value](Bytes& out) { cbor::appendByteString(out, value); });
}
void Encoder::encodeObject(const std::string& key, const CodablePtr& object) {
    write(key, [this, &object](Bytes& out) { writer_.appendObject(out, object); });
}
// Bypasses write, so no value is begun here, and the failure check has to be repeated. The writer
// gets the level and key along with the object.
void Encoder::encodeConditionalObject(const std::string& key, const CodablePtr& object) {
    if (writer_.hasFailed()) return;
    writer_.setConditional(level_, key, object);
}
void Encoder::encodeJSON(const std::string& key, const nlohmann::ordered_json& value) {
    write(key, [this, &value](Bytes& out) { writer_.appendJSON(out, value); });
}
void Encoder::encodeItem(const std::string& key, const Item& item) {
    write(key, [this, &item](Bytes& out) { writer_.appendItem(out, item); });
}

// The failure is held by the writer, which the encode methods ask before each value.
void Encoder::fail(Error error) { writer_.fail(std::move(error)); }
bool Encoder::hasFailed() const { return writer_.hasFailed(); }

}  // namespace quorin::archive
