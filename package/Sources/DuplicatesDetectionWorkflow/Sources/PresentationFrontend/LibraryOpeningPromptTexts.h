#pragma once
// What the two library prompts say, by application and by the work that needs the library: the
// error code, the message (the running application's name put in where the text has it, then the
// library's name filled in), the informative text and the buttons, all from the workflow's string
// table. Photos has texts for scanning and removing only; a put back shows the removing texts, so
// such a request is asked rather than failing.

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct LibraryPromptTexts {
    DuplicatesDetectionWorkflowError::Code code;
    std::string message;
    std::string informativeText;
    std::vector<std::string> options;  // the first is the default button
};

// The name a prompt shows: the last path component, else the path, else "undefined". Bytes as
// they are on disk; the window decides how to show a name that is not UTF-8.
std::string libraryNameFromURL(const FileUrl& libraryURL);

// Buttons "Open", "Always Open", "Skip This Library".
LibraryPromptTexts openLibraryPromptTexts(AppAgentKind kind, AppAgentAction action, const FileUrl& libraryURL);
// Photos only. Buttons "Try Again", "Skip This Library".
LibraryPromptTexts retryLibraryOpeningPromptTexts(AppAgentAction action, const FileUrl& libraryURL);

}  // namespace quorin
