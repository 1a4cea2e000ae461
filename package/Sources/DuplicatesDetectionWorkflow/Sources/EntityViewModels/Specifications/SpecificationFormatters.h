#pragma once
// The formatters that write a copy's facts as text, in the current locale:
//   PlainNumberFormatter        numbers without grouping, rounded to at most N fraction digits
//                               ("4032", "52.52000123"); none for a value it cannot write
//   FileByteCountFormatter      sizes as file managers show them ("4 KB"), or in bytes only
//                               ("1,234 bytes")
//   TemplateDateFormatter       dates in the locale's best form for a template of fields
//   PositionalDurationFormatter seconds as "0:45", "3:05", "1:02:03"
// Every formatter answers none for a value of another kind. Locale data is read when a formatter
// is made; SpecificationFormatters::ofThisThread() makes one set per thread, so building lines
// makes none.

#include <memory>
#include <optional>
#include <string>

#include "SpecificTools/Sources/Specifications/SpecificationValue.h"

namespace quorin {

class PlainNumberFormatter final : public ValueFormatter {
public:
    explicit PlainNumberFormatter(int maximumFractionDigits = 0) : maximumFractionDigits_(maximumFractionDigits) {}
    std::optional<std::string> text(const SpecificationValue& value) const override;

private:
    int maximumFractionDigits_;
};

class FileByteCountFormatter final : public ValueFormatter {
public:
    enum class Units { fileStyle, bytesOnly };
    explicit FileByteCountFormatter(Units units) : units_(units) {}
    std::optional<std::string> text(const SpecificationValue& value) const override;

private:
    Units units_;
};

class TemplateDateFormatter final : public ValueFormatter {
public:
    // `fieldsTemplate` names the fields ("yyyy-MMM-dd hh:mm:ss"); their order and separators come
    // from the locale (by its name, "de_DE"). Without a pattern for them every date is "".
    TemplateDateFormatter(const std::string& fieldsTemplate, const std::string& localeName);
    ~TemplateDateFormatter() override;
    std::optional<std::string> text(const SpecificationValue& value) const override;
    // The pattern dates are written with; empty when the locale gave none.
    const std::string& pattern() const { return pattern_; }

private:
    std::string pattern_;
    struct Format;
    std::unique_ptr<Format> format_;
};

class PositionalDurationFormatter final : public ValueFormatter {
public:
    // Whole seconds, rounded; none for a negative or non-finite duration.
    std::optional<std::string> text(const SpecificationValue& value) const override;
};

// One set of formatters for the calling thread, made on its first use there.
struct SpecificationFormatters {
    static constexpr const char* kDateTemplate = "yyyy-MMM-dd hh:mm:ss";

    std::shared_ptr<const PlainNumberFormatter> number;
    std::shared_ptr<const PlainNumberFormatter> coordinate;  // up to 8 fraction digits
    std::shared_ptr<const FileByteCountFormatter> fileSize;
    std::shared_ptr<const FileByteCountFormatter> bytes;
    std::shared_ptr<const TemplateDateFormatter> date;
    std::shared_ptr<const PositionalDurationFormatter> duration;

    static const SpecificationFormatters& ofThisThread();
};

}  // namespace quorin
