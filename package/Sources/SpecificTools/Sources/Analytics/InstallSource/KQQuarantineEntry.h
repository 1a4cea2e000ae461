#pragma once
// KQQuarantineEntry: one download event: where a file came from and which program fetched it.
// Read-only after creation. Made from a record whose members are named like the events
// database's columns ("LSQuarantineDataURLString", ...); a missing member is an absent field.

#include <cstdint>
#include <optional>
#include <string>

#include "Tools/Sources/Value.h"

namespace quorin {

class KQQuarantineEntry {
public:
    struct Fields {
        std::optional<std::string> eventIdentifier;
        std::optional<std::string> agentBundleIdentifier;
        std::optional<std::string> agentName;
        double timestamp = 0;
        std::optional<std::string> dataURLString;
        std::optional<std::string> senderName;
        std::optional<std::string> senderAddress;
        std::int64_t type = 0;
        std::optional<std::string> originTitle;
        std::optional<std::string> originURLString;
        Value originAlias;  // any value; none when absent
    };

    explicit KQQuarantineEntry(Fields fields) : fields_(std::move(fields)) {}
    // Text members are kept only when they are text; a timestamp or type of another kind is 0.
    static KQQuarantineEntry entryWithDictionary(const Value& record);

    const std::optional<std::string>& eventIdentifier() const { return fields_.eventIdentifier; }
    const std::optional<std::string>& agentBundleIdentifier() const { return fields_.agentBundleIdentifier; }
    const std::optional<std::string>& agentName() const { return fields_.agentName; }
    double timestamp() const { return fields_.timestamp; }
    const std::optional<std::string>& dataURLString() const { return fields_.dataURLString; }
    const std::optional<std::string>& senderName() const { return fields_.senderName; }
    const std::optional<std::string>& senderAddress() const { return fields_.senderAddress; }
    std::int64_t type() const { return fields_.type; }
    const std::optional<std::string>& originTitle() const { return fields_.originTitle; }
    const std::optional<std::string>& originURLString() const { return fields_.originURLString; }
    const Value& originAlias() const { return fields_.originAlias; }

private:
    Fields fields_;
};

}  // namespace quorin
