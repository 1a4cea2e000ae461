#include "FileServices/Sources/ResultsStore/MediaLibraryNodeSubstitution.h"

namespace quorin {

archive::AllowedClasses mediaLibraryNodeRecordClasses() { return {"QNDirectoryNode"}; }

std::optional<std::string> mediaLibraryNodeCheckValue(const archive::Codable&) { return std::nullopt; }

}  // namespace quorin
