#pragma once
// QNDarkModeChecker: whether the user's appearance is dark, from the desktop portal's setting
// "org.freedesktop.appearance" "color-scheme" (1: dark; any other value, no such setting or no
// portal: light), and watchers called whenever the portal announces a change of it.
//
// The setting is read once, without waiting, when the checker is made: isDarkMode() answers light
// until that answer came (hasReadAppearance()), and the answer is announced to the watchers like a
// change. Watchers are called one after another on the checker's serial queue, also when the value
// stayed the same; they move to the main thread themselves to touch views.
//
// A watcher is an owner held weakly: once it is gone its block is never called. addWatcher replaces
// the block an owner had; after removeWatcher returns the block is never called again (a call
// running on the queue at that moment finishes first, unless it is the caller). isDarkMode() may
// be read from any thread. Make and destroy checkers on the main thread.

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QVariant>

#include "platform/dispatch/SerialQueue.h"

namespace quorin {

// Where the colour scheme comes from: the value once, then each announced change (an invalid
// variant when it could not be read). Called on the main thread.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;
    virtual void start(std::function<void(const QVariant& colorScheme)> answer) = 0;
};

// The desktop portal on `connection`.
std::unique_ptr<AppearanceSource> makePortalAppearanceSource(QDBusConnection connection);

class QNDarkModeChecker {
public:
    using Block = std::function<void(bool darkMode)>;

    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* kColorSchemeKey = "color-scheme";

    // The portal on the session bus; watchers on a queue of their own, "dark-mode-checker".
    QNDarkModeChecker();
    // queue: where watchers run; null makes one.
    QNDarkModeChecker(std::unique_ptr<AppearanceSource> source, std::shared_ptr<dispatch::SerialQueue> queue);
    ~QNDarkModeChecker();
    QNDarkModeChecker(const QNDarkModeChecker&) = delete;
    QNDarkModeChecker& operator=(const QNDarkModeChecker&) = delete;

    // The process's checker on the session bus, made on first use (main thread).
    static QNDarkModeChecker& sharedInstance();

    bool isDarkMode() const;
    bool hasReadAppearance() const;

    void addWatcher(std::weak_ptr<const void> watcher, Block block);
    void removeWatcher(const std::weak_ptr<const void>& watcher);

    // Whether a portal value of the colour scheme (as D-Bus hands it over, variants inside
    // variants included) means dark.
    static bool colorSchemeIsDark(const QVariant& value);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<AppearanceSource> source_;
};

}  // namespace quorin
