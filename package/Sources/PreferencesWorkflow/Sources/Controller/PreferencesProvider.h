#pragma once
// The preferences as the rest of the application uses them: the extended and mixed preferences,
// developer mode, and the ignore-list and selection-rule edits the results, the monitor and the
// frontend make. Main thread only.

#include <vector>

#include "FileModel/Sources/Preferences/Preferences.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class PreferencesProvider {
public:
    virtual ~PreferencesProvider() = default;

    virtual PreferencesPtr extendedPreferences() const = 0;
    virtual std::shared_ptr<MixedPreferences> mixedPreferences() const = 0;
    virtual bool developerMode() const = 0;

    virtual bool canAddNodeToIgnoreList(const FileUrl& url) const = 0;
    virtual void addNodesToIgnoreList(const std::vector<FileUrl>& urls, bool enableUndo) = 0;
    virtual bool canRemoveNodeToIgnoreList(const FileUrl& url) const = 0;
    // Always undoable, whatever `enableUndo` says.
    virtual void removeNodesFromIgnoreList(const std::vector<FileUrl>& urls, bool enableUndo) = 0;
    virtual bool canAddExtensionToIgnoreList(const FileUrl& url) const = 0;
    virtual void addExtensionToIgnoreList(const FileUrl& url) = 0;
    virtual void addSmartSelectionRuleInfo(const SmartSelectionRuleInfo& info) = 0;
    virtual void alwaysSelectLocation(const FileUrl& url) = 0;
    virtual void neverSelectLocation(const FileUrl& url) = 0;
};

}  // namespace quorin
