/*
 * Decides at construction whether the process starts in menu mode, then links the login item to
 * the preferences. Reads and writes of the enabled state pass through to the login item, and
 * switching it off also ends menu mode. Once bound, the monitor switch drives the same setter as a
 * direct call.
 */
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"

#include <algorithm>

#include <QCoreApplication>

#include "PreferencesWorkflow/Sources/LoginItem/LoginItem.h"
#include "SpecificTools/Sources/Globals.h"

namespace quorin {

namespace {

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    // Without an application object there is no argument list to read, and menu mode then rests on
    // the launcher alone.
    if (QCoreApplication::instance() == nullptr) return arguments;
    for (const auto& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    return arguments;
}

}  // namespace

const kv::PropertyTable& LoginItemService::table() {
    using S = LoginItemService;
    // The service keeps no copy of the enabled state and its setter sends no notice for that key.
    // Observers of "isLoginItemEnabled" rely on the dependency declared at the end of this table.
    static const auto t = kv::PropertyTableBuilder<S>()
                              .computed<bool>(
                                  "isInMenuMode", [](const S& s) { return s.isInMenuMode(); },
                                  [](S& s, bool v) { s.setIsInMenuMode(v); })
                              .computed<bool>(
                                  "wasLaunchedInActiveMode", [](const S& s) { return s.wasLaunchedInActiveMode(); },
                                  [](S& s, bool v) { s.setWasLaunchedInActiveMode(v); })
                              .computed<std::shared_ptr<LoginItemProtocol>>(
                                  "loginItem", [](const S& s) { return s.loginItem(); },
                                  [](S& s, std::shared_ptr<LoginItemProtocol> v) { s.setLoginItem(std::move(v)); })
                              .computed<bool>(
                                  "isLoginItemEnabled", [](const S& s) { return s.isLoginItemEnabled(); },
                                  [](S& s, bool v) { s.setIsLoginItemEnabled(v); })
                              .dependent("isLoginItemEnabled", {"loginItem.isEnabled"})
                              .build();
    return t;
}

// The instance is allocated once and not deleted, so its destructor does not run during exit. The
// hand-over can be a local because the constructor does not keep the reference.
LoginItemService& LoginItemService::shared() {
    static LoginItemService* const instance = [] {
        DBusLauncherHandOver handOver(QDBusConnection::sessionBus(), Globals::baseIdentifier());
        return new LoginItemService(LoginItem::makeDefault(), processArguments(), handOver);
    }();
    return *instance;
}

LoginItemService::LoginItemService(std::shared_ptr<LoginItemProtocol> loginItem, const std::vector<std::string>& arguments,
                                   LauncherHandOver& handOver)
    : loginItem_(std::move(loginItem)) {
    // Asked once and kept, because the answer may change after the launcher is told to quit. A
    // running launcher gives menu mode and a quit call; the argument alone gives menu mode without
    // one.
    const bool launcherIsRunning = handOver.isLauncherRunning();
    isInMenuMode_ = launcherIsRunning || std::find(arguments.begin(), arguments.end(), kMenuModeArgument) != arguments.end();
    // Records how the process started; leaving menu mode later does not change it.
    wasLaunchedInActiveMode_ = !isInMenuMode_;
    if (launcherIsRunning) handOver.terminateLauncher();
}

bool LoginItemService::isLoginItemEnabled() const { return loginItem_ && loginItem_->isEnabled(); }

void LoginItemService::setIsLoginItemEnabled(bool enabled) {
    if (loginItem_) loginItem_->setIsEnabled(enabled);
    // Runs even without a login item. Enabling has no counterpart: it does not enter menu mode.
    if (!enabled) setIsInMenuMode(false);
}

Result<void> LoginItemService::bindLoginItemToMonitorSwitch(kv::Object& preferences) {
    // Released first so that two bindings do not drive the property at once. When the new binding
    // fails, the service is left following nothing.
    monitorSwitchBinding_.unbind();
    kv::BindingOptions options;
    // No preferences object to follow reads as the monitor switched off.
    options.nullPlaceholder = false;
    options.raisesForNotApplicableKeys = true;
    auto binding = kv::Binding::bind(*this, "isLoginItemEnabled", preferences, kMonitorSwitchKeyPath, options);
    if (!binding.ok()) return binding.error();
    monitorSwitchBinding_ = std::move(binding).value();
    return {};
}

}  // namespace quorin
