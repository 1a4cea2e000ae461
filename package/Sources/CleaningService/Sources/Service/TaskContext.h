#pragma once
// What the cleaning and put-back tasks share: the private context each works in, set up with the
// request's scan locations, auto-selection rules and resolver and without undo (nothing they
// change is undoable), and the seams a test may replace.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

struct CleaningTaskOptions {
    // The file operations, the Trash and the waits of the actions; the running system's when none.
    std::function<FileActionEnvironment()> environment;
    // Saves the task's context after each item; the context's own save when none.
    std::function<Result<void>(objectstore::ManagedObjectContext&)> save;
    // How many moves to the Trash a clean makes durable together.
    std::size_t itemsPerDurableRun = DefaultCleaningPolicy::kItemsPerDurableRun;
};

// Built synchronously; the caller then runs its work on the context's queue.
std::shared_ptr<objectstore::ManagedObjectContext> buildTaskContext(
    const TZManagedObjectContextSpecification& specification, const std::vector<ScanLocationPtr>& scanLocations,
    const std::shared_ptr<const ExtendedAutoselectionRules>& autoselectionRules, const std::shared_ptr<const TZURLResolver>& resolver);

// Builds the task's context from its request and, on the context's queue, runs `work` and completes
// the task with what it returns. Returns once the context is set up.
template <typename Task, typename Work>
void performOnTaskContext(const std::shared_ptr<Task>& task, std::string finishedWhat, Work work) {
    registerCleaningServiceArchiveClasses();
    const auto& request = task->request();
    auto context = buildTaskContext(*request.managedObjectContextSpecification, request.scanLocations, request.autoselectionRules,
                                    request.resolver);
    context->perform([task, context, finishedWhat = std::move(finishedWhat), work = std::move(work)] {
        const auto start = std::chrono::system_clock::now();
        auto result = work(*context);
        task->log("Did finish " + finishedWhat + " for " + task->logger().stringForTiming(start) + ".");
        task->impl().resultContainer().complete(std::move(result));
    });
}

// The items grouped by policy: the groups in the order their first item came, each item in its
// order; an item without a policy is in none.
template <typename Item, typename PolicyOf>
std::vector<std::pair<CleaningPolicyPtr, std::vector<Item>>> groupedByPolicy(const std::vector<Item>& items, PolicyOf policyOf) {
    std::vector<std::pair<CleaningPolicyPtr, std::vector<Item>>> groups;
    std::unordered_map<CleaningPolicyPtr, std::size_t, CleaningPolicyHash, CleaningPolicyEqual> index;
    for (const auto& item : items) {
        CleaningPolicyPtr policy = policyOf(*item);
        if (!policy) continue;
        const auto [found, added] = index.try_emplace(policy, groups.size());
        if (added) groups.emplace_back(std::move(policy), std::vector<Item>{});
        groups[found->second].second.push_back(item);
    }
    return groups;
}

FileActionEnvironment taskEnvironment(const CleaningTaskOptions& options);
// The file of the store the context works on; none for a store held in memory.
std::optional<std::filesystem::path> storeFileOf(objectstore::ManagedObjectContext& context);
Result<void> saveTaskContext(const CleaningTaskOptions& options, objectstore::ManagedObjectContext& context);

}  // namespace quorin
