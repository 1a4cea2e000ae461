#pragma once
// StatisticianStore: the record of what the user has done (launches, scans, cleanings, sizes
// found and removed, screens seen, features used, sharing), one settings storage whose 34
// properties are listed, in this order, in propertyMetainfos(). The statistician owns the one
// working record and is the only writer of its file ("statistics.plist", StatisticsFile.h).
//
// Values: integers are signed 64-bit (sizes in bytes), flags are Booleans, and
// cheatingAchievementIdentifiers is a set of texts that may be absent. A store made by make()
// holds the initial values (every integer 0, every flag false, no set); the registered defaults
// (defaultStatistics()) are the same except selectLocationScreenViewed, which is true. A key
// missing from a decoded file takes its default, a value of another kind keeps the initial value.
//
// foundSize is computed: the larger of _foundSize and a sixth of scannedSize (as a double,
// truncated toward zero); writing it writes _foundSize. Observers of foundSize hear changes of
// either. It is readable and writable by key but not listed, so it is never archived.
//
// Counters come from files, which may be hostile: every addition here saturates at the limits of
// the type instead of overflowing, and every conversion from a double is range-checked.
//
// A store is a plain value holder used on one thread at a time; copyStore() gives an independent
// copy (the statistician never shares one mutable store between two owners).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tools/Sources/StorageClass.h"

namespace quorin {

// a + b, held at the int64 limits instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
// A double truncated toward zero when the result is an int64; none for NaN, infinities and
// values beyond the range.
std::optional<std::int64_t> int64TruncatingDouble(double value);

class StatisticianStore final : public StorageClass<StatisticianStore> {
public:
    static constexpr const char* kArchiveClassName = "StatisticianStore.StatisticianStore";
    // The name older files archive the record under; read as this class.
    static constexpr const char* kLegacyArchiveClassName = "AchievementsWorkflow.StatisticianStore";
    static constexpr const char* kFoundSizeKey = "foundSize";
    static constexpr const char* kCheatingAchievementIdentifiersKey = "cheatingAchievementIdentifiers";
    // What a decoded identifier set may hold; a larger one is a value of the wrong kind.
    static constexpr std::size_t kMaximumIdentifierCount = 1000;
    static constexpr std::size_t kMaximumIdentifierBytes = 256;

    using IdentifierSet = std::set<std::string>;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();
    // Every listed property at its registered default; built once, shared: copy before changing.
    static std::shared_ptr<const StatisticianStore> defaultStatistics();

    // An independent store with the same values and the same restored mark.
    std::shared_ptr<StatisticianStore> copyStore() const;

    // Decodes every listed key on its own (see above); never fails as a whole. Registered for both
    // class names by StatisticsFile's reader.
    static Result<std::shared_ptr<StatisticianStore>> decode(archive::Decoder& decoder);
    // Every listed property in list order: integers and flags as numbers, the set as an array of
    // its texts in sorted order, an absent set not at all.
    Result<void> encode(archive::Encoder& encoder) const override;

    // --- operations
    // True when the set exists and holds the identifier.
    bool isCheatingAchievementWithIdentifier(const std::string& identifier) const;
    // Inserts (true) or removes (false) the identifier; an absent set counts as empty, and the set
    // is present afterwards.
    void setCheatingAchievementWithIdentifier(const std::string& identifier, bool value);
    // Takes over another store's values: each integer the larger of the two (scannedSize first,
    // then foundSize as computed after it, then the others in list order), each flag true when
    // either is, the union of the sets (present afterwards). The launch count stays this store's.
    void mergeFrom(const StatisticianStore& other);
    // Merges the first of `otherEditionFiles` (in order) that can be read and decoded; true when
    // one was. Files that are missing or damaged are passed over; nothing is written.
    bool migrateFromQ2(const std::vector<std::filesystem::path>& otherEditionFiles);
    // Writes the file (StatisticsFile::write); false, with a log line, when that fails.
    bool storeTo(const std::filesystem::path& url) const;
    // The store in the file; none when it is missing, unreadable or damaged.
    static std::shared_ptr<StatisticianStore> makeWithContentsOf(const std::filesystem::path& url);

    // --- computed
    std::int64_t foundSize() const;
    void setFoundSize(std::int64_t value);

    // --- integers
    std::int64_t scannedSize() const { return values_.scannedSize; }
    void setScannedSize(std::int64_t v) { assign("scannedSize", values_.scannedSize, v); }
    std::int64_t storedFoundSize() const { return values_.foundSize; }
    std::int64_t cleanedSize() const { return values_.cleanedSize; }
    void setCleanedSize(std::int64_t v) { assign("cleanedSize", values_.cleanedSize, v); }
    std::int64_t numberOfLaunches() const { return values_.numberOfLaunches; }
    void setNumberOfLaunches(std::int64_t v) { assign("numberOfLaunches", values_.numberOfLaunches, v); }
    std::int64_t numberOfFinishedScans() const { return values_.numberOfFinishedScans; }
    void setNumberOfFinishedScans(std::int64_t v) { assign("numberOfFinishedScans", values_.numberOfFinishedScans, v); }
    std::int64_t numberOfFinishedCleans() const { return values_.numberOfFinishedCleans; }
    void setNumberOfFinishedCleans(std::int64_t v) { assign("numberOfFinishedCleans", values_.numberOfFinishedCleans, v); }
    std::int64_t numberOfITunesLibrariesScanned() const { return values_.numberOfITunesLibrariesScanned; }
    void setNumberOfITunesLibrariesScanned(std::int64_t v) { assign("numberOfITunesLibrariesScanned", values_.numberOfITunesLibrariesScanned, v); }
    std::int64_t numberOfPhotoLibrariesScanned() const { return values_.numberOfPhotoLibrariesScanned; }
    void setNumberOfPhotoLibrariesScanned(std::int64_t v) { assign("numberOfPhotoLibrariesScanned", values_.numberOfPhotoLibrariesScanned, v); }
    std::int64_t numberOfSharedCleanResults() const { return values_.numberOfSharedCleanResults; }
    void setNumberOfSharedCleanResults(std::int64_t v) { assign("numberOfSharedCleanResults", values_.numberOfSharedCleanResults, v); }
    std::int64_t numberOfSharedEvents() const { return values_.numberOfSharedEvents; }
    void setNumberOfSharedEvents(std::int64_t v) { assign("numberOfSharedEvents", values_.numberOfSharedEvents, v); }
    std::int64_t numberOfInvitedFriends() const { return values_.numberOfInvitedFriends; }
    void setNumberOfInvitedFriends(std::int64_t v) { assign("numberOfInvitedFriends", values_.numberOfInvitedFriends, v); }
    std::int64_t numberOfFriendsTold() const { return values_.numberOfFriendsTold; }
    void setNumberOfFriendsTold(std::int64_t v) { assign("numberOfFriendsTold", values_.numberOfFriendsTold, v); }
    std::int64_t numberOfLogoClicks() const { return values_.numberOfLogoClicks; }
    void setNumberOfLogoClicks(std::int64_t v) { assign("numberOfLogoClicks", values_.numberOfLogoClicks, v); }
    std::int64_t numberOfAchievementsImpressions() const { return values_.numberOfAchievementsImpressions; }
    void setNumberOfAchievementsImpressions(std::int64_t v) { assign("numberOfAchievementsImpressions", values_.numberOfAchievementsImpressions, v); }

    // --- flags
    bool selectLocationScreenViewed() const { return values_.selectLocationScreenViewed; }
    void setSelectLocationScreenViewed(bool v) { assign("selectLocationScreenViewed", values_.selectLocationScreenViewed, v); }
    bool detectionProgressScreenViewed() const { return values_.detectionProgressScreenViewed; }
    void setDetectionProgressScreenViewed(bool v) { assign("detectionProgressScreenViewed", values_.detectionProgressScreenViewed, v); }
    bool reviewDetectionResultsScreenViewed() const { return values_.reviewDetectionResultsScreenViewed; }
    void setReviewDetectionResultsScreenViewed(bool v) { assign("reviewDetectionResultsScreenViewed", values_.reviewDetectionResultsScreenViewed, v); }
    bool reviewDetailedDetectionResultsScreenViewed() const { return values_.reviewDetailedDetectionResultsScreenViewed; }
    void setReviewDetailedDetectionResultsScreenViewed(bool v) {
        assign("reviewDetailedDetectionResultsScreenViewed", values_.reviewDetailedDetectionResultsScreenViewed, v);
    }
    bool cleanProgressScreenViewed() const { return values_.cleanProgressScreenViewed; }
    void setCleanProgressScreenViewed(bool v) { assign("cleanProgressScreenViewed", values_.cleanProgressScreenViewed, v); }
    bool reviewCleanResultsScreenViewed() const { return values_.reviewCleanResultsScreenViewed; }
    void setReviewCleanResultsScreenViewed(bool v) { assign("reviewCleanResultsScreenViewed", values_.reviewCleanResultsScreenViewed, v); }
    bool searchUsed() const { return values_.searchUsed; }
    void setSearchUsed(bool v) { assign("searchUsed", values_.searchUsed, v); }
    bool algorithmTought() const { return values_.algorithmTought; }
    void setAlgorithmTought(bool v) { assign("algorithmTought", values_.algorithmTought, v); }
    bool secretFound() const { return values_.secretFound; }
    void setSecretFound(bool v) { assign("secretFound", values_.secretFound, v); }
    bool productRated() const { return values_.productRated; }
    void setProductRated(bool v) { assign("productRated", values_.productRated, v); }
    bool feedbackProvided() const { return values_.feedbackProvided; }
    void setFeedbackProvided(bool v) { assign("feedbackProvided", values_.feedbackProvided, v); }
    bool subscribedForNews() const { return values_.subscribedForNews; }
    void setSubscribedForNews(bool v) { assign("subscribedForNews", values_.subscribedForNews, v); }
    bool vantorelloUsed() const { return values_.vantorelloUsed; }
    void setVantorelloUsed(bool v) { assign("vantorelloUsed", values_.vantorelloUsed, v); }
    bool quorinUsed() const { return values_.quorinUsed; }
    void setQuorinUsed(bool v) { assign("quorinUsed", values_.quorinUsed, v); }
    bool silvaneUsed() const { return values_.silvaneUsed; }
    void setSilvaneUsed(bool v) { assign("silvaneUsed", values_.silvaneUsed, v); }
    bool bremoraUsed() const { return values_.bremoraUsed; }
    void setBremoraUsed(bool v) { assign("bremoraUsed", values_.bremoraUsed, v); }
    bool scannedExternalDrives() const { return values_.scannedExternalDrives; }
    void setScannedExternalDrives(bool v) { assign("scannedExternalDrives", values_.scannedExternalDrives, v); }
    bool duplicateDestroyerAccomplished() const { return values_.duplicateDestroyerAccomplished; }
    void setDuplicateDestroyerAccomplished(bool v) { assign("duplicateDestroyerAccomplished", values_.duplicateDestroyerAccomplished, v); }
    bool lastCleanupCompleteSuccessfully() const { return values_.lastCleanupCompleteSuccessfully; }
    void setLastCleanupCompleteSuccessfully(bool v) { assign("lastCleanupCompleteSuccessfully", values_.lastCleanupCompleteSuccessfully, v); }

    // --- the set
    const std::optional<IdentifierSet>& cheatingAchievementIdentifiers() const { return values_.cheatingAchievementIdentifiers; }
    void setCheatingAchievementIdentifiers(std::optional<IdentifierSet> v) {
        assign(kCheatingAchievementIdentifiersKey, values_.cheatingAchievementIdentifiers, std::move(v));
    }

    // The listed properties' values, in one piece so a copy is one assignment.
    struct Values {
        std::int64_t scannedSize = 0;
        std::int64_t foundSize = 0;  // "_foundSize"
        std::int64_t cleanedSize = 0;
        std::int64_t numberOfLaunches = 0;
        std::int64_t numberOfFinishedScans = 0;
        std::int64_t numberOfFinishedCleans = 0;
        std::int64_t numberOfITunesLibrariesScanned = 0;
        std::int64_t numberOfPhotoLibrariesScanned = 0;
        std::int64_t numberOfSharedCleanResults = 0;
        std::int64_t numberOfSharedEvents = 0;
        std::int64_t numberOfInvitedFriends = 0;
        bool selectLocationScreenViewed = false;
        bool detectionProgressScreenViewed = false;
        bool reviewDetectionResultsScreenViewed = false;
        bool reviewDetailedDetectionResultsScreenViewed = false;
        bool cleanProgressScreenViewed = false;
        bool reviewCleanResultsScreenViewed = false;
        bool searchUsed = false;
        bool algorithmTought = false;
        bool secretFound = false;
        std::int64_t numberOfFriendsTold = 0;
        std::int64_t numberOfLogoClicks = 0;
        bool productRated = false;
        bool feedbackProvided = false;
        bool subscribedForNews = false;
        bool vantorelloUsed = false;
        bool quorinUsed = false;
        bool silvaneUsed = false;
        bool bremoraUsed = false;
        std::optional<IdentifierSet> cheatingAchievementIdentifiers;
        bool scannedExternalDrives = false;
        bool duplicateDestroyerAccomplished = false;
        bool lastCleanupCompleteSuccessfully = false;
        std::int64_t numberOfAchievementsImpressions = 0;

        friend bool operator==(const Values&, const Values&) = default;
    };
    const Values& values() const { return values_; }

private:
    friend struct StatisticianStoreMembers;
    Values values_;
};

using StatisticianStorePtr = std::shared_ptr<StatisticianStore>;

}  // namespace quorin
