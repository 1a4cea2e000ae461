#pragma once
// Steps the policies share: sending an item's report, and where the Photos policies export to.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/CleaningReport.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class CleaningContext;
class CleaningItem;
class CleaningRules;
class CleaningSession;
class QNPhotosLibraryItemNode;

void sendPolicyReport(CleaningContext& context, SessionReport::Kind kind, const std::shared_ptr<CleaningItem>& item);
// reportOfCleaningItem, then saveCleaningResultsForItem.
void sendPolicyReports(CleaningContext& context, const std::shared_ptr<CleaningItem>& item);
// Reports and saves an item the steps are done with; when the rules remove emptied folders, its
// folder, found empty, is recorded with the item and removed after the save, so no stop leaves a
// removed folder unrecorded.
void recordCleanedItem(const std::shared_ptr<CleaningItem>& item, CleaningContext& context);
// The folder of the rules' own cleaning option when it moves copies into one.
std::optional<FileUrl> photosExportFolder(const CleaningSession& session);
// The item's node as a Photos item node; null for any other node.
const QNPhotosLibraryItemNode* photosItemNode(const CleaningItem& item);
// Whether a removed copy is replaced by a hard link to its kept copy: the rules' own option (not a
// volume's) and their switch say.
bool triesHardLinks(const CleaningRules& rules);
// Each Photos item whose identifier is in `handled` gets a CleaningAddedToTrashPhotosAction, every
// other item fails as undefined; each is reported.
void recordPhotosOutcomes(const std::vector<std::shared_ptr<CleaningItem>>& items, const std::set<std::string>& handled,
                          CleaningContext& context);
// A dry run of the Photos policies: every Photos item waits the session's delay and gets its
// action, nothing is handed to Photos.
void recordFakePhotosRemoval(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context);

}  // namespace quorin
