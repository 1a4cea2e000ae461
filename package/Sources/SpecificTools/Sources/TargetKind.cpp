/*
 * Tells which edition of the application is running and what follows from it: bundle identifier,
 * availability key, updater, email subscription and user features. The running edition is worked
 * out once from the process's flags and then shared, while installed editions are looked up again
 * on each call by their bundle identifiers. The per-kind functions are switches or comparisons
 * over Kind, so a new edition needs a look at each of them and at allValues.
 */
#include "SpecificTools/Sources/TargetKind.h"

#include <cstdio>
#include <cstdlib>

#include "SpecificTools/Sources/FriendsLocator/ApplicationWorkspace.h"
#include "base/Sources/TZProcessIdentity.h"

namespace quorin {

namespace {

constexpr UserFeatures kEndUserDefaults{UserFeatures::sharing | UserFeatures::crossPromo | UserFeatures::achievements |
                                        UserFeatures::iRate};

}  // namespace

const std::vector<TargetKind::Kind>& TargetKind::allValues() {
    // This order is also the order in which findInstalledTargets reports its results.
    static const std::vector<Kind> all{Kind::appstore, Kind::ludvix, Kind::site};
    return all;
}

TargetKind::Kind TargetKind::currentKind() {
    // The static makes the choice happen once, on first use. If more than one flag were set, the
    // earliest check would win; with none set the process aborts, as no edition could be assumed.
    static const Kind kind = [] {
        if (TZIsAppStoreVersion()) return Kind::appstore;
        if (TZIsSiteVersion()) return Kind::site;
        if (TZIsLudvixVersion()) return Kind::ludvix;
        std::fputs("Unreachable Condition: no edition flag is set\n", stderr);
        std::abort();
    }();
    return kind;
}

const TargetKind& TargetKind::current() {
    static const TargetKind shared(currentKind());
    return shared;
}

std::string TargetKind::bundleID(Kind kind) {
    switch (kind) {
        case Kind::appstore: return "com.tervex.Quorin2";
        case Kind::ludvix: return "com.tervex.Quorin-ludvix";
        case Kind::site: return "com.tervex.site.Quorin2";
    }
    return {};
}

std::string TargetKind::availabilityKey(Kind kind) {
    switch (kind) {
        case Kind::appstore: return "isAvailableInAppStore";
        case Kind::ludvix: return "isAvailableInLudvix";
        case Kind::site: return "isAvailableInSite";
    }
    return {};
}

bool TargetKind::hasUpdater(Kind kind) {
    return kind == Kind::site;
}

bool TargetKind::isEmailSubscriptionAvailable(Kind kind) {
    return kind != Kind::ludvix;
}

UserFeatures TargetKind::defaultUserFeatures(Kind kind) {
    // The App Store edition starts with no features; the others start with the full end-user set.
    return kind == Kind::appstore ? UserFeatures{} : kEndUserDefaults;
}

std::optional<std::filesystem::path> TargetKind::urlOfInstance(Kind kind) {
    return desktopEntryOfApplication(bundleID(kind));
}

std::optional<bool> TargetKind::extractIsAvailable(const Value& dictionary) const {
    // None means that the answer is unknown, which callers can tell apart from a plain false.
    if (!dictionary.isObject()) return std::nullopt;
    return dictionary[availabilityKey(kind_)].boolValue();
}

UserFeatures TargetKind::userFeatures(std::optional<UserFeatures> suggestion) const {
    if (!suggestion) return defaultUserFeatures();
    if (kind_ == Kind::appstore) return *suggestion;
    // Outside the App Store edition a suggestion can only add features: an empty one still yields
    // all four defaults. In the App Store edition it is taken exactly as given.
    return suggestion->united(kEndUserDefaults);
}

std::vector<TargetKind> TargetKind::findInstalledTargets() {
    std::vector<TargetKind> installed;
    for (auto kind : allValues()) {
        // An edition counts as installed when a desktop entry is found for its bundle identifier.
        if (urlOfInstance(kind)) installed.emplace_back(kind);
    }
    return installed;
}

std::vector<TargetKind> TargetKind::findOtherInstalledTargets() const {
    std::vector<TargetKind> others;
    for (const auto& target : findInstalledTargets()) {
        // The comparison is with this object's kind, not the running edition: for a site target
        // with site and appstore installed, only appstore remains.
        if (target.kind() != kind_) others.push_back(target);
    }
    return others;
}

}  // namespace quorin
