#pragma once
// The application's software updates as the Updates page of the Preferences window (and the
// analytics of the update settings) see them; the application supplies it. kv:
// "shouldCheckForBetaVersions" (writable), announced on every change. Main thread only.

#include <optional>

#include <QDateTime>

#include "platform/kv/Object.h"

namespace quorin {

class ApplicationUpdatesProvider : public kv::Object {
public:
    static constexpr const char* kShouldCheckForBetaVersionsKey = "shouldCheckForBetaVersions";

    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    // Whether beta versions are offered.
    virtual bool shouldCheckForBetaVersions() const = 0;
    virtual void setShouldCheckForBetaVersions(bool value) = 0;
    // None before the first check.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
