#pragma once
// Where a scan location's shown name and icon come from. The view models ask the process-wide
// provider (replaceable, so tests hand in a fake); the application's provider reads the file system
// and the icon theme (FileSystemScanLocationDisplayProvider).
//
// Implementations must be safe to call from any thread at once: the read of a location runs away
// from the main thread and completes its future there.

#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"

namespace quorin {

struct ScanLocationDisplayValues {
    std::optional<std::string> localizedName;  // none: the location has no name of its own
    std::optional<QImage> effectiveIcon;        // none: the location has no icon of its own
};

class ScanLocationDisplayProvider : public std::enable_shared_from_this<ScanLocationDisplayProvider> {
public:
    virtual ~ScanLocationDisplayProvider() = default;

    // Reads the name and icon of `url` off the calling thread; fails when the location cannot be read.
    virtual dispatch::Future<ScanLocationDisplayValues> displayValues(const FileUrl& url) const = 0;
    // The application's image of that resource name; none when no image has the name.
    virtual std::optional<QImage> namedImage(const std::string& resourceName) const = 0;
    // The image of items that have none of their own; the same image at every call.
    virtual QImage missingImage() const = 0;

    // The provider of the process: the file system's unless replaced.
    static std::shared_ptr<const ScanLocationDisplayProvider> current();
    static void setCurrent(std::shared_ptr<const ScanLocationDisplayProvider> provider);
};

}  // namespace quorin
