#pragma once
// The facts every module asks about the running process: name, versions, base identifier,
// edition, sandbox, image-processing switches, the user features gate and the FakeTrash folder.
// Derived from the identity store (set in main before anything else), the environment and the
// defaults values (GlobalsDefaults.h). Members marked "once" are computed on their first read and
// then fixed for the process; read them only after the identity is set. Thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tools/Sources/Value.h"
#include "Tools/Sources/Version.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class Globals {
public:
    Globals() = delete;

    static bool isDebugMode();                  // once: the "com.tervex.enable-debug" switch
    static std::string applicationName();       // each read
    static std::string applicationNameHTML();   // once: blanks as "&nbsp;"
    static std::string applicationVersionString();  // once: "2.9.8 (396)"
    // Once: the display version parsed; the program stops when it does not parse (the identity
    // is compiled in, so that is a broken build).
    static const Version& applicationVersion();

    static std::string baseIdentifier();
    static void setBaseIdentifier(std::string identifier);
    static std::string identifier(std::string_view key);  // base identifier, ".", key

    static bool isSandboxed();                        // once: APP_SANDBOX_CONTAINER_ID is set
    static std::optional<std::string> containerPath();  // once: the home folder when sandboxed
    static bool shouldLogImageProcessing();           // once: "logImageProcessing", false when absent
    static bool isHEICProcessingEnabled();            // each read: "enableHEICProcessing", true unless a false Boolean
    static bool isPICTProcessingEnabled();            // once: "enablePICTProcessing", false when absent

    // Once: the folder "<data home>/<application name>/FakeTrash", created (0700) on first use; a
    // failure to create it is ignored and the location returned all the same. Marked bookmarked,
    // so code handling bookmarked locations treats it as one.
    static FileUrl fakeTrashURL();

    static bool isPrivateBetaMode();  // once
    static bool isAppStoreVersion();  // once
    static bool isSiteVersion();      // once
    static bool isLudvixVersion();    // once
    static bool isEndUserFeaturesEnabled();  // each read: debug, else not in a private beta and the time has come
    static bool isTimeHasCome();      // once: now is later than 9 May 2016 00:00 UTC
    static bool canUseAllCores();     // once: not debug mode

    static std::string substitutingApplicationName(std::string_view text);
    static std::string substitutingHtmlApplicationName(std::string_view text);
    static bool extractIsAvailable(const Value& dictionary, bool defaultValue);
    static std::vector<std::string> findOtherInstalledTargetBundleIDs();
};

// Every occurrence of `from` in `text` replaced by `to`.
std::string replacingOccurrences(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quorin
