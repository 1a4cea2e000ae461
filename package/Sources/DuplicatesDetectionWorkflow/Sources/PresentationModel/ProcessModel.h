#pragma once
// The base of the four models the presentation shows a session through (input, scan results,
// activity tracking, clean results). A sub-model is either detached (no session, showing nothing)
// or attached to the presentation's session; only the presentation's rebinding moves it between
// the two, calling detach() before the session is cleared and attach() after it is set.
//
// An attach may finish later than a detach that follows it (two rebindings in quick succession).
// finishAttach() drops such a late completion, so a detached model never loads the old session:
// every detach starts a new attach generation, and a completion applies only in its own.
//
// Main thread only. Key-value keys: "duplicatesDetectionSession"; derived (none without their
// source): "state", "results", "managedObjectContext", "scanRules", "autoselectionRules",
// "entityViewModelsFactory", each following its key path into the session.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "FileModel/Sources/Preferences/Preferences.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class DuplicatesDetectionResults;
class DuplicatesDetectionSession;
class PresentationModel;
class PresentationModelDelegate;

// What a sub-model knows of the presentation model that owns it.
class ProcessModelDelegate {
public:
    virtual ~ProcessModelDelegate() = default;
    // The presentation model's own delegate (the workflow); none once the workflow has gone.
    virtual std::shared_ptr<PresentationModelDelegate> delegate() const = 0;
    // Completes once the groups of the latest attach are shown (ScanResultsModel::groupsShown()), so
    // a sub-model that walks every copy walks them loaded rather than reading each row itself.
    virtual dispatch::Future<void> groupsShown() const { return dispatch::makeSucceededFuture(); }
};

class ProcessModel : public kv::Object, public LoggingObject {
public:
    using SessionPtr = std::shared_ptr<DuplicatesDetectionSession>;
    using ResultsPtr = std::shared_ptr<DuplicatesDetectionResults>;

    static constexpr const char* kDuplicatesDetectionSessionKey = "duplicatesDetectionSession";
    static constexpr const char* kStateKey = "state";
    static constexpr const char* kResultsKey = "results";
    static constexpr const char* kManagedObjectContextKey = "managedObjectContext";
    static constexpr const char* kScanRulesKey = "scanRules";
    static constexpr const char* kAutoselectionRulesKey = "autoselectionRules";
    static constexpr const char* kEntityViewModelsFactoryKey = "entityViewModelsFactory";

    explicit ProcessModel(ProcessModelDelegate& baseDelegate);
    ~ProcessModel() override;
    ProcessModel(const ProcessModel&) = delete;
    ProcessModel& operator=(const ProcessModel&) = delete;

    const SessionPtr& duplicatesDetectionSession() const { return duplicatesDetectionSession_; }
    PresentersStatePtr state() const;
    ResultsPtr results() const;
    std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext() const;
    std::shared_ptr<const ExtendedScanRules> scanRules() const;
    std::shared_ptr<const ExtendedAutoselectionRules> autoselectionRules() const;
    EntityViewModelsFactoryPtr entityViewModelsFactory() const;

    // The sub-model reloads what it shows from its session (set just before). The base has
    // nothing to load.
    virtual dispatch::Future<void> attach();
    // The sub-model drops what it shows; its session is cleared just after. The base does nothing.
    virtual void detach();

    std::string logAuthor() const override { return "ProcessModel"; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    ProcessModelDelegate& baseDelegate() const { return baseDelegate_; }
    // The main executor, bound to this sub-model's lifetime.
    dispatch::ExecutionContext onMain() const;
    // Changes with every detach: work queued before one compares it to know its session is gone.
    std::uint64_t attachGeneration() const { return attachGeneration_; }

    // The usual end of an attach: `apply` takes what `loaded` delivers, on the main executor, unless
    // the sub-model has been detached since (the completion is then dropped). The answer follows
    // `loaded`: it fails with its failure, and succeeds once the value is applied or dropped.
    template <typename T, typename Apply>
    dispatch::Future<void> finishAttach(dispatch::Future<T> loaded, Apply apply) {
        dispatch::Promise<void> attached;
        loaded.onComplete(onMain(), [this, generation = attachGeneration_, attached, apply = std::move(apply)](const Result<T>& outcome) mutable {
            if (!outcome.ok()) {
                attached.fail(outcome.error());
                return;
            }
            if (generation == attachGeneration_) {
                if constexpr (std::is_void_v<T>) {
                    apply();
                } else {
                    apply(outcome.value());
                }
            }
            attached.succeed();
        });
        return attached.future();
    }

private:
    friend class PresentationModel;
    // The two halves of a rebinding, in the order the presentation runs them.
    void detachFromSession();
    dispatch::Future<void> attachToSession(SessionPtr session);
    void setDuplicatesDetectionSession(SessionPtr session);

    dispatch::ReleasePool releasePool_;
    ProcessModelDelegate& baseDelegate_;
    SessionPtr duplicatesDetectionSession_;
    std::uint64_t attachGeneration_ = 0;
};

using ProcessModelPtr = std::shared_ptr<ProcessModel>;

}  // namespace quorin
