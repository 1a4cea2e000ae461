#pragma once
// ValidationReportFactValue: the states of a node's validation-report fact (not fetched, fetched
// with a report, failed) in one word. Every node of a scan keeps its report, and nearly every report
// has no paths to enumerate: those take one of six values (ignored or not, times the three
// membership modes), so such a report points at a shared constant and costs no allocation. Only a
// report with paths to enumerate is allocated, and owned.
//
// The part of FetchableValue's interface that LazyFact uses. A plain value: its owner guards it.

#include <optional>

#include "FileServices/Sources/Matching/NodeValidationReport.h"

namespace quorin {

class ValidationReportFactValue {
public:
    ValidationReportFactValue() = default;  // not fetched
    ~ValidationReportFactValue() { release(); }
    ValidationReportFactValue(const ValidationReportFactValue&) = delete;
    ValidationReportFactValue& operator=(const ValidationReportFactValue&) = delete;
    ValidationReportFactValue(ValidationReportFactValue&& other) noexcept;
    ValidationReportFactValue& operator=(ValidationReportFactValue&& other) noexcept;

    // A report gives a fetched fact, none a failed one.
    static ValidationReportFactValue withFetchedValue(std::optional<NodeValidationReport> report);

    bool shouldFetch() const { return report_ == nullptr; }
    bool hasValue() const { return report_ != nullptr && report_ != failedMark(); }
    // The fetched report; none when not fetched or failed.
    std::optional<NodeValidationReport> value() const;
    // Whether the report is one of the shared constants rather than an allocation of its own.
    bool isShared() const { return hasValue() && sharedReport(*report_) == report_; }

    void reset();

private:
    // A failed fact points here; the address is only compared, never read.
    static const NodeValidationReport* failedMark();
    // The shared constant equal to `report`; null when it has paths to enumerate or a mode outside
    // the three.
    static const NodeValidationReport* sharedReport(const NodeValidationReport& report);

    void release();

    // null: not fetched; failedMark(): failed; a shared constant; else the report, owned.
    const NodeValidationReport* report_ = nullptr;
};

}  // namespace quorin
