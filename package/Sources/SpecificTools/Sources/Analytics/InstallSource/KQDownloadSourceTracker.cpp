/*
 * Finds the download event behind the running copy by joining two records: the origin mark on the
 * file and the events of the quarantine database. The mark, when present, selects events by exact
 * URL; otherwise a product-name pattern selects them. Both filters go through the same selection
 * step, which returns one entry or none.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/KQDownloadSourceTracker.h"

#include <algorithm>
#include <cstdlib>

#include <QRegularExpression>

#include "SpecificTools/Sources/Analytics/InstallSource/DownloadURLText.h"

namespace quorin {

KQDownloadSourceTracker::RunningCopy KQDownloadSourceTracker::RunningCopy::current() {
    RunningCopy copy;
    copy.executable = "/proc/self/exe";
    if (const char* package = std::getenv("APPIMAGE"); package != nullptr) {
        std::filesystem::path path(package);
        // A relative value is ignored, leaving package empty so that only the executable is
        // examined.
        if (path.is_absolute()) copy.package = std::move(path);
    }
    return copy;
}

std::optional<std::string> KQDownloadSourceTracker::markedOriginURL() const {
    if (copy_.package) {
        // A package without a usable mark does not end the search; the executable is tried next.
        if (auto url = KQQuarantine::originURLForPath(*copy_.package)) return url;
    }
    return KQQuarantine::originURLForPath(copy_.executable);
}

KQDownloadSourceTracker::EntryFilter KQDownloadSourceTracker::downloadEventFilter(const std::string& originURL) {
    return [originURL](const KQQuarantineEntry& entry) {
        if (!entry.dataURLString()) return false;
        // The mark is kept without user information; so is the event's URL before comparing.
        return downloadURLWithoutUserInfo(*entry.dataURLString()) == originURL;
    };
}

KQDownloadSourceTracker::EntryFilter KQDownloadSourceTracker::regexNameFilter() {
    return [](const KQQuarantineEntry& entry) {
        // Static, so the pattern is built once; it matches anywhere in the URL, for example in
        // "Quorin-_2" or "quorin2".
        static const QRegularExpression name(QStringLiteral("(?i)(quorin[-_\\s]*2)"));
        return entry.dataURLString() && name.match(QString::fromStdString(*entry.dataURLString())).hasMatch();
    };
}

std::optional<KQQuarantineEntry> KQDownloadSourceTracker::filterEvent(const std::vector<KQQuarantineEntry>& entries,
                                                                      const EntryFilter& filter) {
    std::vector<KQQuarantineEntry> kept;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept), filter);
    if (kept.empty()) return std::nullopt;
    // The comparison must stay strict: entries with equal timestamps then count as equivalent, and
    // the stable sort leaves the earlier row in front.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KQQuarantineEntry& a, const KQQuarantineEntry& b) { return a.timestamp() > b.timestamp(); });
    return kept.front();
}

std::optional<KQQuarantineEntry> KQDownloadSourceTracker::installSourceEntry() const {
    const auto origin = markedOriginURL();
    const auto entries = quarantine_.entries();
    // A marked copy never falls through to the name search: its own URL is better evidence than
    // another event that merely names the product.
    if (origin) {
        if (auto event = filterEvent(entries, downloadEventFilter(*origin))) return event;
        KQQuarantineEntry::Fields fields;
        fields.dataURLString = origin;
        return KQQuarantineEntry(std::move(fields));
    }
    return filterEvent(entries, regexNameFilter());
}

}  // namespace quorin
