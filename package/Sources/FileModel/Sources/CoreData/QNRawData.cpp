/*
 * Keeps a decoded object beside the archived bytes it comes from. A read of the model goes through
 * the cache, which runs decodeModel when a fetch is needed; that step reads the bytes and the
 * kind, asks the process-wide class table what the kind admits, and unarchives. The two change
 * hooks empty the cache. The table is filled by registerModelClasses, which has to run for a kind
 * before its first decode.
 */
#include "FileModel/Sources/CoreData/QNRawData.h"

#include <map>
#include <mutex>

#include "base/Sources/SystemLog.h"

namespace quorin {

namespace {

struct ModelClassTable {
    std::mutex mutex;
    std::map<std::string, archive::AllowedClasses> classesByKind;
};

// The static is built on the first call, and the language makes that thread-safe, so kinds can be
// registered from other static initialisers whatever their order.
ModelClassTable& modelClassTable() {
    static ModelClassTable table;
    return table;
}

}  // namespace

std::string QNRawData::rawKind() const {
    return get<std::string>(kRawKindKey).value_or(std::string());
}

void QNRawData::setRawKind(const std::string& kind) {
    setValue(kRawKindKey, kind);
}

std::int64_t QNRawData::index() const {
    return get<std::int64_t>(kIndexKey).value_or(0);
}

void QNRawData::setIndex(std::int64_t index) {
    setValue(kIndexKey, index);
}

archive::Bytes QNRawData::data() const {
    return get<objectstore::Bytes>(kDataKey).value_or(archive::Bytes());
}

void QNRawData::setData(const archive::Bytes& data) {
    setValue(kDataKey, data);
}

archive::CodablePtr QNRawData::model() {
    auto model = modelCache_.fetchIfNeeded([this] { return decodeModel(); });
    return model.ok() && *model ? **model : nullptr;
}

// Null is recorded as a failed fetch, which is a different cache state from the one reset()
// leaves.
void QNRawData::setModel(archive::CodablePtr model) {
    modelCache_ = model ? FetchableValue<archive::CodablePtr>::fetchSucceeded(std::move(model))
                        : FetchableValue<archive::CodablePtr>::fetchFailed();
}

void QNRawData::didTurnIntoFault() {
    ManagedObject::didTurnIntoFault();
    modelCache_.reset();
}

void QNRawData::storedValueDidChange(const std::string& key) {
    ManagedObject::storedValueDidChange(key);
    // Writes under other keys keep the cached model, so the kind must be set before the model is
    // first read.
    if (key == kDataKey) modelCache_.reset();
}

Result<std::optional<archive::CodablePtr>> QNRawData::decodeModel() const {
    const auto bytes = data();
    if (bytes.empty()) return std::optional<archive::CodablePtr>();
    const std::string kind = rawKind();
    archive::DecodeOptions options;
    options.allowedClasses = modelClasses(kind);
    auto decoded = archive::unarchive(bytes, options);
    if (!decoded.ok()) {
        systemLog("Raw data of kind \"%s\" does not decode: %s", kind.c_str(), describe(decoded.error()).c_str());
        // The error ends in the log: the caller gets an ok result with no object, the same as for
        // empty data.
        return std::optional<archive::CodablePtr>();
    }
    if (!*decoded) return std::optional<archive::CodablePtr>();
    return std::optional<archive::CodablePtr>(std::move(*decoded));
}

void QNRawData::registerModelClasses(const std::string& kind, const archive::AllowedClasses& classNames) {
    auto& table = modelClassTable();
    std::lock_guard lock(table.mutex);
    // Registrations add up: {A} and later {B} for one kind admit both.
    table.classesByKind[kind].insert(classNames.begin(), classNames.end());
}

archive::AllowedClasses QNRawData::modelClasses(const std::string& kind) {
    auto& table = modelClassTable();
    std::lock_guard lock(table.mutex);
    auto it = table.classesByKind.find(kind);
    // The set is returned as a copy, so the caller uses it after the lock is released. An
    // unregistered kind gives an empty set.
    return it == table.classesByKind.end() ? archive::AllowedClasses() : it->second;
}

}  // namespace quorin
