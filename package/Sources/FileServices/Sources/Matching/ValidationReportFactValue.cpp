/*
 * Keeps a fact's state in a single pointer: null, a marker address, the address of a shared
 * constant, or a heap report. withFetchedValue picks the form, and release works out from the
 * pointer alone whether there is a report to delete, so the two must change together. Moves take
 * the pointer and leave the source not fetched, which keeps an allocated report with one owner.
 */
#include "FileServices/Sources/Matching/ValidationReportFactValue.h"

#include <array>
#include <cstddef>
#include <utility>

namespace quorin {

namespace {

constexpr std::size_t kModeCount = 3;

// Indexed by 2 * mode + isIgnored.
const std::array<NodeValidationReport, 2 * kModeCount>& sharedReports() {
    // Built once, on first use, and never moved afterwards: isShared recognises a constant by its
    // address.
    static const std::array<NodeValidationReport, 2 * kModeCount> reports = [] {
        std::array<NodeValidationReport, 2 * kModeCount> made;
        for (std::size_t index = 0; index < made.size(); ++index) {
            made[index].isIgnored = index % 2 == 1;
            made[index].membershipMode = static_cast<ContainerMembershipMode>(index / 2);
        }
        return made;
    }();
    return reports;
}

}  // namespace

ValidationReportFactValue::ValidationReportFactValue(ValidationReportFactValue&& other) noexcept
    : report_(std::exchange(other.report_, nullptr)) {}

ValidationReportFactValue& ValidationReportFactValue::operator=(ValidationReportFactValue&& other) noexcept {
    if (this != &other) {
        release();
        report_ = std::exchange(other.report_, nullptr);
    }
    return *this;
}

ValidationReportFactValue ValidationReportFactValue::withFetchedValue(std::optional<NodeValidationReport> report) {
    ValidationReportFactValue fact;
    if (!report) {
        fact.report_ = failedMark();
    } else if (const auto* shared = sharedReport(*report)) {
        fact.report_ = shared;
    } else {
        fact.report_ = new NodeValidationReport(std::move(*report));
    }
    return fact;
}

std::optional<NodeValidationReport> ValidationReportFactValue::value() const {
    return hasValue() ? std::optional<NodeValidationReport>(*report_) : std::nullopt;
}

void ValidationReportFactValue::reset() {
    release();
    report_ = nullptr;
}

const NodeValidationReport* ValidationReportFactValue::failedMark() {
    // A char aligned like a report makes the cast pointer well formed without constructing a
    // report.
    alignas(NodeValidationReport) static char mark;
    return reinterpret_cast<const NodeValidationReport*>(&mark);
}

const NodeValidationReport* ValidationReportFactValue::sharedReport(const NodeValidationReport& report) {
    const auto mode = static_cast<std::size_t>(report.membershipMode);
    // Mode 2 with isIgnored set gives index 5, the last entry; a mode of 3 or more would index
    // past the array, so it gets null and the caller allocates.
    if (!report.pathsToEnumerate.empty() || mode >= kModeCount) return nullptr;
    return &sharedReports()[2 * mode + (report.isIgnored ? 1 : 0)];
}

void ValidationReportFactValue::release() {
    // isShared reads the report, so it has to be asked before the delete. The pointer is left as
    // it was: reset and move assignment overwrite it right after.
    if (hasValue() && !isShared()) delete report_;
}

}  // namespace quorin
