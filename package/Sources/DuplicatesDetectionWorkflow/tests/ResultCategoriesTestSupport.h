/*
 * Turns plain descriptions of groups and copies into linked store objects that a test can hand to
 * the code it checks. Constructing the store registers the archive classes and the node coder,
 * opens the model in memory and sets the scan location; groups can be added after that. A group is
 * inserted first, then its copies with their kind, node and flags, while the selected identifiers
 * are gathered for the configurations set at the end. The objects stay in the one public context,
 * and nothing here saves it. Problems on the way are recorded as test failures without stopping
 * the helper.
 */
#pragma once
// Groups of stored copies for the result-category tests: a results store in memory whose copies
// carry real nodes (path, type, size, hard links), with the current selection, the automatic
// choice, ignored and cleaned copies a test asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace resultcategoriestest {

using namespace quorin;

struct CopySpec {
    std::int64_t identifier;
    std::string name;  // below /Volumes/Data
    std::int64_t size = 1000;
    // Goes into the current manual configuration, while `autoselected` goes into the automatic
    // one. The two are independent, so a copy may be in both, in one or in neither.
    bool selected = false;
    bool autoselected = false;
    bool ignored = false;
    bool cleaned = false;
    std::int64_t hardlinks = 1;
    // The fallback keeps just the low byte of the identifier, so copies 1 and 257 would both get
    // resource ID 1. Set this field to give two copies the same ID on purpose, or to keep large
    // identifiers apart.
    std::optional<std::uint8_t> resourceID;  // none: the copy's own identifier
    NodeType type = NodeType::image;
    bool folder = false;  // a plain folder node
    std::optional<std::int64_t> diskSize;  // none: `size`, which is always the exact size
};

struct GroupSpec {
    EquivalenceKind kind = EquivalenceKind::exactHash;
    std::vector<CopySpec> copies;
    std::optional<std::int64_t> originalID;  // none: no original
    std::vector<SelectionStrategy> moreStrategies;
};

class CategoryStore {
public:
    CategoryStore() {
        resultsstoretest::registerClasses();
        registerResultsStoreNodeCoder();
        registerCleaningServiceArchiveClasses();
        auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        // A fatal assertion cannot be used in a constructor, so a failure here is noted and
        // construction goes on.
        EXPECT_TRUE(coordinator->addPersistentStore(objectstore::StoreType::inMemory, std::nullopt, objectstore::StoreOptions::defaultOptions())
                        .ok());
        context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
        // `location` has its own initializer and is therefore ready before this body runs. The
        // same pointer goes into the nodes made later.
        ResultsStoreContext(*context).setScanLocations({location});
    }

    std::shared_ptr<QNEquivalence> group(const GroupSpec& spec) {
        auto equivalence = context->insertNewObject<QNEquivalence>();
        equivalence->setUniqueIdentifier(++lastGroupID_);
        setEquivalenceKind(*equivalence, spec.kind);
        std::set<std::int64_t> selected;
        std::set<std::int64_t> autoselected;
        for (const auto& copy : spec.copies) {
            auto duplicate = context->insertNewObject<QNDuplicate>();
            duplicate->setIdentifier(copy.identifier);
            // A folder copy is stored as a directory whatever the group's kind, so an exactHash
            // group can hold a copy of another kind.
            setEquivalenceKind(*duplicate, copy.folder ? EquivalenceKind::directory : spec.kind);
            duplicate->setEquivalence(equivalence);
            EXPECT_TRUE(duplicate->setNode(nodeOf(copy)).ok()) << copy.name;
            duplicate->setIgnored(copy.ignored);
            if (copy.cleaned) clean(*duplicate);
            if (copy.selected) selected.insert(copy.identifier);
            if (copy.autoselected) autoselected.insert(copy.identifier);
        }
        // Without an original the configurations carry 0, while the group's initial original stays
        // unset. A copy numbered 0 could not be told from "no original" there.
        const std::int64_t original = spec.originalID.value_or(0);
        if (spec.originalID) equivalence->setInitialOriginalDuplicateID(*spec.originalID);
        QNEquivalence::Configurations available = {std::make_shared<const SelectionConfiguration>(SelectionStrategy::automatic, original, autoselected)};
        // These extra strategies come with an empty selection, so switching to one of them selects
        // nothing.
        for (auto strategy : spec.moreStrategies) available.push_back(std::make_shared<const SelectionConfiguration>(strategy, original, std::set<std::int64_t>{}));
        equivalence->setAvailableSelectionConfigurations(available);
        // With original 1, copy 2 selected and copy 3 autoselected, the available automatic
        // configuration holds {3} and this current one holds {2}. It is not added to the available
        // list.
        equivalence->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, original, selected));
        return equivalence;
    }

    std::shared_ptr<QNDuplicate> member(const std::shared_ptr<QNEquivalence>& equivalence, std::int64_t identifier) {
        return equivalence->duplicateWithIdentifier(identifier);
    }

    // Marks the copy cleaned, as a successful cleaning does.
    void clean(QNDuplicate& duplicate) { EXPECT_TRUE(setCleaningNote(duplicate, cleanedNote()).ok()); }

    const ScanLocationPtr location = resultsstoretest::location("/Volumes/Data");
    std::shared_ptr<objectstore::ManagedObjectContext> context;

private:
    std::shared_ptr<QNBaseNode> nodeOf(const CopySpec& copy) const {
        filemodeltest::NodeFixture fixture;
        fixture.scanLocation = location;
        fixture.relative = {copy.name};
        fixture.type = copy.type;
        // With size 1000 and diskSize 4096 the node takes 4096 on disk and has 1000 exact bytes;
        // without diskSize both are 1000.
        fixture.diskSize = copy.diskSize.value_or(copy.size);
        fixture.exactSize = copy.size;
        fixture.hardlinks = copy.hardlinks;
        fixture.fileResourceID = archive::Bytes{copy.resourceID.value_or(static_cast<std::uint8_t>(copy.identifier))};
        // The `folder` flag picks the node class, not `type`, which stays at image in the fixture
        // unless the test changes it.
        if (copy.folder) return std::make_shared<QNDirectoryNode>(filemodeltest::nodeParts(fixture), nullptr);
        return std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture));
    }
    // Builds a new session for each note, so two cleaned copies do not share one.
    static CleaningNotePtr cleanedNote() {
        auto session = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                         std::make_shared<DefaultCleaningPolicy>(), false);
        return std::make_shared<CleaningSucceededNote>(CleaningActions{std::make_shared<CleaningRemovedAction>()}, session);
    }

    std::int64_t lastGroupID_ = 0;
};

}  // namespace resultcategoriestest
