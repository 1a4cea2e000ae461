#pragma once
// The edition of the running build and what differs between editions: bundle identifiers, the
// software updater, the newsletter, availability keys of configuration data, default features.
// This build is the directly distributed edition ("site").

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SpecificTools/Sources/UserFeatures.h"
#include "Tools/Sources/Value.h"

namespace quorin {

class TargetKind {
public:
    enum class Kind { appstore, ludvix, site };

    static const std::vector<Kind>& allValues();
    // The edition whose flag the process identity sets (App Store, then site, then subscription
    // store); computed once. The program stops when no flag is set: the identity is set in main
    // before anything asks.
    static Kind currentKind();
    static const TargetKind& current();

    explicit TargetKind(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }

    static std::string bundleID(Kind kind);
    static std::string availabilityKey(Kind kind);
    static bool hasUpdater(Kind kind);
    static bool isEmailSubscriptionAvailable(Kind kind);
    static UserFeatures defaultUserFeatures(Kind kind);
    // The installed application of that edition: a desktop entry named after its bundle identifier
    // in the applications folder of the data home or of a system data folder.
    static std::optional<std::filesystem::path> urlOfInstance(Kind kind);

    std::string bundleID() const { return bundleID(kind_); }
    bool hasUpdater() const { return hasUpdater(kind_); }
    bool isEmailSubscriptionAvailable() const { return isEmailSubscriptionAvailable(kind_); }
    UserFeatures defaultUserFeatures() const { return defaultUserFeatures(kind_); }
    std::optional<std::filesystem::path> urlOfInstance() const { return urlOfInstance(kind_); }
    bool isInstalled() const { return urlOfInstance().has_value(); }

    // The Boolean under this edition's availability key of a dictionary; none when missing or
    // not a Boolean (or when the value is not a dictionary).
    std::optional<bool> extractIsAvailable(const Value& dictionary) const;
    bool extractIsAvailableOrTrue(const Value& dictionary) const { return extractIsAvailable(dictionary).value_or(true); }

    // Without a suggestion the defaults; with one, the App Store takes it as it is and the other
    // editions add sharing, cross-promotion, achievements and the rating prompt.
    UserFeatures userFeatures(std::optional<UserFeatures> suggestion) const;

    static std::vector<TargetKind> findInstalledTargets();
    std::vector<TargetKind> findOtherInstalledTargets() const;

private:
    Kind kind_;
};

}  // namespace quorin
