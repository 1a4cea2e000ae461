/*
 * Exposes the usage record as keyed properties, archives and restores it, and merges one record
 * into another. Changes to a live store go through assign with the property's key, while decode
 * and copyStore write values_ directly because they fill a store nobody else holds yet. File
 * access goes through StatisticsFile in both directions, and decode turns each stored item into a
 * member with the converters of StatisticianStoreMembers, reporting the keys it refuses through
 * the decoder's context. foundSize stands outside the member list, so the property table and the
 * merge each handle it by hand.
 */
#include "StatisticianStore/Sources/StatisticianStore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "StatisticianStore/Sources/StatisticsFile.h"

namespace quorin {

// A sum can overflow only when both operands have the same sign, so the sign of b alone tells
// which limit was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the
// minimum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::optional<std::int64_t> int64TruncatingDouble(double value) {
    // NaN has to go here: both range comparisons below are false for it, and casting it to an
    // integer is undefined.
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    // 2^63 is exact in a double; every double below it and at or above -2^63 converts.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ because -2^63 is itself an int64 while 2^63 is one past the largest.
    // Truncation comes first, so 2.9 gives 2 and -2.9 gives -2.
    if (truncated < -kLimit || truncated >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

// The listed properties in list order: what the property table, the metainfos, the archive and
// the merge are all made from, so the five never disagree.
struct StatisticianStoreMembers {
    using Values = StatisticianStore::Values;
    enum class Kind { integer, flag, identifierSet };
    // Only the member pointer that matches the kind is set; the identifier set leaves both null.
    // Look at the kind before following either pointer.
    struct Member {
        const char* key;
        Kind kind;
        std::int64_t Values::*integer = nullptr;
        bool Values::*flag = nullptr;
        bool flagDefault = false;
    };
    static constexpr Member integer(const char* key, std::int64_t Values::*member) { return {key, Kind::integer, member}; }
    static constexpr Member flag(const char* key, bool Values::*member, bool byDefault = false) {
        return {key, Kind::flag, nullptr, member, byDefault};
    }

    static const std::array<Member, 34>& all() {
        // Each key is also the name in the archive, so renaming one makes existing files read as
        // if the value were missing. Keep the size equal to the number of entries: a larger size
        // would compile and leave entries with a null key at the end.
        static constexpr std::array<Member, 34> members{{
            integer("scannedSize", &Values::scannedSize),
            integer("_foundSize", &Values::foundSize),
            integer("cleanedSize", &Values::cleanedSize),
            integer("numberOfLaunches", &Values::numberOfLaunches),
            integer("numberOfFinishedScans", &Values::numberOfFinishedScans),
            integer("numberOfFinishedCleans", &Values::numberOfFinishedCleans),
            integer("numberOfITunesLibrariesScanned", &Values::numberOfITunesLibrariesScanned),
            integer("numberOfPhotoLibrariesScanned", &Values::numberOfPhotoLibrariesScanned),
            integer("numberOfSharedCleanResults", &Values::numberOfSharedCleanResults),
            integer("numberOfSharedEvents", &Values::numberOfSharedEvents),
            integer("numberOfInvitedFriends", &Values::numberOfInvitedFriends),
            flag("selectLocationScreenViewed", &Values::selectLocationScreenViewed, true),
            flag("detectionProgressScreenViewed", &Values::detectionProgressScreenViewed),
            flag("reviewDetectionResultsScreenViewed", &Values::reviewDetectionResultsScreenViewed),
            flag("reviewDetailedDetectionResultsScreenViewed", &Values::reviewDetailedDetectionResultsScreenViewed),
            flag("cleanProgressScreenViewed", &Values::cleanProgressScreenViewed),
            flag("reviewCleanResultsScreenViewed", &Values::reviewCleanResultsScreenViewed),
            flag("searchUsed", &Values::searchUsed),
            flag("algorithmTought", &Values::algorithmTought),
            flag("secretFound", &Values::secretFound),
            integer("numberOfFriendsTold", &Values::numberOfFriendsTold),
            integer("numberOfLogoClicks", &Values::numberOfLogoClicks),
            flag("productRated", &Values::productRated),
            flag("feedbackProvided", &Values::feedbackProvided),
            flag("subscribedForNews", &Values::subscribedForNews),
            flag("vantorelloUsed", &Values::vantorelloUsed),
            flag("quorinUsed", &Values::quorinUsed),
            flag("silvaneUsed", &Values::silvaneUsed),
            flag("bremoraUsed", &Values::bremoraUsed),
            {StatisticianStore::kCheatingAchievementIdentifiersKey, Kind::identifierSet},
            flag("scannedExternalDrives", &Values::scannedExternalDrives),
            flag("duplicateDestroyerAccomplished", &Values::duplicateDestroyerAccomplished),
            flag("lastCleanupCompleteSuccessfully", &Values::lastCleanupCompleteSuccessfully),
            integer("numberOfAchievementsImpressions", &Values::numberOfAchievementsImpressions),
        }};
        return members;
    }

    // How a stored value reads into a member: the value, or none for a value of another kind.
    static std::optional<std::int64_t> integerOf(const archive::Item& item) {
        if (const auto* value = item.get<std::int64_t>()) return *value;
        if (const auto* value = item.get<std::uint64_t>()) {
            // Values above the int64 maximum are refused, as the cast would turn them into
            // negative counts.
            if (*value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*value);
            return std::nullopt;
        }
        // Fractions are accepted and cut off: a stored 3.7 reads as 3.
        if (const auto* value = item.get<double>()) return int64TruncatingDouble(*value);
        return std::nullopt;
    }
    static std::optional<bool> flagOf(const archive::Item& item) {
        if (const auto* value = item.get<bool>()) return *value;
        // Numbers pass through integerOf first, so a double is truncated before the test: 1.9
        // reads as true, 0.5 as false, and 2 is refused.
        if (auto number = integerOf(item); number && (*number == 0 || *number == 1)) return *number == 1;
        return std::nullopt;
    }
    static std::optional<StatisticianStore::IdentifierSet> identifiersOf(const std::vector<std::string>& texts) {
        // Counts the texts before duplicates collapse, so 1001 copies of one identifier are
        // refused although the set would hold one.
        if (texts.size() > StatisticianStore::kMaximumIdentifierCount) return std::nullopt;
        StatisticianStore::IdentifierSet identifiers;
        for (const auto& text : texts) {
            // One text over the limit refuses the whole set, not just that text. The length is in
            // bytes, so non-ASCII identifiers reach it with fewer characters.
            if (text.size() > StatisticianStore::kMaximumIdentifierBytes) return std::nullopt;
            identifiers.insert(text);
        }
        return identifiers;
    }
};

namespace {

using Members = StatisticianStoreMembers;
using Kind = Members::Kind;

ValueClass identifierSetClass() {
    return {"NSSet", [](const kv::AnyValue& v) { return v.get<StatisticianStore::IdentifierSet>() != nullptr; }, false};
}

// The pointer form of any_cast gives null when the context holds something else, so decoding
// without a report works and the refusal simply goes unrecorded. The context must hold exactly a
// StatisticsDecodeReport* to be found.
void refuse(const archive::Decoder& decoder, const char* key) {
    const auto* report = std::any_cast<StatisticsDecodeReport*>(&decoder.context());
    if (report && *report) (*report)->refusedKeys.emplace_back(key);
}

}  // namespace

const kv::PropertyTable& StatisticianStore::table() {
    using S = StatisticianStore;
    // Built on first use; the language makes the initialisation of a local static safe across
    // threads.
    static const kv::PropertyTable t = [] {
        kv::PropertyTableBuilder<S> builder;
        for (const auto& member : Members::all()) {
            const std::string key = member.key;
            switch (member.kind) {
                case Kind::integer:
                    // The setter goes through assign under the same key as the typed setters, so a
                    // write by key and a write by method take one path. The lambdas copy the key
                    // and the member pointer because the table keeps them after the loop has
                    // ended.
                    builder.computed<std::int64_t>(
                        key, [m = member.integer](const S& s) { return s.values_.*m; },
                        [key, m = member.integer](S& s, std::int64_t v) { s.assign(key, s.values_.*m, v); });
                    break;
                case Kind::flag:
                    builder.computed<bool>(
                        key, [m = member.flag](const S& s) { return s.values_.*m; },
                        [key, m = member.flag](S& s, bool v) { s.assign(key, s.values_.*m, v); });
                    break;
                case Kind::identifierSet:
                    builder.computed<std::optional<IdentifierSet>>(
                        key, [](const S& s) { return s.values_.cheatingAchievementIdentifiers; },
                        [](S& s, std::optional<IdentifierSet> v) { s.setCheatingAchievementIdentifiers(std::move(v)); });
                    break;
            }
        }
        builder.computed<std::int64_t>(kFoundSizeKey, [](const S& s) { return s.foundSize(); },
                                       [](S& s, std::int64_t v) { s.setFoundSize(v); });
        // foundSize can change without being written: with _foundSize at 0, raising scannedSize
        // from 0 to 600 moves it from 0 to 100.
        builder.dependent(kFoundSizeKey, {"_foundSize", "scannedSize"});
        return builder.build();
    }();
    return t;
}

const std::vector<PropertyMetainfo>& StatisticianStore::metainfos() {
    static const std::vector<PropertyMetainfo> list = [] {
        std::vector<PropertyMetainfo> made;
        for (const auto& member : Members::all()) {
            switch (member.kind) {
                case Kind::integer: made.emplace_back(member.key, ValueClass::number(), std::int64_t{0}); break;
                // The registered default is the member's flagDefault, not the false that Values
                // starts with; the two differ for selectLocationScreenViewed.
                case Kind::flag: made.emplace_back(member.key, ValueClass::number(), member.flagDefault); break;
                case Kind::identifierSet: made.emplace_back(member.key, identifierSetClass()); break;
            }
        }
        return made;
    }();
    return list;
}

std::shared_ptr<const StatisticianStore> StatisticianStore::defaultStatistics() {
    static const std::shared_ptr<const StatisticianStore> defaults = buildStorageOfDefaultValues();
    return defaults;
}

std::shared_ptr<StatisticianStore> StatisticianStore::copyStore() const {
    // Written before anyone can observe the copy, so no notice is owed.
    auto copy = make();
    copy->values_ = values_;
    copy->setRestored(isRestored());
    return copy;
}

// Handles each key by itself, so one bad value costs only that property. Missing and refused are
// different outcomes: selectLocationScreenViewed becomes true when its key is missing or nil, but
// stays false when the key holds, say, the number 2.
Result<std::shared_ptr<StatisticianStore>> StatisticianStore::decode(archive::Decoder& decoder) {
    auto store = make();
    Values& values = store->values_;
    for (const auto& member : Members::all()) {
        if (!decoder.contains(member.key) || decoder.isNil(member.key)) {
            if (member.kind == Kind::flag) values.*member.flag = member.flagDefault;
            continue;  // integers default to 0 and the set to absent, as they start
        }
        if (member.kind == Kind::identifierSet) {
            auto texts = decoder.decodeTexts(member.key);
            auto identifiers = texts ? Members::identifiersOf(*texts) : std::nullopt;
            if (identifiers) {
                values.cheatingAchievementIdentifiers = std::move(*identifiers);
            } else {
                refuse(decoder, member.key);
            }
            continue;
        }
        auto item = decoder.decodeItem(member.key, {});
        // Two layers to check: the decoding may have failed, or it may have succeeded with no
        // item. Only after both is the double dereference below valid.
        if (!item.ok() || !item->has_value()) {
            refuse(decoder, member.key);
            continue;
        }
        if (member.kind == Kind::integer) {
            if (auto number = Members::integerOf(**item)) {
                values.*member.integer = *number;
            } else {
                refuse(decoder, member.key);
            }
        } else if (auto flag = Members::flagOf(**item)) {
            values.*member.flag = *flag;
        } else {
            refuse(decoder, member.key);
        }
    }
    // Set even when keys were refused; the report, not this mark, tells whether every value was
    // taken.
    store->setRestored(true);
    return store;
}

Result<void> StatisticianStore::encode(archive::Encoder& encoder) const {
    for (const auto& member : Members::all()) {
        switch (member.kind) {
            case Kind::integer: encoder.encodeInt64(member.key, values_.*member.integer); break;
            case Kind::flag: encoder.encodeBool(member.key, values_.*member.flag); break;
            case Kind::identifierSet:
                // An absent set writes no key and an empty one writes an empty array, so the
                // difference between the two survives a round trip.
                if (const auto& identifiers = values_.cheatingAchievementIdentifiers) {
                    archive::ItemArray texts;
                    texts.reserve(identifiers->size());
                    for (const auto& identifier : *identifiers) texts.emplace_back(identifier);
                    encoder.encodeItem(member.key, archive::Item(std::move(texts)));
                }
                break;
        }
    }
    return {};
}

bool StatisticianStore::isCheatingAchievementWithIdentifier(const std::string& identifier) const {
    const auto& identifiers = values_.cheatingAchievementIdentifiers;
    return identifiers && identifiers->contains(identifier);
}

void StatisticianStore::setCheatingAchievementWithIdentifier(const std::string& identifier, bool value) {
    // Works on a copy and hands it over whole, so the edit reaches assign as a single change of
    // the property.
    auto identifiers = values_.cheatingAchievementIdentifiers.value_or(IdentifierSet{});
    if (value) {
        identifiers.insert(identifier);
    } else {
        identifiers.erase(identifier);
    }
    setCheatingAchievementIdentifiers(std::move(identifiers));
}

void StatisticianStore::mergeFrom(const StatisticianStore& other) {
    // Has to come before foundSize. With this store at scannedSize 600 and _foundSize 50, and the
    // other at 1200 and 0, scannedSize becomes 1200, foundSize then reads 200 on both sides, and
    // 200 is written to _foundSize. The computed value thus becomes a stored one.
    setScannedSize(std::max(scannedSize(), other.scannedSize()));
    // foundSize reads the merged scannedSize.
    setFoundSize(std::max(foundSize(), other.foundSize()));
    for (const auto& member : Members::all()) {
        switch (member.kind) {
            case Kind::integer:
                // The two sizes were merged above, and the launch count is left alone on purpose;
                // a new integer that must not take the larger value belongs in this condition.
                if (member.integer == &Values::scannedSize || member.integer == &Values::foundSize ||
                    member.integer == &Values::numberOfLaunches) {
                    break;
                }
                assign(member.key, values_.*member.integer, std::max(values_.*member.integer, other.values_.*member.integer));
                break;
            case Kind::flag:
                // A merge can only turn flags on, including lastCleanupCompleteSuccessfully,
                // whichever of the two records is the newer.
                assign(member.key, values_.*member.flag, values_.*member.flag || other.values_.*member.flag);
                break;
            case Kind::identifierSet: {
                auto united = values_.cheatingAchievementIdentifiers.value_or(IdentifierSet{});
                if (const auto& theirs = other.values_.cheatingAchievementIdentifiers) united.insert(theirs->begin(), theirs->end());
                setCheatingAchievementIdentifiers(std::move(united));
                break;
            }
        }
    }
}

// The order of the list decides which record wins: if the first file is missing and the second is
// restored, the second is merged and the third is never read. The merge changes only this store in
// memory, so the caller has to store it to keep the result.
bool StatisticianStore::migrateFromQ2(const std::vector<std::filesystem::path>& otherEditionFiles) {
    for (const auto& file : otherEditionFiles) {
        auto reading = StatisticsFile::read(file);
        if (reading.status != StatisticsFile::Reading::Status::restored) continue;
        mergeFrom(*reading.store);
        return true;
    }
    return false;
}

bool StatisticianStore::storeTo(const std::filesystem::path& url) const {
    // One log for the whole process, shared by every store and every path.
    static DistinctErrorLog failures{[](const std::string& line) { log(line); }};
    auto bytes = StatisticsFile::encode(*this);
    // A failed encoding becomes the result of the write, so nothing is written in that case and
    // both kinds of failure reach the same log line.
    auto written = bytes.ok() ? StatisticsFile::write(url, *bytes) : Result<void>(bytes.error());
    if (written.ok()) return true;
    failures.log(written.error(), "Storing statistics");
    return false;
}

// Missing and damaged files both give null; a caller that has to tell them apart needs the status
// from StatisticsFile::read.
std::shared_ptr<StatisticianStore> StatisticianStore::makeWithContentsOf(const std::filesystem::path& url) {
    auto reading = StatisticsFile::read(url);
    return reading.status == StatisticsFile::Reading::Status::restored ? reading.store : nullptr;
}

std::int64_t StatisticianStore::foundSize() const {
    // Any int64 divided by six is one, so the check never fails; it keeps the conversion defined
    // should the factor ever change.
    const auto sixth = int64TruncatingDouble(static_cast<double>(values_.scannedSize) * (1.0 / 6));
    // With scannedSize 605 a sixth is 100.83, cut to 100: a _foundSize of 40 reads as 100 and one
    // of 250 as 250. A negative scannedSize cannot pull the result below _foundSize.
    return std::max(values_.foundSize, sixth.value_or(0));
}

// Writing less than a sixth of scannedSize is stored but does not show: with scannedSize 600,
// setting 40 leaves foundSize() at 100 while storedFoundSize() gives 40.
void StatisticianStore::setFoundSize(std::int64_t value) { assign("_foundSize", values_.foundSize, value); }

}  // namespace quorin
