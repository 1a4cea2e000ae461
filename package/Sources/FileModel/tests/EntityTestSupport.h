/*
 * The fixture ties the context and the undo manager to one queue driven by hand, so work put off
 * to the end of a turn waits until endTurn is called. Tests build their objects through group,
 * which saves them and ends the turn, or through addMember, which does neither. NoticeCounter
 * stands apart from the fixture and can watch any observable object.
 */
#pragma once
// A results store in memory with a main-queue context and its undo manager, and helpers that make
// groups of duplicates with selection configurations.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "platform/kv/Change.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/undo/UndoManager.h"

namespace filemodeltest {

using quorin::QNDuplicate;
using quorin::QNEquivalence;
using quorin::SelectionConfiguration;
using quorin::SelectionConfigurationPtr;
using quorin::SelectionStrategy;

// The result is const and shared, so one configuration can serve as the current and the initial
// one of a group, as group does below.
inline SelectionConfigurationPtr configuration(SelectionStrategy strategy, std::int64_t originalID,
                                               std::set<std::int64_t> selectedIDs) {
    return std::make_shared<const SelectionConfiguration>(strategy, originalID, std::move(selectedIDs));
}

class EntityStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The order is fixed by what each step uses: the coordinator needs the model, the store is
        // added to the coordinator, and the context is created over both.
        coordinator = quorin::objectstore::PersistentStoreCoordinator::create(quorin::FileModelModule::instance().managedObjectModel());
        ASSERT_TRUE(coordinator
                        ->addPersistentStore(quorin::objectstore::StoreType::inMemory, std::nullopt,
                                             quorin::objectstore::StoreOptions::defaultOptions())
                        .ok());
        context = quorin::objectstore::ManagedObjectContext::create(coordinator, queue);
        undo = std::make_shared<quorin::undo::UndoManager>();
        // The undo manager hands its end-of-turn work to the same queue as the context, so a
        // single endTurn call serves both. The callback holds a plain pointer to the fixture and
        // must not be run after it is gone.
        undo->setEndOfTurnScheduler([this](std::function<void()> work) { queue->atEndOfTurn(std::move(work)); });
        context->setUndoManager(undo);
    }

    // A saved group with members of these identifiers; setting it up leaves nothing to undo.
    std::shared_ptr<QNEquivalence> group(std::int64_t uniqueIdentifier, const std::vector<std::int64_t>& identifiers,
                                         const SelectionConfigurationPtr& current,
                                         const QNEquivalence::Configurations& available = {}) {
        // Registration is off while the group is built and has to be turned on again before
        // returning, or later changes made by the test could not be undone.
        undo->disableUndoRegistration();
        auto equivalence = context->insertNewObject<QNEquivalence>();
        equivalence->setUniqueIdentifier(uniqueIdentifier);
        for (auto identifier : identifiers) addMember(equivalence, identifier);
        equivalence->setAvailableSelectionConfigurations(available);
        equivalence->setCurrentSelectionConfiguration(current);
        equivalence->setInitialSelectionConfiguration(current);
        undo->enableUndoRegistration();
        // A fatal ASSERT needs a function that returns void, so a failed save is reported with
        // EXPECT and the group is still returned.
        EXPECT_TRUE(context->save().ok());
        endTurn();
        return equivalence;
    }

    // Called on its own, this leaves an unsaved member whose insertion is not kept out of undo;
    // group switches registration off around it.
    std::shared_ptr<QNDuplicate> addMember(const std::shared_ptr<QNEquivalence>& equivalence, std::int64_t identifier) {
        auto duplicate = context->insertNewObject<QNDuplicate>();
        duplicate->setIdentifier(identifier);
        duplicate->setEquivalence(equivalence);
        return duplicate;
    }

    // The order of the input is kept, so a test can check sorting as well as membership.
    static std::vector<std::int64_t> identifiersOf(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates) {
        std::vector<std::int64_t> identifiers;
        for (const auto& duplicate : duplicates) identifiers.push_back(duplicate->identifier());
        return identifiers;
    }

    // Gives null when no member has the identifier, so callers have to check before using the
    // result.
    static std::shared_ptr<QNDuplicate> member(const std::shared_ptr<QNEquivalence>& equivalence, std::int64_t identifier) {
        for (const auto& duplicate : equivalence->duplicates()) {
            if (duplicate->identifier() == identifier) return duplicate;
        }
        return nullptr;
    }

    // Ends the main-loop turn: closes the undo manager's event group and posts pending changes.
    void endTurn() { queue->endTurn(); }

    // Created together with the fixture, because SetUp already hands it to the context and the
    // undo scheduler.
    std::shared_ptr<quorin::objectstore::ManualContextQueue> queue = std::make_shared<quorin::objectstore::ManualContextQueue>(true);
    std::shared_ptr<quorin::objectstore::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<quorin::objectstore::ManagedObjectContext> context;
    std::shared_ptr<quorin::undo::UndoManager> undo;
};

// Counts the did-change notices of one key (or key path) of an object.
class NoticeCounter {
public:
    // The callback captures this object by address, so a counter has to stay where it was made
    // while it is subscribed.
    NoticeCounter(quorin::kv::Object& object, const std::string& keyPath)
        : subscription_(object.observe(keyPath, quorin::kv::kObserveNew | quorin::kv::kObserveOld,
                                       [this](const quorin::kv::Change& change) {
                                           ++count_;
                                           last_ = change;
                                       })) {}
    int count() const { return count_; }
    // Holds a default Change until the first notice arrives, so it says something only once count
    // is above 0.
    const quorin::kv::Change& last() const { return last_; }

private:
    int count_ = 0;
    quorin::kv::Change last_;
    // Declared last so that the count and the last change exist before observing starts, and so
    // that the subscription is destroyed before them.
    quorin::kv::Subscription subscription_;
};

}  // namespace filemodeltest
