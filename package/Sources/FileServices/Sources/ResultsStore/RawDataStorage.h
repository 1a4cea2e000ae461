#pragma once
// The raw-data records of one managed-object context, served as typed values: the scan rules, the
// smart-selection rule infos, the always-select and never-select paths, the path resolver, the
// media-library folder nodes, the scan locations, what the scan could not read and the cleaning
// sessions' records (RawDataKind.h). Every writer of a
// results store (the results writer, the cleaning service, the monitor) uses this record format.
//
// Loading: the records are fetched once, grouped by kind (records of no kind are left alone in
// the store), the single kinds taking the first record met, the list kinds sorted by index; list
// positions are then the sorted order whatever the stored indexes were. A read that meets a record
// turned into a fault (refreshed, reset or deleted) loads again and reads anew.
//
// Reading: each record's object is decoded once and cached in the record (QNRawData::model). A
// record that does not decode, or decodes to another class than its kind's, reads as absent: a
// single value is absent, a list skips it.
//
// Writing a value deletes the kind's records, inserts one record per element (index = position,
// renumbered 0…n-1) with its archive and its object already cached, and saves the context. A
// resolver equal to the stored one writes nothing. A value that does not archive changes nothing
// and is logged. A failed save is logged; the slots keep the new records, which are still the
// context's pending changes, and the next save writes them.
//
// Nodes are archived through the storage (archivedData / unarchiveNode) so that the objects they
// share are stored once: a scan location of the context's list becomes a ScanLocationSubstitution,
// a media-library folder node of the storage's list (the same object) or an object adopting
// RawDataSubstitutionForEncoding becomes a RawDataSubstitution. Decoding puts the context's object
// back, after checking the stand-in's check value against it; a stand-in that does not fit (an
// unknown kind, a position past the list, another check value or class) resolves to nothing, never
// to another object. Everything else is archived in full.
//
// The storage belongs to its context (the context's userInfo holds it) and refers back to it
// weakly. Once the context is gone, loads give empty slots and writes do nothing. It is used only
// on its context's queue and has no lock of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/CoreData/DuplicateNodeCoder.h"
#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "FileServices/Sources/ResultsStore/NodeDecodingStamp.h"
#include "FileServices/Sources/ResultsStore/RawDataKind.h"
#include "FileServices/Sources/ResultsStore/ScanGap.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/archive/Archive.h"

namespace quorin {

namespace objectstore {
class ManagedObjectContext;
}
class QNRawData;

class RawDataStorage {
public:
    using Records = std::vector<std::shared_ptr<QNRawData>>;

    // Loads the context's records on the calling thread (its queue).
    explicit RawDataStorage(const std::shared_ptr<objectstore::ManagedObjectContext>& context);
    RawDataStorage(const RawDataStorage&) = delete;
    RawDataStorage& operator=(const RawDataStorage&) = delete;

    std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext() const { return context_.lock(); }

    // --- Typed values.
    std::shared_ptr<const ExtendedScanRules> scanRules();
    void setScanRules(const std::shared_ptr<const ExtendedScanRules>& rules);
    std::shared_ptr<const TZURLResolver> URLResolver();
    void setURLResolver(const std::shared_ptr<const TZURLResolver>& resolver);
    std::vector<SmartSelectionRuleInfoPtr> smartSelectionRuleInfos();
    void setSmartSelectionRuleInfos(const std::vector<SmartSelectionRuleInfoPtr>& infos);
    // Adds one record after the last one, without rewriting the others, and saves.
    void appendSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info);
    std::vector<std::string> alwaysSelectionRules();
    void setAlwaysSelectionRules(const std::vector<std::string>& paths);
    std::vector<std::string> neverSelectionRules();
    void setNeverSelectionRules(const std::vector<std::string>& paths);
    std::vector<QNDirectoryNodePtr> mediaLibraryNodes();
    void setMediaLibraryNodes(const std::vector<QNDirectoryNodePtr>& nodes);
    // The scan locations the store's nodes name by position, each decoded from its bookmark data
    // again; a record that does not decode keeps its position as null, so no later location moves
    // into its place.
    std::vector<ScanLocationPtr> scanLocations();
    void setScanLocations(const std::vector<ScanLocationPtr>& locations);
    // What the scan could not read (ScanGap.h), in the order written; empty for a complete scan.
    std::vector<ScanGapPtr> scanGaps();
    void setScanGaps(const std::vector<ScanGapPtr>& gaps);

    // --- Records.
    // The cleaning service keeps its sessions' records here: it reads them, and each session it
    // stores is a record of kind CleaningSession whose index is this list's length before it.
    const Records& rawCleaningSessions() const { return slot(RawDataKind::CleaningSession); }
    void setRawCleaningSessions(Records records) { slots_[RawDataKind::CleaningSession] = std::move(records); }
    // The record at a position of a kind's list (0 only for the single kinds); none past the end.
    std::shared_ptr<QNRawData> rawData(std::int64_t index, RawDataKind kind) const;
    // The decoded objects of a kind's records, in order, skipping records that do not decode.
    std::vector<archive::CodablePtr> models(RawDataKind kind);
    // The decoded object of the record at a position; none when there is none or it does not decode.
    archive::CodablePtr model(std::int64_t index, RawDataKind kind);

    // Fetches every record of the context again (none when it is gone) and sorts them into the slots.
    void reload();
    void reload(const Records& records);

    // --- Node archives. The options hold this storage: use them while it lives.
    // Archiving with shared objects replaced by their stand-ins.
    archive::EncodeOptions nodeEncodeOptions();
    // Decoding with stand-ins resolved against this storage and its context, with every node kind
    // allowed at the root: made once, as every node of the store is decoded with them.
    const archive::DecodeOptions& nodeDecodeOptions() const { return nodeDecodeOptions_; }
    Result<archive::Bytes> archivedData(const archive::CodablePtr& node);
    // Gives, on any thread, the bytes the storage's node archiving gives, from the scan locations
    // as they are now (the list is copied); declines a node holding an object whose stand-in the
    // records decide (DuplicateNodeCoder.h). Empty once the context is gone.
    DetachedNodeEncoder detachedNodeEncoder();
    // A node archive whose root is one of `allowedClasses`. A stand-in that does not resolve, or
    // resolves to a class not allowed where it stands, fails the decode of what holds it.
    Result<archive::CodablePtr> unarchiveNode(const archive::Bytes& data, const archive::AllowedClasses& allowedClasses);
    // What decoding a node here reads besides its bytes, as one value (NodeDecodingStamp.h).
    std::uint64_t nodeDecodingStamp() { return nodeDecodingStamp_.of(*this); }
    // The stand-in for an object met while archiving a node; null to archive the object itself.
    archive::CodablePtr substitutionForEncoding(const archive::CodablePtr& object);
    // For RawDataSubstitutionForEncoding adopters: the stand-in naming the first object of a kind's
    // list that `matches`, with that object's check value; null when none matches.
    archive::CodablePtr substitution(RawDataKind kind, const std::function<bool(const archive::CodablePtr&)>& matches);

private:
    const Records& slot(RawDataKind kind) const;
    // The object of the record `record()` gives, loading again first when that record is a fault.
    archive::CodablePtr modelOf(const std::function<std::shared_ptr<QNRawData>()>& record);
    std::vector<archive::CodablePtr> modelsOf(RawDataKind kind);
    void reloadIfAnyFault(RawDataKind kind);
    // Replaces a kind's records by one per object, archived as given, and saves.
    void write(RawDataKind kind, const std::vector<archive::CodablePtr>& objects);
    std::shared_ptr<QNRawData> insertRecord(objectstore::ManagedObjectContext& context, RawDataKind kind, std::int64_t index,
                                            archive::Bytes data, archive::CodablePtr model);
    void save(objectstore::ManagedObjectContext& context, RawDataKind kind);
    // The replacement of a decoded stand-in; other objects pass unchanged.
    archive::CodablePtr resolved(const archive::CodablePtr& object);

    std::weak_ptr<objectstore::ManagedObjectContext> context_;
    std::map<RawDataKind, Records> slots_;
    archive::DecodeOptions nodeDecodeOptions_;
    NodeDecodingStamp nodeDecodingStamp_;
};

// The value a record's object is recognised by at its position (a media-library folder node's
// path, what an adopter of RawDataSubstitutionForEncoding gives); none when it has none.
std::optional<std::string> substitutionCheckValueOf(RawDataKind kind, const archive::Codable& object);

}  // namespace quorin
