/*
 * Describes a candidate in two steps: the file system says whether it is a folder, and only a
 * folder has its name matched against types and its access checked.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationCandidateFacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <variant>

#include "base/Sources/URLResourceValues.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

Result<ScanLocationCandidateFacts> readScanLocationCandidateFacts(const FileUrl& url) {
    auto values = readResourceValues(url, {QNURLIsDirectoryKey});
    if (!values.ok()) return values.error();
    ScanLocationCandidateFacts facts;
    const auto directory = values->find(QNURLIsDirectoryKey);
    // A missing or non-boolean answer counts as "not a folder".
    if (directory != values->end()) {
        if (const auto* isDirectory = std::get_if<bool>(&directory->second)) facts.isDirectory = *isDirectory;
    }
    // A plain file leaves here with the other facts still false, even if its name ends like a
    // bundle's.
    if (!facts.isDirectory) return facts;
    const auto& registry = types::TypeRegistry::shared();
    const auto type = registry.typeForItem(url.lastPathComponent(), types::ItemKind::directory);
    facts.isPackage = registry.conformsTo(type, types::identifiers::package);
    facts.isApplication = registry.conformsTo(type, types::identifiers::applicationBundle);
    // A failed check for whatever reason counts as a folder the user cannot enter.
    facts.isExecutable = ::faccessat(AT_FDCWD, url.c_str(), X_OK, AT_EACCESS) == 0;
    return facts;
}

}  // namespace quorin
