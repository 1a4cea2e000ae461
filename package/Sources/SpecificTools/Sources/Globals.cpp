/*
 * Answers questions about the running process from its identity, environment, defaults and target
 * kind. Many answers live in function-local statics: the first caller computes the value,
 * concurrent callers wait for it, and later changes to its source go unseen. Some answers build on
 * others, so reading one can fix another; asking canUseAllCores also fixes the debug mode. The
 * base identifier is the one value that can be set here, and a mutex guards it.
 */
#include "SpecificTools/Sources/Globals.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "SpecificTools/Sources/GlobalsDefaults.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "base/Sources/TZProcessIdentity.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

// The lock and the slot are function-local statics so that they exist on first use, even when that
// happens during another file's static initialization.
std::mutex& baseIdentifierLock() {
    static std::mutex lock;
    return lock;
}

std::string& baseIdentifierSlot() {
    static std::string identifier;
    return identifier;
}

constexpr std::string_view kPlainName = "Quorin 2";
constexpr std::string_view kHtmlName = "Quorin&nbsp;2";

}  // namespace

std::string replacingOccurrences(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern matches everywhere without moving the start forward, so the loop below
    // would never end.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        // Continues behind the match in the source text, so inserted text is not searched again:
        // "a b c" with blanks replaced by "&nbsp;" gives "a&nbsp;b&nbsp;c".
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

bool Globals::isDebugMode() {
    static const bool value = isDebugSwitchOn(globalsDefaultsValue("com.tervex.enable-debug"));
    return value;
}

std::string Globals::applicationName() {
    return TZAppName();
}

std::string Globals::applicationNameHTML() {
    static const std::string value = replacingOccurrences(applicationName(), " ", "&nbsp;");
    return value;
}

std::string Globals::applicationVersionString() {
    static const std::string value = TZAppDisplayVersion() + " (" + TZAppArrangeVersion() + ")";
    return value;
}

std::string Globals::baseIdentifier() {
    std::lock_guard guard(baseIdentifierLock());
    // Returns a copy made under the lock; a reference would let callers read the string while it
    // is being replaced.
    return baseIdentifierSlot();
}

void Globals::setBaseIdentifier(std::string identifier) {
    std::lock_guard guard(baseIdentifierLock());
    baseIdentifierSlot() = std::move(identifier);
}

std::string Globals::identifier(std::string_view key) {
    // The separator is added even while no base identifier is set, so the key "cache" then gives
    // ".cache".
    return baseIdentifier() + "." + std::string(key);
}

const Version& Globals::applicationVersion() {
    static const Version value = [] {
        auto parsed = Version::parse(TZAppDisplayVersion());
        if (!parsed) {
            std::fprintf(stderr, "Fatal error: the display version \"%s\" is no version\n", TZAppDisplayVersion().c_str());
            std::abort();
        }
        return *parsed;
    }();
    return value;
}

bool Globals::isSandboxed() {
    // Only the variable's presence counts; an empty value also means sandboxed.
    static const bool value = std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
    return value;
}

std::optional<std::string> Globals::containerPath() {
    static const std::optional<std::string> value =
        isSandboxed() ? std::optional<std::string>(xdg::Directories::current()->home().string()) : std::nullopt;
    return value;
}

bool Globals::shouldLogImageProcessing() {
    static const bool value = booleanDefault(globalsDefaultsValue("logImageProcessing"), false);
    return value;
}

bool Globals::isHEICProcessingEnabled() {
    // Not cached, unlike the PICT switch, so a changed default takes effect at the next call.
    return booleanDefault(globalsDefaultsValue("enableHEICProcessing"), true);
}

bool Globals::isPICTProcessingEnabled() {
    static const bool value = booleanDefault(globalsDefaultsValue("enablePICTProcessing"), false);
    return value;
}

FileUrl Globals::fakeTrashURL() {
    static const FileUrl value = [] {
        auto folder = xdg::Directories::current()->dataHome() / TZAppName() / "FakeTrash";
        (void)xdg::createPrivateDirectories(folder);  // a filler location: its absence harms nothing
        FileUrl url(folder, true);
        url.setStoredIsBookmarked(true);
        return url;
    }();
    return value;
}

bool Globals::isPrivateBetaMode() {
    static const bool value = TZIsPrivateBetaMode();
    return value;
}

bool Globals::isAppStoreVersion() {
    static const bool value = TargetKind::currentKind() == TargetKind::Kind::appstore;
    return value;
}

bool Globals::isSiteVersion() {
    static const bool value = TargetKind::currentKind() == TargetKind::Kind::site;
    return value;
}

bool Globals::isLudvixVersion() {
    static const bool value = TargetKind::currentKind() == TargetKind::Kind::ludvix;
    return value;
}

bool Globals::isEndUserFeaturesEnabled() {
    // Asked first, so debug mode opens the features even in a private beta or before the cutoff.
    if (isDebugMode()) return true;
    if (isPrivateBetaMode()) return false;
    return isTimeHasCome();
}

bool Globals::isTimeHasCome() {
    static const bool value = [] {
        using namespace std::chrono;
        const auto cutoff = sys_days{year{2016} / May / 9};
        // The comparison is strict, so midnight itself is still too early. A process that asked
        // before the cutoff keeps false until it restarts.
        return system_clock::now() > cutoff;
    }();
    return value;
}

bool Globals::canUseAllCores() {
    static const bool value = !isDebugMode();
    return value;
}

std::string Globals::substitutingApplicationName(std::string_view text) {
    return replacingOccurrences(text, kPlainName, TZAppName());
}

std::string Globals::substitutingHtmlApplicationName(std::string_view text) {
    // The plain pass cannot match the "&nbsp;" form, which is left for the second pass. With the
    // name "My App", "Quorin 2, Quorin&nbsp;2" becomes "My App, My&nbsp;App".
    return replacingOccurrences(substitutingApplicationName(text), kHtmlName, applicationNameHTML());
}

bool Globals::extractIsAvailable(const Value& dictionary, bool defaultValue) {
    // The default fills in only when the target kind gives no answer; an explicit false stays
    // false.
    return TargetKind::current().extractIsAvailable(dictionary).value_or(defaultValue);
}

std::vector<std::string> Globals::findOtherInstalledTargetBundleIDs() {
    std::vector<std::string> identifiers;
    // Keeps the order in which the target kind lists the installed targets, and gives an empty
    // list when it finds none.
    for (const auto& target : TargetKind::current().findOtherInstalledTargets()) {
        identifiers.push_back(target.bundleID());
    }
    return identifiers;
}

}  // namespace quorin
