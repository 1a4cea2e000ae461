/*
 * Builds a reproducible monitor store for benchmarks from counters instead of real image files.
 * writeStore opens the storage, creates the groups and copies inside one synchronous block and
 * closes the store again; nodeAt supplies the file node of each copy. Names, dates, sizes and
 * digests follow from the identifier and group numbers, so equal arguments describe equal data.
 */
#pragma once
// What the monitor store's benchmarks share: a storage opened without a log, and a large store
// written once: `copies` copies in `groups` exact-hash groups in one watched folder, a finding for
// every tenth group. The copies of a group follow one another by identifier; group g's copies are
// named "photo-<identifier>.jpg" in "album-<g % 500>" and share its digest and size (nodeAt).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QTimeZone>

#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "DuplicatesMonitor/tests/CountingCrashHandler.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"

namespace quorin::monitorstorebench {


// A function-local static, because open passes its address to the storage and the logger has to
// stay alive as long as that storage. Its text callback discards what it receives.
inline Logger& silentLogger() {
    static Logger logger(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [](std::string_view) {}});
    return logger;
}

// Blocks until the storage has been created or has failed; the caller has to check the result
// before using it, as writeStore does.
inline Result<DuplicatesMonitorStateStorage::Pointer> open(const std::filesystem::path& url) {
    return DuplicatesMonitorStateStorage::create(url, true, std::make_shared<monitorstoretest::CountingCrashHandler>(),
                                                 std::make_shared<FallbackCleaningPolicyHolder>([] { return false; }), &silentLogger())
        .wait();
}

// The attributes and the digest are filled in by hand, not read from a file. Identifier 7 in group
// 1203 gives "photo-7.jpg" in "album-203", a size of 4096 + 1203 = 5299 and the digest text
// "digest-of-group-1203".
inline std::shared_ptr<QNBaseNode> nodeAt(const ScanLocationPtr& location, std::int64_t identifier, std::int64_t group) {
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000 + identifier, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.diskSize = fields.exactSize = 4096 + group;
    fields.wasWritable = true;
    const std::string name = "photo-" + std::to_string(identifier) + ".jpg";
    const std::string folder = "album-" + std::to_string(group % 500);
    auto abbreviated = location->pathComponents();
    abbreviated.insert(abbreviated.end(), {folder, name});
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, NodeLocation::Components{folder, name}, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::image;
    auto node = std::make_shared<QNFileNode>(std::move(parts));
    const std::string digest = "digest-of-group-" + std::to_string(group);
    // The digest is simply the bytes of this text: equal for the copies of one group and different
    // between groups, which is what an exact-hash group needs.
    node->setExactFileHashData(archive::Bytes(digest.begin(), digest.end()));
    return node;
}

inline bool writeStore(const std::filesystem::path& url, const std::filesystem::path& watched, std::int64_t copies, std::int64_t groups) {
    auto storage = open(url);
    if (!storage) return false;
    auto& store = **storage;
    auto location = ScanLocation::make(FileUrl(watched, true), watched.string());
    if (!location) return false;
    bool written = true;
    // The block has to finish before perform returns: it captures locals by reference, and written
    // is read after the store is closed.
    store.perform(Execution::sync, [&] {
        store.addMonitoredLocations({location}, false);
        auto& context = *store.privateManagedObjectContext();
        std::int64_t identifier = 0;
        std::vector<std::shared_ptr<QNDuplicate>> found;
        // With 10 copies in 3 groups, 10 % 3 = 1 group takes an extra copy, so the sizes are 4, 3
        // and 3 and the copies get identifiers 0 to 3, 4 to 6 and 7 to 9. With no groups the loop,
        // and so the division, is not reached.
        for (std::int64_t group = 0; group < groups; ++group) {
            // The copies spread over the groups as evenly as they go: 3 or 4 each for the defaults.
            const std::int64_t members = copies / groups + (group < copies % groups ? 1 : 0);
            auto equivalence = context.insertNewObject<QNEquivalence>();
            // The group takes the identifier of its first copy, here 0, 4 and 7 in the example
            // above. These stay distinct as long as there are at least as many copies as groups.
            equivalence->setUniqueIdentifier(identifier);
            setEquivalenceKind(*equivalence, EquivalenceKind::exactHash);
            equivalence->setDuplicatesMonitorState(store.managedState());
            for (std::int64_t member = 0; member < members; ++member, ++identifier) {
                auto copy = context.insertNewObject<QNDuplicate>();
                copy->setIdentifier(identifier);
                setEquivalenceKind(*copy, EquivalenceKind::exactHash);
                copy->setEquivalence(equivalence);
                written &= copy->setNode(nodeAt(location, identifier, group)).ok();
                // The finding is the second copy of groups 0, 10, 20 and so on; a group with a
                // single copy adds none.
                if (member == 1 && group % 10 == 0) found.push_back(copy);
            }
            // Saves after groups 1999, 3999 and so on, which limits how many unsaved objects
            // gather; the save after the loop takes the remainder and the findings.
            if (group % 2000 == 1999) written &= store.saveChanges();
        }
        store.addRecentDuplicates(found);
        store.saveChanges();
    });
    store.close();
    return written;
}

}  // namespace quorin::monitorstorebench
