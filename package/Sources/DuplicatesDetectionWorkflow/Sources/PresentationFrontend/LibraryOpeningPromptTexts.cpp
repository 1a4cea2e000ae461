/*
 * Builds the wording of the library prompts from constant rows, one for each pairing of
 * application and action that has texts of its own. A public function picks the row, and one
 * shared routine finishes it: the message is looked up, the application's name put in, the
 * library's name filled in, then the informative text and the buttons are looked up. Nothing is
 * kept between calls.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPromptTexts.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/Module/LocalizedFormat.h"

namespace quorin {

namespace {

using LibraryPromptCode = DuplicatesDetectionWorkflowError::Code;

// One row of the prompts' table: the keys of the workflow's string table and how the message is
// finished.
struct LibraryPromptRow {
    LibraryPromptCode code;
    // The English wording is itself the key, so rewording it here changes which entry of the
    // string table is found.
    const char* messageKey;
    bool substitutesApplicationName;
    // Goes with the "%@" in the message: the rows that set this have exactly one, the others have
    // none.
    bool fillsLibraryName;
    const char* informativeTextKey;
};

// Shared by both retry rows, which differ only in their code and informative text. The escaped
// quotation marks are part of the key.
constexpr const char* kPhotosOpenRetryMessage = "Quorin is still waiting for you to open the \u201C%@\u201D in Photos.";

constexpr LibraryPromptRow kITunesScanRow = {
    DuplicatesDetectionWorkflowError::itunesScanningRequest,
    "Quorin will now open iTunes to detect duplicates in your music library.", false, false,
    "It is required to keep iTunes open until you finish locating and removing duplicates."};
constexpr LibraryPromptRow kITunesCleanRow = {
    DuplicatesDetectionWorkflowError::itunesCleaningRequest,
    "Please allow Quorin 2 to open your music library in iTunes to remove its duplicates.", true, false,
    "It is required to keep iTunes open until Quorin finishes removing your duplicates."};
constexpr LibraryPromptRow kITunesRevertRow = {
    DuplicatesDetectionWorkflowError::itunesRevertingRequest,
    "Please allow Quorin 2 to open your music library in iTunes to put back its duplicates.", true, false,
    "It is required to keep iTunes open until Quorin finishes put back of your duplicates."};
constexpr LibraryPromptRow kPhotosScanRow = {
    DuplicatesDetectionWorkflowError::photosScanningRequest,
    "Quorin will now open Photos to detect duplicates in your \u201C%@\u201D.", true, true,
    "It is required to keep Photos open until you finish locating and removing duplicates."};
constexpr LibraryPromptRow kPhotosCleanRow = {
    DuplicatesDetectionWorkflowError::photosCleaningRequest,
    "Please allow Quorin 2 to open the \u201C%@\u201D photo library in Photos to remove its duplicates.", true, true,
    "It is required to keep Photos open until you finish removing duplicates."};
constexpr LibraryPromptRow kPhotosScanRetryRow = {
    DuplicatesDetectionWorkflowError::photosScanningRetry, kPhotosOpenRetryMessage, false, true,
    "Please switch to the selected library within Photos before you continue scanning."};
constexpr LibraryPromptRow kPhotosCleanRetryRow = {
    DuplicatesDetectionWorkflowError::photosCleaningRetry, kPhotosOpenRetryMessage, false, true,
    "Please switch to the selected library within Photos before you continue removing duplicates."};

// For Photos a revert lands on the cleaning row, so the prompt carries the code
// photosCleaningRequest as well as its texts.
const LibraryPromptRow& openLibraryPromptRow(AppAgentKind kind, AppAgentAction action) {
    if (kind == AppAgentKind::iTunes) {
        switch (action) {
            case AppAgentAction::scan:
                return kITunesScanRow;
            case AppAgentAction::clean:
                return kITunesCleanRow;
            case AppAgentAction::revert:
                return kITunesRevertRow;
        }
    }
    return action == AppAgentAction::scan ? kPhotosScanRow : kPhotosCleanRow;
}

std::string localizedPromptText(const char* key) { return DuplicatesDetectionWorkflowModule::localized(key); }

// `options` arrives as string table keys, by value, so the copy can be translated in place and
// then moved into the result.
LibraryPromptTexts textsOfLibraryPromptRow(const LibraryPromptRow& row, const FileUrl& libraryURL, std::vector<std::string> options) {
    std::string message = localizedPromptText(row.messageKey);
    // The application's name goes in first, so a library whose name holds it keeps its own name.
    if (row.substitutesApplicationName) message = Globals::substitutingApplicationName(message);
    // A library at /Pictures/Trips.photoslibrary puts "Trips.photoslibrary" where the "%@" stood,
    // extension included.
    if (row.fillsLibraryName) message = localizedFormat(message, {libraryNameFromURL(libraryURL)});
    for (auto& option : options) option = localizedPromptText(option.c_str());
    return {row.code, std::move(message), localizedPromptText(row.informativeTextKey), std::move(options)};
}

}  // namespace

std::string libraryNameFromURL(const FileUrl& libraryURL) {
    // The fallbacks keep the message from showing an empty pair of quotation marks.
    if (auto name = libraryURL.lastPathComponent(); !name.empty()) return name;
    if (!libraryURL.native().empty()) return libraryURL.native();
    return "undefined";
}

LibraryPromptTexts openLibraryPromptTexts(AppAgentKind kind, AppAgentAction action, const FileUrl& libraryURL) {
    // The order is a contract with the open prompt, which reads the answer by index: 0 is "Open",
    // 1 "Always Open", 2 "Skip This Library".
    return textsOfLibraryPromptRow(openLibraryPromptRow(kind, action), libraryURL, {"Open", "Always Open", "Skip This Library"});
}

LibraryPromptTexts retryLibraryOpeningPromptTexts(AppAgentAction action, const FileUrl& libraryURL) {
    // Any action but a scan takes the cleaning row, a revert included, as the open prompt does for
    // Photos.
    return textsOfLibraryPromptRow(action == AppAgentAction::scan ? kPhotosScanRetryRow : kPhotosCleanRetryRow, libraryURL,
                      {"Try Again", "Skip This Library"});
}

}  // namespace quorin
