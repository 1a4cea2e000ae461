#pragma once
// Where one copy's orderable value lies within its group: at the minimum, at the maximum, in
// between (or all copies equal), or not known. Filled by the differences detection, carried by
// the duplicate factors, read by the auto-selector.
//
// Raw values and stored names: min 1 "Min", mid 2 "Mid", max 3 "Max", undefined -100 "Undefined".
// Archived as the stored name under a key; a name that is none of the four reads as undefined, a
// key without a text fails the decode.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Tools/Sources/TZEnumValueTransformer.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

enum class ArrangementFactor : std::int64_t {
    min = 1,
    mid = 2,
    max = 3,
    undefined = -100,
};

// None for any value other than 1, 2, 3 and -100.
std::optional<ArrangementFactor> arrangementFactorFromRawValue(std::int64_t rawValue);
constexpr std::int64_t rawValue(ArrangementFactor factor) { return static_cast<std::int64_t>(factor); }

// Shared, built once: the four names above, default -100.
const std::shared_ptr<const TZEnumValueTransformer>& arrangementFactorValueTransformer();

void tzEncodeObject(archive::Encoder& encoder, ArrangementFactor factor, const std::string& key);
Result<ArrangementFactor> tzDecodeArrangementFactor(const archive::Decoder& decoder, const std::string& key);

}  // namespace quorin
