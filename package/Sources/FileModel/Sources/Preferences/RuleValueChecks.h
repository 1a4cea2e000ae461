#pragma once
// Checks on the values rule sets read from archives and from JSON, in the form of value
// transformers their property registrations carry. Forward (to the stored forms) they pass the
// value on; in reverse (from a stored form) they give the value in the form the property holds, or
// none when the value does not fit, after writing one line to the settings log saying which key
// was refused and why. A storage that reads none keeps the property's default, so a damaged or
// hostile member never ends an import and never lands as a wrapped or clamped number.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

// One line to the settings log (the log BaseStorage writes its own notices to).
void logRuleProblem(const std::string& line);

class CheckedValueTransformer final : public kv::ValueTransformer {
public:
    // Gives the value as the property holds it, or none when it does not fit.
    using Reader = std::function<kv::AnyValue(const kv::AnyValue&)>;
    using Writer = std::function<kv::AnyValue(const kv::AnyValue&)>;

    // `expectation` completes "... is not <expectation>" in the log line.
    CheckedValueTransformer(std::string key, std::string expectation, Reader read, Writer write = nullptr);

    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override;

private:
    std::string key_;
    std::string expectation_;
    Reader read_;
    Writer write_;
};

using CheckedValueTransformerPtr = std::shared_ptr<const CheckedValueTransformer>;

// A Boolean (numbers are refused: 1 is no Boolean).
CheckedValueTransformerPtr booleanCheck(std::string key);
// A whole number within [minimum, maximum]; a JSON or archived double is refused even when it has
// no fraction, so a double never reaches an integer conversion.
CheckedValueTransformerPtr integerCheck(std::string key, std::int64_t minimum = std::numeric_limits<std::int64_t>::min(),
                                        std::int64_t maximum = std::numeric_limits<std::int64_t>::max());
// A finite number within [minimum, maximum], held as a double; a Boolean, NaN and the infinities
// are refused.
CheckedValueTransformerPtr realCheck(std::string key, double minimum, double maximum);
// A list of texts (std::vector<std::string>) ↔ a JSON array of strings.
CheckedValueTransformerPtr textListCheck(std::string key);
// A map of texts (std::map<std::string, std::string>) ↔ a JSON object of strings.
CheckedValueTransformerPtr textMapCheck(std::string key);
// A map of text lists (std::map<std::string, std::vector<std::string>>) ↔ a JSON object of arrays.
CheckedValueTransformerPtr textListMapCheck(std::string key);
// Wraps a transformer whose reverse gives none for what it cannot read, adding the log line.
CheckedValueTransformerPtr loggedReverse(std::string key, std::string expectation,
                                         std::shared_ptr<const kv::ValueTransformer> inner);

}  // namespace quorin
