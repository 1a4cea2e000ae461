/*
 * Turns the steps of the workflow, from adding locations through scan, selection and clean to
 * undo, into analytics events. A handler picks the category, action, label and value, and hands
 * them to the tracking calls, often through the common send helper. Figures come from the
 * statistics passed in; perKindMetrics narrows them to one side and one part, and a selector
 * string then chooses which of them go out. The handlers store no figures between calls, so each
 * event reflects the arguments of its own call. The analytics context is told of screen changes
 * and supplies the screen name for the view switch events.
 */
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"

#include <array>
#include <utility>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsDurations.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/PerKindMetrics.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

namespace {

// The en dash followed by a no-break space, as some action names and labels have it.
constexpr const char* kDashNbsp = " \u2013\u00A0";
// Ends in an ordinary space, unlike kDashNbsp. The two look alike when printed but make different
// strings, so swapping them would change the name of an action.
constexpr const char* kDash = " \u2013 ";

// Pairs of abbreviated path and reported name. The paths are compared as exact text, so the slash
// at the end matters: the home folder has none, the others do.
constexpr std::array<std::pair<const char*, const char*>, 9> kKnownHomeFolders = {{
    {"~", "Home"},
    {"~/Documents/", "Documents"},
    {"~/Desktop/", "Desktop"},
    {"~/Movies/", "Movies"},
    {"~/Music/", "Music"},
    {"~/Pictures/", "Pictures"},
    {"~/Dropbox/", "Dropbox"},
    {"~/Google Drive/", "Google Drive"},
    {"~/Downloads/", "Downloads"},
}};

std::string n(std::int64_t count) { return std::to_string(count); }

CustomDimensions dims(std::string_view selector) { return CustomDimensionsHolder::customDimensions(selector); }

// Builds a new holder for each call, so nothing set for one event can reach another.
CustomMetrics metrics(const DuplicatesDetectionStat& stat, PerKindCategories categories, StatisticPart part,
                      std::string_view selector) {
    return perKindMetrics(stat, categories, part).customMetrics(selector);
}

// The search resumes at the place of the cut, so a match formed by joining the two ends is left
// alone: removing "ab" from "aabb" gives "ab". The part must not be empty, as it would be found at
// the same place for ever.
std::string withoutEvery(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// Whole percent of part in part + rest, truncated; 0 without a whole.
template <typename Number>
std::int64_t truncatedPercent(Number part, Number rest, bool hasWhole) {
    // The caller says whether there is a whole, which keeps 0 / 0 out of the division.
    if (!hasWhole) return 0;
    // Both numbers become doubles before the division, since whole counts would divide to 0. With
    // 2 and 1 the result is 66.67, reported as 66.
    const double percent = static_cast<double>(part) / (static_cast<double>(part) + static_cast<double>(rest)) * 100.0;
    return truncatedWhole(percent).value_or(0);
}

}  // namespace

// An unset `required` is handed on unset, so it stays distinct from an explicit false.
void AnalyticsSender::send(const std::string& category, const std::string& action, const std::optional<std::string>& label,
                           std::optional<std::int64_t> value, const CustomDimensions& dimensions,
                           const CustomMetrics& metrics, std::optional<bool> required) {
    trackCustomEvent(category, action, label, value, std::nullopt, dimensions, metrics, required);
}

// --- library dialog

void AnalyticsSender::sendLibraryDialogEvent(AppAgentKind appAgentKind, AppAgentAction progressKind, const std::string& label) {
    // An action other than scan or clean is reported as a revert, so a new kind of action would
    // land there too.
    const char* category = progressKind == AppAgentAction::scan    ? "Scan Progress"
                           : progressKind == AppAgentAction::clean ? "Cleanup Progress"
                                                                   : "Revert Progress";
    trackCustomEvent(category, appAgentKind == AppAgentKind::photos ? "Photos Dialog" : "iTunes Dialog", label, 1, true);
}

void AnalyticsSender::trackLibraryDialogShown(AppAgentKind appAgentKind, AppAgentAction progressKind) {
    sendLibraryDialogEvent(appAgentKind, progressKind, "Shown");
}

void AnalyticsSender::trackLibraryDialogChoice(AppAgentKind appAgentKind, AppAgentAction progressKind, int choice) {
    static constexpr std::array<const char*, 3> kChoices = {"Open", "Always Open", "Skip This Library"};
    // The choice is an index into kChoices, so the order of that array is part of the contract
    // with the caller: 0 is "Open" and 2 is "Skip This Library". Values such as -1 or 3 are
    // reported as "Unknown" and never index the array.
    const bool known = choice >= 0 && choice < static_cast<int>(kChoices.size());
    sendLibraryDialogEvent(appAgentKind, progressKind, known ? kChoices[choice] : "Unknown");
}

// --- scan locations

void AnalyticsSender::sendAddedLocations(const ScanLocationsSource& source, std::size_t count) {
    // One event covers the whole batch: three locations send the value 3, and an empty batch still
    // sends an event, with 0. The source supplies the action, label and dimensions.
    send("Adding Scan Locations", source.analyticsAction(), source.analyticsLabel(), static_cast<std::int64_t>(count),
         source.customDimensions());
}
// Suggested and added locations take the same road; only what the source says can tell their
// events apart.
void AnalyticsSender::suggestScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router&) {
    sendAddedLocations(source, urls.size());
}
void AnalyticsSender::addScanLocationURLs(const std::vector<FileUrl>& urls, const ScanLocationsSource& source, Router&) {
    sendAddedLocations(source, urls.size());
}
void AnalyticsSender::addScanLocations(const std::vector<ScanLocationInput>& inputs, const ScanLocationsSource& source, Router&) {
    sendAddedLocations(source, inputs.size());
}
void AnalyticsSender::removeScanLocations(const ScanLocationViewModels&, Router&) {
    // The value is 1 for each call, however many locations it removes.
    send("Adding Scan Locations", "Remove Scan Location", "Click X", 1);
}

// --- scan

void AnalyticsSender::startScan(Sender sender, Router&) {
    send("Scan Progress", "Start Scan", sourceFromSender(sender), 1, dims("cd2-6, cd11, cd14-15, cd18-22"));
}

void AnalyticsSender::didStartScan(const std::vector<ScanLocationPtr>& scanLocations, Router&) {
    // Counts the entries as given, including null ones, which the folder check below passes over.
    const auto count = static_cast<std::int64_t>(scanLocations.size());
    send("Scan Progress", "Amount of Locations Intended for Scan", n(count), count, dims("cd2-6, cd11, cd14-15, cd18-22"),
         {}, false);
    for (const auto& [path, name] : kKnownHomeFolders) {
        // Each known folder is reported at most once, and only on an exact match: a location such
        // as "~/Documents/Work/" does not count as Documents. The fixed name goes out, not the
        // path of the location.
        const bool included = std::any_of(scanLocations.begin(), scanLocations.end(),
                                          [path = path](const ScanLocationPtr& l) { return l && l->abbreviatedPath() == path; });
        if (included) send("Scan Progress", "Scan Locations Include", name, 1, {}, {}, false);
    }
}

void AnalyticsSender::stopScan(Sender sender, Router&) {
    send("Scan Progress", "Stop Scan", sourceFromSender(sender), 1);
}

void AnalyticsSender::didFinishScan(double durationSeconds, bool stopped, const DuplicatesDetectionStat& stat, Router&) {
    // Starts nearly all the action names below, so stopped and completed scans are reported under
    // separate actions.
    const std::string prefix = stopped ? "Scan Stopped" : "Scan Completed";
    const std::string category = "Scan Results";
    // Stays empty for a duration without whole seconds. The metrics then get no time, while the
    // value of the time event falls back to 0.
    const auto seconds = truncatedWhole(durationSeconds);
    // Adds the scan time to the totals of all kinds. The holder is built anew per call, as the
    // count and the size event choose different figures from it.
    const auto allTotal = [&](std::string_view selector) {
        auto holder = perKindMetrics(stat, PerKindCategories::allKinds, StatisticPart::total);
        holder.timeOfScanOrClean = seconds;
        return holder.customMetrics(selector);
    };
    using PK = PerKindCategories;
    using SP = StatisticPart;
    // The per-side events come in pairs: the count event has the count as both label and value,
    // the size event passes the bytes through the two megabyte helpers. These are sent with
    // `required` false, unlike the totals after them.
    send(category, prefix + kDashNbsp + "Number of Duplicates Found", n(stat.existingDuplicatesCount()),
         stat.existingDuplicatesCount(), {}, metrics(stat, PK::duplicates, SP::total, "cm14-cm21"), false);
    send(category, prefix + kDash + "Size of Duplicates Found", stringMbFileSize(stat.existingDuplicatesSize()),
         mbFileSize(stat.existingDuplicatesSize()), {}, metrics(stat, PK::duplicates, SP::total, "cm6-cm13"), false);
    send(category, prefix + kDashNbsp + "Number of Similars Found", n(stat.existingSimilarsCount()),
         stat.existingSimilarsCount(), {}, metrics(stat, PK::similars, SP::total, "cm14-cm21"), false);
    send(category, prefix + kDash + "Size of Similars Found", stringMbFileSize(stat.existingSimilarsSize()),
         mbFileSize(stat.existingSimilarsSize()), {}, metrics(stat, PK::similars, SP::total, "cm6-cm13"), false);
    send(category, prefix + kDash + "Total Number Found", n(stat.existingCount()), stat.existingCount(), {},
         allTotal("cm14-cm21, cm2, cm4-5"));
    send(category, prefix + kDash + "Total Size of Found", stringMbFileSize(stat.existingSize()),
         mbFileSize(stat.existingSize()), {}, allTotal("cm6-cm13, cm2, cm4-5"));
    send(category, prefix + kDash + "Number of Auto Selected Duplicates", n(stat.selectedCount()), stat.selectedCount(),
         {}, metrics(stat, PK::allKinds, SP::autoSelected, "cm14-cm21"));
    send(category, prefix + kDash + "Total Size of Auto Selected Duplicates", stringMbFileSize(stat.selectedSize()),
         mbFileSize(stat.selectedSize()), {}, metrics(stat, PK::allKinds, SP::autoSelected, "cm6-cm13"));
    // The text and the number come from the same truncation, so they agree: 65.9 seconds give
    // "00:01:05" and 65.
    send(category, prefix + kDash + "Total Scan Time", positionalDurationText(durationSeconds), seconds.value_or(0));
    // The two checks are independent: a scan with both counts at 0 sends both events.
    if (stat.existingCount() == 0) send(category, "Nothing Found", "Yes", 1);
    if (stat.selectedCount() == 0) send(category, "Nothing Selected", "Yes", 1);
    // Both events share one action, and the label tells size from count. The action has an
    // ordinary space after the no-break one; that is part of its name.
    send(category, prefix + kDashNbsp + " Total Files Scanned", "Size", mbFileSize(stat.scannedNodesSize()));
    send(category, prefix + kDashNbsp + " Total Files Scanned", "Count", stat.scannedNodesCount());
}

void AnalyticsSender::rescan(Sender, Router&) { trackCustomEvent("Various UI Actions", "Rescan", "", 1, true); }

// --- results

void AnalyticsSender::showScanResults(Sender sender, std::optional<bool> isDetailed, const FilteringCriterionBoxPtr& criterion,
                                      Router&) {
    // An unset flag counts as not detailed and is reported as going back to the summary.
    if (isDetailed.value_or(false)) {
        // The criterion wins over the sender: a click in a diagram is named after its criterion
        // even when the sender is a button. Only without a criterion does the sender decide the
        // label.
        const std::string label = criterion                        ? criterion->identifier() + " Diagram"
                                  : sender == RouterActionSender::button ? "Review Results"
                                                                         : sourceFromSender(sender);
        send("Scan Results", "Go To Detailed Results", label, 1);
    } else {
        send("Manual Selection", "Back to Results Summary", std::nullopt, std::nullopt, {}, {}, false);
    }
}

void AnalyticsSender::showCleanResults(Sender) {
    trackCustomEvent("Manual Selection", "Show Clean Results", "", 1, false);
}

void AnalyticsSender::switchDetailedScanResults(Sender, bool toGridMode, Router&) {
    // Two events go out per switch: this one counts the use of the view, the next one tells on
    // which screen it was chosen.
    send("Manual Selection", toGridMode ? "Grid View UI Stats" : "List View UI Stats",
         toGridMode ? "Grid View Used" : "List View Used", std::nullopt, {}, {}, false);
    const auto screen = context()->currentScreenName();
    // The common prefix is cut from the screen name, so "Detailed Results - Images" would be
    // labelled "Images". Without a current screen the label is "Unknown".
    send("Manual Selection", toGridMode ? "Switch to Grid View" : "Switch to List View",
         screen ? withoutEvery(*screen, "Detailed Results - ") : "Unknown", std::nullopt, {}, {}, false);
}

void AnalyticsSender::filterScanResultsWithFilteringString(const std::string&, bool inGridMode, Router&) {
    // The search text itself is left out; the event tells only that a search was used and in which
    // view.
    trackCustomEvent("Manual Selection", inGridMode ? "Grid View UI Stats" : "List View UI Stats", "Search Used", 1, false);
}

// --- clean

void AnalyticsSender::didStartClean(Sender sender, const DuplicatesDetectionStat& stat, bool isImmediate, Router&) {
    const std::string category = "Cleanup Progress";
    using PK = PerKindCategories;
    using SP = StatisticPart;
    // The whole is the sum of both counts: 30 still auto selected and 10 counted as incorrectly
    // auto selected give 75. When both are 0 the percentage is 0.
    const auto quantityPercent = truncatedPercent(stat.autoselectedCount(), stat.incorrectlyAutoselectedCount(),
                                                  stat.autoselectedCount() + stat.incorrectlyAutoselectedCount() >= 1);
    // Worked out from sizes on its own, because it can differ widely from the share by count: one
    // large file may outweigh many small ones.
    const auto sizePercent = truncatedPercent(stat.autoselectedSize(), stat.incorrectlyAutoselectedSize(),
                                              stat.autoselectedSize() + stat.incorrectlyAutoselectedSize() > 0);
    // The selected size of one side alone is read from that side's own statistic.
    const auto selectedSizeOf = [&](FilteringCriterion side) {
        // Looked up with find, so a side without statistics gives 0 and the statistics stay
        // unchanged.
        auto found = stat.statistics().find(side);
        return found == stat.statistics().end() ? std::int64_t{0} : statisticPart(found->second, SP::selected).size;
    };
    const auto duplicatesSelectedSize = selectedSizeOf(FilteringCriterion::allDuplicates);
    const auto similarsSelectedSize = selectedSizeOf(FilteringCriterion::allSimilars);

    // From here on the selection is reported by side, then by how it was made (automatically or by
    // hand), and then over all kinds. Each group has a number and a size event, whose metrics use
    // the same side and part as the figure itself.
    send(category, "Selected Duplicates - Number", n(stat.selectedDuplicatesCount()), stat.selectedDuplicatesCount(), {},
         metrics(stat, PK::duplicates, SP::selected, "cm14-cm21"), false);
    send(category, "Selected Duplicates - Size", stringMbFileSize(duplicatesSelectedSize), mbFileSize(duplicatesSelectedSize),
         {}, metrics(stat, PK::duplicates, SP::selected, "cm6-cm13"), false);
    send(category, "Selected Similars - Number", n(stat.selectedSimilarsCount()), stat.selectedSimilarsCount(), {},
         metrics(stat, PK::similars, SP::selected, "cm14-cm21"), false);
    send(category, "Selected Similars - Size", stringMbFileSize(similarsSelectedSize), mbFileSize(similarsSelectedSize), {},
         metrics(stat, PK::similars, SP::selected, "cm6-cm13"), false);
    send(category, "Similars Auto Selected for Clean - Number", n(stat.autoselectedSimilarsCount()),
         stat.autoselectedSimilarsCount(), {}, metrics(stat, PK::similars, SP::autoSelected, "cm14-cm21"), false);
    send(category, "Similars Auto Selected for Clean - Size", stringMbFileSize(stat.autoselectedSimilarsSize()),
         mbFileSize(stat.autoselectedSimilarsSize()), {}, metrics(stat, PK::similars, SP::autoSelected, "cm6-cm13"), false);
    send(category, "Similars Manually Selected for Clean - Number", n(stat.manuallySelectedSimilarsCount()),
         stat.manuallySelectedSimilarsCount(), {}, metrics(stat, PK::similars, SP::manual, "cm14-cm21"), false);
    send(category, "Similars Manually Selected for Clean - Size", stringMbFileSize(stat.manuallySelectedSimilarsSize()),
         mbFileSize(stat.manuallySelectedSimilarsSize()), {}, metrics(stat, PK::similars, SP::manual, "cm6-cm13"), false);

    // One selector serves both the dimensions and the metrics of the two total events, so a change
    // to it reaches all four uses.
    const char* totalSelector = "cm3-5, cm6-cm13, cd5";
    // Shared by the number and the size event of the total selection. The auto selected size is
    // added by hand before the first of them is sent.
    auto totalSelected = perKindMetrics(stat, PK::allKinds, SP::selected);
    totalSelected.sizeOfSmartSelected = mbFileSize(stat.autoselectedSize());
    send(category, "Number of Total Selected for Clean", n(stat.selectedCount()), stat.selectedCount(), dims(totalSelector),
         totalSelected.customMetrics(totalSelector), false);
    send(category, "Auto Selected for Clean - Number", n(stat.autoselectedCount()), stat.autoselectedCount(), {},
         metrics(stat, PK::allKinds, SP::autoSelected, "cm14-cm21"), false);
    send(category, "Auto Selected for Clean - Size", stringMbFileSize(stat.autoselectedSize()),
         mbFileSize(stat.autoselectedSize()), {}, metrics(stat, PK::allKinds, SP::autoSelected, "cm6-cm13"), false);
    send(category, "Manually Selected for Clean - Number", n(stat.manuallySelectedCount()), stat.manuallySelectedCount(),
         {}, metrics(stat, PK::allKinds, SP::manual, "cm14-cm21"), false);
    send(category, "Manually Selected for Clean - Size", stringMbFileSize(stat.manuallySelectedSize()),
         mbFileSize(stat.manuallySelectedSize()), {}, metrics(stat, PK::allKinds, SP::manual, "cm6-cm13"), false);
    send(category, "Size of Total Selected for Clean", stringMbFileSize(stat.selectedSize()), mbFileSize(stat.selectedSize()),
         dims(totalSelector), totalSelected.customMetrics(totalSelector));
    // The explicit std::string is needed: two C string pointers cannot be joined with +.
    send(category, std::string("Percentage of Auto Selected Left For Clean") + kDashNbsp + "Quantity", n(quantityPercent),
         quantityPercent, {}, {}, false);
    send(category, std::string("Percentage of Auto Selected Left For Clean") + kDashNbsp + "Size", n(sizePercent),
         sizePercent, {}, {}, false);

    const char* cleanupSelector = "cd4-5, cd11, cd14-15, cd19-22, cm1, cm3";
    // Starts from an empty holder, so the per-kind figures of the events above do not go out with
    // the two cleanup events that share it.
    CustomMetricsHolder cleanup;
    cleanup.sizeOfFoundOrCleaned = mbFileSize(stat.existingSize());
    cleanup.sizeOfSmartSelected = mbFileSize(stat.selectedSize());
    // A single changed selection is enough to report "Remove"; "Smart Cleanup" means that the
    // modified count is 0.
    send(category, stat.modifiedSelectionCount() < 1 ? "Smart Cleanup" : "Remove", sourceFromSender(sender), std::nullopt,
         dims(cleanupSelector), cleanup.customMetrics(cleanupSelector));
    send(category, "Smart Cleanup Right Away", isImmediate ? "Yes" : "No", std::nullopt, dims(cleanupSelector),
         cleanup.customMetrics(cleanupSelector));
}

void AnalyticsSender::stopClean(Sender sender, Router&) {
    // Sent without a value, unlike the event for stopping a scan, which has 1.
    send("Cleanup Progress", "Stop Clean", sourceFromSender(sender), std::nullopt);
}

// Two sources meet here: labels and values come mostly from the result of this clean, while the
// per-kind metrics are read from the cleaned part of the statistics. Both have to describe the
// same clean for an event to agree with itself.
void AnalyticsSender::didFinishClean(const CleaningResult& result, const DuplicatesDetectionStat& stat, Router&) {
    const std::string category = "Cleanup Results";
    const std::string prefix = result.didCancel ? "Clean Stopped" : "Clean Completed";
    const auto& s = result.statistics;
    // The totals are summed here from both sides, so they match the single events for duplicates
    // and similars.
    const auto succeededNumber = s.numberOfSucceededDuplicates + s.numberOfSucceededSimilars;
    const auto succeededSize = s.sizeOfSucceededDuplicates + s.sizeOfSucceededSimilars;
    const auto failedNumber = s.numberOfFailedDuplicates + s.numberOfFailedSimilars;
    const auto failedSize = s.sizeOfFailedDuplicates + s.sizeOfFailedSimilars;
    // Rounded, whereas the text of the time event below truncates: 59.6 seconds give 60 in the
    // metrics and "00:00:59" in the label.
    const auto cleanTime = roundedWhole(s.cleanDuration);
    using PK = PerKindCategories;
    using SP = StatisticPart;
    // Takes the holder by value, so filling in the time leaves the caller's copy untouched and
    // cleanedKinds can serve two events.
    const auto timed = [&](CustomMetricsHolder holder, std::string_view selector) {
        holder.timeOfScanOrClean = cleanTime;
        holder.sizeOfSmartSelected = stat.autoselectedCount();
        return holder.customMetrics(selector);
    };

    send(category, prefix + kDashNbsp + "Number of Duplicates Cleaned", n(s.numberOfSucceededDuplicates),
         s.numberOfSucceededDuplicates, {}, metrics(stat, PK::duplicates, SP::cleaned, "cm14-cm21"), false);
    send(category, prefix + kDash + "Size of Duplicates Cleaned", stringMbFileSize(s.sizeOfSucceededDuplicates),
         mbFileSize(s.sizeOfSucceededDuplicates), {}, metrics(stat, PK::duplicates, SP::cleaned, "cm6-cm13"), false);
    send(category, prefix + kDashNbsp + "Number of Similars Cleaned", n(s.numberOfSucceededSimilars),
         s.numberOfSucceededSimilars, {}, metrics(stat, PK::similars, SP::cleaned, "cm14-cm21"), false);
    send(category, prefix + kDash + "Size of Similars Cleaned", stringMbFileSize(s.sizeOfSucceededSimilars),
         mbFileSize(s.sizeOfSucceededSimilars), {}, metrics(stat, PK::similars, SP::cleaned, "cm6-cm13"), false);
    const auto cleanedKinds = perKindMetrics(stat, PK::allKinds, SP::cleaned);
    send(category, prefix + kDashNbsp + "Total Number Cleaned", n(succeededNumber), succeededNumber,
         dims("cm2-5, cm14-cm21, cd5, cd11-12, cd14-15, cd18-22, cd30"), timed(cleanedKinds, "cm2-5, cm14-cm21, cd5"));
    send(category, prefix + kDashNbsp + "Total Size of Cleaned", stringMbFileSize(succeededSize), mbFileSize(succeededSize),
         dims("cm2-5, cm6-cm13, cd5, cd11-12, cd14-15, cd18-22, cd30"), timed(cleanedKinds, "cm2-5, cm6-cm13, cd5"));
    // The failures by side go out without dimensions or metrics; only the two failure totals
    // further down have them.
    send(category, prefix + kDashNbsp + "Number of Duplicates Failed", n(s.numberOfFailedDuplicates),
         s.numberOfFailedDuplicates, {}, {}, false);
    send(category, prefix + kDashNbsp + "Size of Duplicates Failed", stringMbFileSize(s.sizeOfFailedDuplicates),
         mbFileSize(s.sizeOfFailedDuplicates), {}, {}, false);
    send(category, prefix + kDashNbsp + "Number of Simliars Failed", n(s.numberOfFailedSimilars), s.numberOfFailedSimilars,
         {}, {}, false);
    send(category, prefix + kDashNbsp + "Size of Simliars Failed", stringMbFileSize(s.sizeOfFailedSimilars),
         mbFileSize(s.sizeOfFailedSimilars), {}, {}, false);
    const char* failedNumberSelector = "cm2-5, cm14-cm21, cd5, cd11-12, cd14-15, cd18-22";
    const char* failedSizeSelector = "cm2-5, cm6-cm13, cd5, cd11-12, cd14-15, cd18-22";
    // An empty holder is passed, so these totals bring only what timed() fills in and no figures
    // by kind.
    send(category, prefix + kDashNbsp + "Number of All Failed", n(failedNumber), failedNumber, dims(failedNumberSelector),
         timed({}, failedNumberSelector), false);
    send(category, prefix + kDashNbsp + "Size of All Failed", stringMbFileSize(failedSize), mbFileSize(failedSize),
         dims(failedSizeSelector), timed({}, failedSizeSelector), false);
    // The order of the checks matters: fewer than two remaining files is "All Clean" even if
    // nothing was removed in this run. With ten remaining, five successes give "Cleanup Complete"
    // and none gives "Nothing Removed".
    const std::string type = stat.existingCount() < 2 ? "All Clean" : succeededNumber != 0 ? "Cleanup Complete" : "Nothing Removed";
    CustomMetricsHolder cleaned;
    cleaned.sizeOfFoundOrCleaned = mbFileSize(stat.cleanedSize());
    send(category, "Cleanup Results Type", type, std::nullopt, {}, cleaned.customMetrics("cm1"));
    // The time is sent as a label only; for a duration that has no text the event goes out without
    // one.
    send(category, prefix + kDashNbsp + "Total Clean Time", positionalDurationText(s.cleanDuration), std::nullopt);
}

void AnalyticsSender::showRemainingScanResults(Sender, Router&) {
    send("Cleanup Results", "Remaining Files", std::nullopt, std::nullopt, {}, {}, false);
}

// --- workflow, screens, undo

void AnalyticsSender::resetWorkflow(Router&) { trackEvent("Workflow Interrupted", std::nullopt, std::nullopt); }

void AnalyticsSender::didSwitchToScreen(const std::shared_ptr<const BaseDuplicatesDetectionScreen>& screen, Router&) {
    // Without a screen the context is left as it is, so a later event may still read the name of
    // the previous screen.
    if (screen) context()->switchScreen(screen->name(), false);
}

void AnalyticsSender::didUndoActionWithNamed(const std::string& name, Router&) { trackEvent("Undo", name, std::nullopt); }
void AnalyticsSender::didRedoActionWithNamed(const std::string& name, Router&) { trackEvent("Redo", name, std::nullopt); }

// --- selection

void AnalyticsSender::didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule,
                                                               SmartSelectionRuleSuggestionResolution resolution,
                                                               bool isPermanent, Router&) {
    // The rule is part of the action, so each rule gets its own line of answers.
    const std::string action = "Select " + rule.analyticsIdentifier();
    const auto dimensions = dims("cd4-5, cd11-12, cd14-15");
    // A resolution other than accept or decline is reported as "Ignore".
    const char* label = resolution == SmartSelectionRuleSuggestionResolution::accept    ? "Yes"
                        : resolution == SmartSelectionRuleSuggestionResolution::decline ? "No"
                                                                                        : "Ignore";
    trackCustomEvent("Smart Selection Helper", action, label, 1, dimensions, {}, true);
    // The wish to apply the answer in future is a second event under the same action, on top of
    // the answer and whatever that answer was; a permanent "No" sends both.
    if (isPermanent) {
        trackCustomEvent("Smart Selection Helper", action, std::string("Apply To Future") + kDashNbsp + "Checked", 1,
                         dimensions, {}, true);
    }
}

void AnalyticsSender::resolveOriginalSelectionWarning(bool selectionApproved, bool suppressWarning, Router&) {
    trackCustomEvent("Manual Selection", "Select All Notification",
                     selectionApproved ? "Select Anyway" : "Close and Don't Select", 1, false);
    // Independent of the choice reported above: the user can suppress the warning and still close
    // it without selecting, which sends two events.
    if (suppressWarning) trackCustomEvent("Manual Selection", "Select All Notification", "Don't Show Again", 1, false);
}

// Neither this event nor the one for deselecting includes the folder's URL.
void AnalyticsSender::selectAllDuplicatesWithinURL(const FileUrl&, Router&) {
    trackCustomEvent("Manual Selection", "Duplicates in Folder", "Select", 1, false);
}
void AnalyticsSender::deselectAllDuplicatesWithinURL(const FileUrl&, Router&) {
    trackCustomEvent("Manual Selection", "Duplicates in Folder", "Deselect", 1, false);
}

// The flag is the state being switched to: true reports an expansion.
void AnalyticsSender::makeEquivalencesExpanded(bool expanded, Sender sender, Router&) {
    trackCustomEvent("Manual Selection", expanded ? "Expand All Groups" : "Collapse All Groups", sourceFromSender(sender), 1,
                     false);
}

}  // namespace quorin
