#pragma once
// Builds the wire form of one archive. Internal to the archive layer.

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveWriter {
public:
    explicit ArchiveWriter(const EncodeOptions& options) : options_(options) {}

    Result<Bytes> write(const CodablePtr& root);

    // The wire value of an item; records a failure and returns null when it cannot be written.
    nlohmann::json valueOf(const Item& item);
    void fail(Error error);
    bool hasFailed() const { return failure_.has_value(); }
    // `node` (a value in an object's key map, whose address stays put) becomes a reference to
    // `object` at the end if the object was stored by then, else nil.
    void referenceConditionally(nlohmann::json& node, const CodablePtr& object);
    void forgetConditional(const nlohmann::json& node);

private:
    nlohmann::json referenceTo(const CodablePtr& object);

    const EncodeOptions& options_;
    nlohmann::json objects_ = nlohmann::json::array();
    std::map<const Codable*, std::size_t> indexOf_;
    std::set<const Codable*> inProgress_;
    std::vector<CodablePtr> keptAlive_;  // addresses in indexOf_ stay unique while we run
    struct Conditional {
        nlohmann::json* node;
        CodablePtr object;  // held, so its address cannot be reused by an object stored later
    };
    std::vector<Conditional> conditionals_;
    std::optional<Error> failure_;
};

}  // namespace quorin::archive
