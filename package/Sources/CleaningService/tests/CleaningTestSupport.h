/*
 * Builds the inputs of the cleaning tests in layers, from plain values up to saved groups. A
 * FileSpec goes through fileParts to become the parts of a node, and the file, library, track and
 * photo builders all start from those parts. CleaningStore opens a store when the fixture is
 * constructed, sets its scan location in SetUp, and has group() turn nodes into stored copies with
 * a selection and a clean ID. Notes need a session, and making one registers the archive classes,
 * so notes can also be archived in tests that do not use the fixture.
 */
#pragma once
// Fixtures for the cleaning service's tests: sessions, notes and nodes of plain files and library
// items (with the device and inode a scan records), and groups of stored copies in a results store.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "platform/fileio/tests/TempDir.h"

namespace cleaningtest {

using namespace quorin;

// Changes a copy of the default rules, so the flag set for one test does not reach the defaults
// used by another.
inline std::shared_ptr<const CleaningRules> rules(bool removeEmptyDirectories = true) {
    auto made = CleaningRules::makeCopy(*CleaningRules::defaultRules());
    made->setRemoveEmptyDirectories(removeEmptyDirectories);
    return made;
}

// Without arguments this is a real clean, not a fake one. The default policy is made anew on each
// call, so sessions do not share a policy object unless the caller passes one.
inline CleaningSessionPtr session(CleaningPolicyPtr policy = std::make_shared<DefaultCleaningPolicy>(), bool fake = false,
                                  bool removeEmptyDirectories = true) {
    registerCleaningServiceArchiveClasses();
    return std::make_shared<CleaningSession>(rules(removeEmptyDirectories), std::move(policy), fake);
}

// The default session is created per call. Pass one explicitly when several notes have to belong
// to the same session.
inline CleaningNotePtr succeeded(CleaningActions actions, CleaningSessionPtr inSession = session()) {
    return std::make_shared<CleaningSucceededNote>(std::move(actions), std::move(inSession));
}

inline CleaningNotePtr failed(Error error = CleaningError(CleaningError::sourceURLIsMissing).toError()) {
    return std::make_shared<CleaningFailedNote>(std::move(error), session());
}

// A scanned file: where it lies below its scan location and what the scan recorded of it.
struct FileSpec {
    // One entry per path component: {"a", "copy1.jpg"} is the file copy1.jpg in the folder a.
    std::vector<std::string> relative = {"file.jpg"};
    // Device and inode together form the file ID. Two specs left at the defaults therefore
    // describe the same file on disk, whatever their paths, and a test that needs separate files
    // must vary one of them.
    std::uint64_t device = 1;
    std::uint64_t inode = 1;
    // Taken as given: specs that share an inode do not raise this count by themselves.
    std::int64_t hardlinks = 1;
    NodeType type = NodeType::image;
    VNodeType vnodeType = VNodeType::regular;
    std::int64_t diskSize = 4096;
};

// Works in two steps: the shared node fixture makes the parts, then their attributes are rebuilt
// to add the vnode type and modification time, which are not passed through the fixture.
inline QNBaseNode::Parts fileParts(const ScanLocationPtr& location, const FileSpec& spec) {
    filemodeltest::NodeFixture fixture;
    fixture.scanLocation = location;
    fixture.scanPath = location->abbreviatedPath();
    fixture.relative = spec.relative;
    fixture.type = spec.type;
    fixture.hardlinks = spec.hardlinks;
    fixture.diskSize = spec.diskSize;
    fixture.fileResourceID = FileID{spec.device, spec.inode}.bytes();
    auto parts = filemodeltest::nodeParts(fixture);
    // Each attribute is carried over by hand. One that is not copied here keeps the default of
    // Fields, so a new attribute that tests rely on needs its own line.
    auto fields = NodeAttributes::Fields{};
    const auto& attributes = *parts.attributes;
    fields.vnodeType = spec.vnodeType;
    fields.dateOfCreation = attributes.dateOfCreation();
    fields.dateOfModification = attributes.dateOfModification();
    fields.diskSize = attributes.diskSize();
    fields.exactSize = attributes.exactSize();
    fields.numberOfHardlinks = attributes.numberOfHardlinks();
    fields.fileResourceID = attributes.fileResourceID();
    // Fixed, so nodes from separate calls agree on their modification time.
    fields.modificationTime = 1'600'000'500'000'000'000;
    // May release the object that `attributes` refers to, so everything read from it has to be
    // read before this assignment.
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    return parts;
}

inline QNBaseNodePtr fileNode(const ScanLocationPtr& location, const FileSpec& spec = {}) {
    return std::make_shared<QNFileNode>(fileParts(location, spec));
}

inline QNDirectoryNodePtr libraryNode(const ScanLocationPtr& location, const std::string& name, MediaLibraryInfoPtr info) {
    FileSpec spec;
    spec.relative = {name};
    spec.vnodeType = VNodeType::directory;
    // Must run before `info` is moved into the node below. A null `info` gives a directory of type
    // other.
    spec.type = info ? info->libraryType() : NodeType(NodeType::other);
    return std::make_shared<QNDirectoryNode>(fileParts(location, spec), std::move(info));
}

// Each track has the same name and identifier 7, so tracks in one test differ only by their spec
// and library.
inline QNBaseNodePtr trackNode(const ScanLocationPtr& location, QNDirectoryNodePtr library, const FileSpec& spec = {}) {
    ITunesItemInfo::Facts facts;
    facts.name = "Track";
    auto info = std::make_shared<const ITunesItemInfo>(facts, PropertyDictionary());
    return std::make_shared<QNITunesLibraryItemNode>(std::make_shared<const QNITunesLibraryItemIdentifier>(7), info,
                                                     std::move(library), fileParts(location, spec));
}

// The identifier is fixed and the list of files is empty, so two photos also differ only by spec
// and library.
inline QNBaseNodePtr photoNode(const ScanLocationPtr& location, QNDirectoryNodePtr library, const FileSpec& spec = {}) {
    return std::make_shared<QNPhotosLibraryItemNode>("photo-1", nullptr, std::move(library), fileParts(location, spec),
                                                     QNPhotosLibraryItemNode::Files{});
}

// The mount point of a path as the test says: the first listed prefix that holds it.
inline VolumeLookup volumesAt(std::vector<std::filesystem::path> mountPoints) {
    // The order of the list decides: with /data before /data/usb, a file below /data/usb is
    // reported as lying on /data. Put inner mount points first.
    return [mountPoints = std::move(mountPoints)](const FileUrl& url) -> std::optional<std::filesystem::path> {
        const auto components = url.pathComponents();
        for (const auto& mount : mountPoints) {
            const auto prefix = FileUrl(mount, true).pathComponents();
            // Compares whole components, so /data does not hold /database/x. The size check comes
            // first because std::equal would otherwise read past the end of a path shorter than
            // the prefix.
            if (prefix.size() <= components.size() && std::equal(prefix.begin(), prefix.end(), components.begin())) return mount;
        }
        return std::nullopt;
    };
}

// A results store on disk with groups of stored copies.
class CleaningStore : public ::testing::Test {
protected:
    // A derived fixture that overrides SetUp has to call this one, or the store is left without
    // its scan location.
    void SetUp() override {
        registerCleaningServiceArchiveClasses();
        ResultsStoreContext(*store.context).setScanLocations({scanLocation});
    }

    // `selected` does two things in group(): it puts the copy into the selection and gives it the
    // clean ID. A copy that is not selected gets neither.
    struct Copy {
        std::int64_t identifier;
        QNBaseNodePtr node;
        bool selected = false;
    };
    // A group of the copies; `original` is the group's original.
    std::shared_ptr<QNEquivalence> group(const std::vector<Copy>& copies, std::int64_t original,
                                         EquivalenceKind kind = EquivalenceKind::exactHash, std::int64_t cleanID = 42) {
        auto equivalence = store.context->insertNewObject<QNEquivalence>();
        // Group identifiers are counted up here, while copy identifiers come from the caller, who
        // has to keep them distinct across groups if copies are looked up by identifier alone.
        equivalence->setUniqueIdentifier(nextGroup_++);
        setEquivalenceKind(*equivalence, kind);
        std::set<std::int64_t> selected;
        for (const auto& copy : copies) {
            auto duplicate = store.context->insertNewObject<QNDuplicate>();
            duplicate->setIdentifier(copy.identifier);
            duplicate->setEquivalence(equivalence);
            setEquivalenceKind(*duplicate, kind);
            EXPECT_TRUE(duplicate->setNode(std::const_pointer_cast<QNBaseNode>(copy.node)).ok());
            if (copy.selected) {
                selected.insert(copy.identifier);
                duplicate->setCleanID(cleanID);
            }
        }
        // Set after the loop, once `selected` is complete. `original` is not checked against the
        // copies, so the caller must pass the identifier of one of them.
        equivalence->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, original, selected));
        // Saved before returning, so a test can read the group through another context on the same
        // store.
        EXPECT_TRUE(store.context->save().ok());
        return equivalence;
    }

    ScanLocationPtr location(const std::string& path) const { return resultsstoretest::location(path); }

    // Must stay declared before `store`, which is initialised from it. Members are destroyed in
    // reverse order, so the opened store also goes before its file.
    resultsstoretest::StoreFile file;
    resultsstoretest::StoreFile::Opened store = file.open();
    const ScanLocationPtr scanLocation = resultsstoretest::location("/data");

private:
    // Starts at 1 again in each test, since GoogleTest constructs a new fixture object for each.
    std::int64_t nextGroup_ = 1;
};

}  // namespace cleaningtest

namespace cleaningtest {

// A working item for the copy at `path` below the scan location at `locationPath`.
inline std::shared_ptr<CleaningItem> itemAt(const std::string& locationPath, const std::vector<std::string>& relative) {
    FileSpec spec;
    spec.relative = relative;
    auto node = fileNode(resultsstoretest::location(locationPath), spec);
    // Both object IDs are default-made and the list of kept copies is empty, so the item is not
    // tied to a stored group and suits tests that work on the file alone.
    return std::make_shared<CleaningItem>(node, EquivalenceKind::exactHash, objectstore::ObjectID(), objectstore::ObjectID(),
                                          std::nullopt, *node->url(), std::vector<KeptCopy>{});
}

}  // namespace cleaningtest
