/*
 * Copies a record's members into a Fields value, converting each to the kind its field needs, and
 * moves the result into a new entry.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantineEntry.h"

namespace quorin {

KQQuarantineEntry KQQuarantineEntry::entryWithDictionary(const Value& record) {
    const auto text = [&](const char* key) { return record[key].stringValue(); };
    Fields fields;
    fields.eventIdentifier = text("LSQuarantineEventIdentifier");
    fields.agentBundleIdentifier = text("LSQuarantineAgentBundleIdentifier");
    fields.agentName = text("LSQuarantineAgentName");
    // Zero stands for a missing member, one of another kind or a real zero alike, whereas a
    // missing text leaves an empty optional that callers can test.
    fields.timestamp = record["LSQuarantineTimeStamp"].doubleValue().value_or(0);
    fields.dataURLString = text("LSQuarantineDataURLString");
    fields.senderName = text("LSQuarantineSenderName");
    fields.senderAddress = text("LSQuarantineSenderAddress");
    fields.type = record["LSQuarantineTypeNumber"].int64Value().value_or(0);
    fields.originTitle = text("LSQuarantineOriginTitle");
    fields.originURLString = text("LSQuarantineOriginURLString");
    fields.originAlias = record["LSQuarantineOriginAlias"];
    return KQQuarantineEntry(std::move(fields));
}

}  // namespace quorin
