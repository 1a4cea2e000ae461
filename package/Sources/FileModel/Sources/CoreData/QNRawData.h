#pragma once
// A shared object of a store (scan rules, selection rules, the path resolver, …) parked as its
// keyed archive in `data`, numbered by `index` within its `rawKind`. Stored under the entity
// "RawData" of the file model.
//
// `model()` is the payload decoded from `data`, once per stored value: the cache empties when the
// object turns into a fault and whenever `data` changes by any path (a setter, undo, a merge of
// another context's save, a refresh), so a model never outlives the bytes it came from. Decoding admits only
// the root classes registered for the record's kind (registerModelClasses); data that does not
// decode, or decodes to a class the kind does not admit, reads as no model and is logged.
// Like every managed object, a record and its cache are used only on its context's queue.

#include <cstdint>
#include <optional>
#include <string>

#include "Tools/Sources/FetchableValue.h"
#include "platform/archive/Archive.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNRawData : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNRawData";
    static constexpr const char* kRawKindKey = "rawKind";
    static constexpr const char* kIndexKey = "index";
    static constexpr const char* kDataKey = "data";

    std::string rawKind() const;
    void setRawKind(const std::string& kind);
    std::int64_t index() const;
    void setIndex(std::int64_t index);
    archive::Bytes data() const;
    void setData(const archive::Bytes& data);

    archive::CodablePtr model();
    // Caches the object as the decoded model; `data` is left as it is (its writer archives it and
    // writes it first: a later write of `data` empties the cache).
    void setModel(archive::CodablePtr model);

    // The root classes a kind's payload may have; each module registers its own kinds at start-up.
    static void registerModelClasses(const std::string& kind, const archive::AllowedClasses& classNames);
    static archive::AllowedClasses modelClasses(const std::string& kind);

protected:
    void didTurnIntoFault() override;
    void storedValueDidChange(const std::string& key) override;

private:
    Result<std::optional<archive::CodablePtr>> decodeModel() const;

    FetchableValue<archive::CodablePtr> modelCache_;
};

}  // namespace quorin
