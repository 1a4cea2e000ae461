#pragma once
// LoginItemService: the login item as the application sees it, and whether this process runs in
// menu mode (only the monitor's status item and popovers) or in active mode.
//
// Created once: the process is in menu mode when the menu launcher is running (then the launcher
// is told to quit, once) or when its arguments hold "--menu-mode-on". `isLoginItemEnabled` is the
// login item's `isEnabled`, observable through the key path "loginItem.isEnabled"; writing false
// also leaves menu mode. The application binds it to the duplicates monitor switch of the
// preferences. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/LoginItem/LauncherHandOver.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemProtocol.h"
#include "platform/kv/Binding.h"
#include "platform/kv/Object.h"

namespace quorin {

class LoginItemService final : public kv::Object {
public:
    static constexpr const char* kMenuModeArgument = "--menu-mode-on";
    static constexpr const char* kMonitorSwitchKeyPath = "mixedPreferences.isDuplicatesMonitorEnabled";

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    // The service of this process, made on first use from the default login item, the process
    // arguments and the session bus.
    static LoginItemService& shared();

    LoginItemService(std::shared_ptr<LoginItemProtocol> loginItem, const std::vector<std::string>& arguments,
                     LauncherHandOver& handOver);

    bool isInMenuMode() const { return isInMenuMode_; }
    void setIsInMenuMode(bool value) { assign("isInMenuMode", isInMenuMode_, value); }
    bool wasLaunchedInActiveMode() const { return wasLaunchedInActiveMode_; }
    void setWasLaunchedInActiveMode(bool value) { assign("wasLaunchedInActiveMode", wasLaunchedInActiveMode_, value); }
    const std::shared_ptr<LoginItemProtocol>& loginItem() const { return loginItem_; }
    void setLoginItem(std::shared_ptr<LoginItemProtocol> item) { assign("loginItem", loginItem_, std::move(item)); }

    bool isLoginItemEnabled() const;
    void setIsLoginItemEnabled(bool enabled);

    // Makes `isLoginItemEnabled` follow the monitor switch of `preferences` (the preferences
    // storage), replacing an earlier binding; an object without that key path is an error.
    Result<void> bindLoginItemToMonitorSwitch(kv::Object& preferences);

private:
    bool isInMenuMode_ = false;
    bool wasLaunchedInActiveMode_ = true;
    std::shared_ptr<LoginItemProtocol> loginItem_;
    kv::Binding monitorSwitchBinding_;
};

}  // namespace quorin
