#pragma once
// The background work behind a copy's five display values (preview, grid image, type icon, grid
// preview, name). The view model captures the inputs on the main thread; the work reads only them,
// on a worker of the display queues, and never the view model, its entity or their context.
//
// | value       | work                                                      | access purpose          |
// | image       | a 280-point preview (content picture, else the type icon) | "generating preview"    |
// | gridImage   | no preview for an item of type `other`; else a 280-point  | "generating grid image" |
// |             | preview; else the type icon                               |                         |
// | typeIcon    | the type icon                                             | none                    |
// | gridPreview | a 290-point preview                                       | "fetching grid preview" |
// | name        | the URL's name when the node lets names come from it,     | "localized name         |
// |             | else the node's relative name                             | fetching"               |
//
// Without an item URL (a node, for the name), or when security-scoped access cannot begin, the
// work fails with GeneralError.invalidArgument. Previews are read only from the file the walk saw
// when its identity is known (see FilePreviewGenerator), so a file replaced after the scan, or a
// FIFO put in its place, gives the type icon, never a hang or another file's picture. Images come
// from the preview generator installed for the process; without one the image work yields nothing.

#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QString>

#include "FileModel/Sources/Node/NodeType.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

class FilePreviewGenerator;

enum class DisplayImageKind { image, gridImage, typeIcon, gridPreview };
inline constexpr int kDisplayImageKindCount = 4;

// "image", "gridImage", "typeIcon", "gridPreview".
const char* displayImageKey(DisplayImageKind kind);

struct DisplayImageInputs {
    std::optional<FileUrl> itemURL;
    NodeType nodeType = NodeType::other;
    // The identity the walk saw, when the item URL is the walked file itself.
    std::optional<fileio::ExpectedIdentity> walkedIdentity;
};

struct DisplayNameInputs {
    bool hasNode = false;
    std::string relativeName;
    bool canTakeNameFromURL = true;
    std::optional<FileUrl> url;
};

// The preview generator the image work uses, shared by the process; installed once the icon
// provider exists (the application installs one at start-up).
void installDisplayPreviewGenerator(std::shared_ptr<const FilePreviewGenerator> generator);
std::shared_ptr<const FilePreviewGenerator> installedDisplayPreviewGenerator();

// An image, or none when the item has neither a preview nor an icon.
Result<std::optional<QImage>> runDisplayImageWork(DisplayImageKind kind, const DisplayImageInputs& inputs);
Result<std::optional<QString>> runDisplayNameWork(const DisplayNameInputs& inputs);

}  // namespace quorin
