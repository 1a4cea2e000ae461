#pragma once
// What the file system says about a folder the user offers as a scan location. A symbolic link is
// described as itself (never followed), so a link to a folder is not a folder. Application bundles
// and packages are known by their names' extensions through the type registry; "executable" means
// the user can enter the folder, checked with the effective ids the process would search it with.

#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"

namespace quorin {

struct ScanLocationCandidateFacts {
    bool isDirectory = false;
    bool isPackage = false;
    bool isApplication = false;
    bool isExecutable = false;
};

// Fails when the item cannot be described (gone, or its folder cannot be searched).
Result<ScanLocationCandidateFacts> readScanLocationCandidateFacts(const FileUrl& url);

}  // namespace quorin
