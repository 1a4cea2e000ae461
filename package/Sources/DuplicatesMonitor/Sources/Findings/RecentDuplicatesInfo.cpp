/*
 * Bundles lists, counts and sizes of recent findings into one object and makes them readable by
 * key through a property table. The constructor shortens only the latest list and stores the rest
 * as given. The table's entries call the object's own getters, so both ways of reading agree.
 */
#include "DuplicatesMonitor/Sources/Findings/RecentDuplicatesInfo.h"

namespace quorin {

namespace {

// Keeps the front of the list in its order: with a limit of 3, five entries become the first three
// and two stay two. Resizing only when too long means no null pointers are added.
std::vector<RecentDuplicatePtr> firstOf(std::vector<RecentDuplicatePtr> values, std::size_t limit) {
    if (values.size() > limit) values.resize(limit);
    return values;
}

}  // namespace

// The caller's order decides which latest entries survive the cut; the counts and sizes are not
// adjusted to it.
RecentDuplicatesInfo::RecentDuplicatesInfo(std::vector<RecentDuplicatePtr> latest, std::vector<RecentDuplicatePtr> newDuplicates,
                                           std::int64_t newSize, std::vector<objectstore::ObjectID> newIDs, std::int64_t notViewedCount,
                                           std::int64_t totalCount, std::int64_t totalSize)
    : latest_(firstOf(std::move(latest), kLatestLimit)), new_(std::move(newDuplicates)), newSize_(newSize), newIDs_(std::move(newIDs)),
      notViewedCount_(notViewedCount), totalCount_(totalCount), totalSize_(totalSize) {}

std::shared_ptr<RecentDuplicatesInfo> RecentDuplicatesInfo::empty() {
    return std::make_shared<RecentDuplicatesInfo>(std::vector<RecentDuplicatePtr>{}, std::vector<RecentDuplicatePtr>{}, 0,
                                                  std::vector<objectstore::ObjectID>{}, 0, 0, 0);
}

const kv::PropertyTable& RecentDuplicatesInfo::table() {
    using I = RecentDuplicatesInfo;
    // Built once, on the first call; the lambdas capture nothing and receive the object as an
    // argument, so one table serves every instance.
    static const auto t = kv::PropertyTableBuilder<I>()
                              .computed<std::vector<RecentDuplicatePtr>>(kLatestKey, [](const I& i) { return i.latest(); })
                              .computed<std::vector<RecentDuplicatePtr>>(kNewKey, [](const I& i) { return i.newDuplicates(); })
                              .computed<std::int64_t>(kNewCountKey, [](const I& i) { return i.newCount(); })
                              .computed<std::int64_t>(kNewSizeKey, [](const I& i) { return i.newSize(); })
                              .computed<std::vector<objectstore::ObjectID>>(kNewIDsKey, [](const I& i) { return i.newIDs(); })
                              .computed<std::int64_t>(kNotViewedCountKey, [](const I& i) { return i.notViewedCount(); })
                              .computed<std::int64_t>(kTotalCountKey, [](const I& i) { return i.totalCount(); })
                              .computed<std::int64_t>(kTotalSizeKey, [](const I& i) { return i.totalSize(); })
                              .build();
    return t;
}

}  // namespace quorin
