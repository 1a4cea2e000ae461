/*
 * Groups the context's raw-data records by kind into slots and turns them into typed objects, and
 * back again on writing. Getters go through model() or modelsOf(), which load again when a wanted
 * record is a fault and then pass each object through admittedModel(). Setters meet in write(),
 * which archives, deletes, inserts, swaps the slot and saves, in that order. Node archiving uses
 * the same slots: substitutionForEncoding() swaps a shared object for its position, and resolved()
 * turns the position back into the object. Both directions must therefore see the same record
 * order.
 */
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"

#include <algorithm>

#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/Node/StoredNodeCoder.h"
#include "FileServices/Sources/ResultsStore/ArchivedString.h"
#include "FileServices/Sources/ResultsStore/MediaLibraryNodeSubstitution.h"
#include "FileServices/Sources/ResultsStore/RawDataSubstitution.h"
#include "FileServices/Sources/ResultsStore/RawDataSubstitutionForEncoding.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ScanLocationSubstitution.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "Tools/Sources/ArchivedURLResolver.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

namespace {

constexpr const char* kLogAuthor = "RawDataStorage";
constexpr const char* kRawDataStorageErrorDomain = "FileServices.RawDataStorage";

// A record's object when it is of a class its kind admits (a damaged or foreign store may hold
// another); none otherwise.
archive::CodablePtr admittedModel(QNRawData& record) {
    // The test is on the archive class name, looked up by the kind's raw value. A record of no
    // kind is refused here too.
    auto model = record.model();
    const auto kind = kindOf(record);
    if (!model || !kind || !QNRawData::modelClasses(std::string(rawValue(*kind))).count(model->archiveClassName())) return nullptr;
    return model;
}

RawDataStorage::Records fetchAll(objectstore::ManagedObjectContext& context) {
    auto records = context.fetch<QNRawData>(objectstore::FetchRequest{});
    if (!records.ok()) {
        // The slots then show no records until the next load; the store keeps them.
        Logger::instance().logError(records.error(), kLogAuthor);
        return {};
    }
    return std::move(*records);
}

// Records are saved as soon as they are written, and node archives name them by position: an undo
// of a write (the first undo after reopening results, which rewrites the scan locations) would
// delete saved records under them. Writes register nothing on the context's undo manager.
class RawDataWriteWithoutUndo {
public:
    // The undo manager may be null, in which case both ends of the guard do nothing.
    explicit RawDataWriteWithoutUndo(objectstore::ManagedObjectContext& context) : undoManager_(context.undoManager()) {
        if (undoManager_) undoManager_->disableUndoRegistration();
    }
    ~RawDataWriteWithoutUndo() {
        // Runs on every way out of the writer, so registration is never left switched off.
        if (undoManager_) undoManager_->enableUndoRegistration();
    }
    // A copy would enable registration twice for one disabling.
    RawDataWriteWithoutUndo(const RawDataWriteWithoutUndo&) = delete;
    RawDataWriteWithoutUndo& operator=(const RawDataWriteWithoutUndo&) = delete;

private:
    // Not owned. Both writers declare their shared context pointer before the guard, so the
    // context is still held when the destructor runs.
    undo::UndoManager* undoManager_;
};

// Null pointers and objects of another class fail the cast and are dropped, so the result can be
// shorter than `models` and its positions need not be record positions.
template <typename T>
std::vector<std::shared_ptr<const T>> typed(const std::vector<archive::CodablePtr>& models) {
    std::vector<std::shared_ptr<const T>> values;
    for (const auto& model : models) {
        if (auto value = std::dynamic_pointer_cast<const T>(model)) values.push_back(std::move(value));
    }
    return values;
}

std::vector<std::string> strings(const std::vector<archive::CodablePtr>& models) {
    std::vector<std::string> paths;
    for (const auto& archived : typed<ArchivedString>(models)) paths.push_back(archived->string());
    return paths;
}

std::vector<archive::CodablePtr> archivedStrings(const std::vector<std::string>& paths) {
    std::vector<archive::CodablePtr> objects;
    objects.reserve(paths.size());
    for (const auto& path : paths) objects.push_back(std::make_shared<ArchivedString>(path));
    return objects;
}

}  // namespace

RawDataStorage::RawDataStorage(const std::shared_ptr<objectstore::ManagedObjectContext>& context) : context_(context) {
    // The substitute below captures `this`, so the options are tied to this object's address; the
    // class is not copyable for that reason among others.
    nodeDecodeOptions_.allowedClasses = QNBaseNode::nodeClassNames();
    nodeDecodeOptions_.standInClasses = {RawDataSubstitution::kArchiveClassName, ScanLocationSubstitution::kArchiveClassName};
    nodeDecodeOptions_.substitute = [this](const archive::CodablePtr& object) -> Result<archive::CodablePtr> { return resolved(object); };
    // resolved() hands on every object that is no stand-in as it is.
    nodeDecodeOptions_.substitutesStandInsOnly = true;
    reload();
}

// --- Loading

void RawDataStorage::reload() {
    // With the context gone, the empty list still goes through the other overload, which clears
    // slots filled earlier.
    auto context = context_.lock();
    reload(context ? fetchAll(*context) : Records());
}

// Replaces every slot, so references obtained from slot() before this call must not be used after
// it.
void RawDataStorage::reload(const Records& records) {
    std::map<RawDataKind, Records> grouped;
    for (const auto& record : records) {
        if (!record) continue;
        if (auto kind = kindOf(*record)) grouped[*kind].push_back(record);
    }
    // A kind without records gets no entry at all; slot() answers for it with an empty list.
    slots_.clear();
    for (auto kind : kAllRawDataKinds) {
        auto it = grouped.find(kind);
        if (it == grouped.end()) continue;
        Records& group = it->second;
        if (isSingleRecordKind(kind)) {
            slots_[kind] = {group.front()};  // a second record of the kind is ignored
        } else {
            // Stable, so records sharing an index stay in the order they were given. Stored
            // indexes 5, 2, 2 become positions 2, 0, 1.
            std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a->index() < b->index(); });
            slots_[kind] = std::move(group);
        }
    }
}

// Returns a reference without adding an entry for a missing kind, hence the shared empty list. The
// reference holds only until the slots are next replaced.
const RawDataStorage::Records& RawDataStorage::slot(RawDataKind kind) const {
    static const Records none;
    auto it = slots_.find(kind);
    return it == slots_.end() ? none : it->second;
}

std::shared_ptr<QNRawData> RawDataStorage::rawData(std::int64_t index, RawDataKind kind) const {
    const Records& records = slot(kind);
    // The sign is tested before the cast to unsigned. With three records, positions 0 to 2 pass,
    // while 3 and -1 give null.
    if (index < 0 || static_cast<std::uint64_t>(index) >= records.size()) return nullptr;
    if (isSingleRecordKind(kind) && index != 0) return nullptr;
    return records[static_cast<std::size_t>(index)];
}

// --- Reading

archive::CodablePtr RawDataStorage::modelOf(const std::function<std::shared_ptr<QNRawData>()>& record) {
    // Takes a lookup instead of a record because reload() replaces the slots: the pointer found
    // first would still be the stale record, so the lookup has to run again. The second one may
    // find nothing, when the record has left the store.
    auto found = record();
    if (!found) return nullptr;
    if (found->isFault()) {
        reload();
        found = record();  // taken as it is: a record fetched just now
        if (!found) return nullptr;
    }
    return admittedModel(*found);
}

// One fault reloads all kinds, not just this one. Call it before taking a reference from slot(),
// since the reload would leave that reference dangling.
void RawDataStorage::reloadIfAnyFault(RawDataKind kind) {
    const Records& records = slot(kind);
    if (std::any_of(records.begin(), records.end(), [](const auto& record) { return record->isFault(); })) reload();
}

std::vector<archive::CodablePtr> RawDataStorage::modelsOf(RawDataKind kind) {
    reloadIfAnyFault(kind);
    std::vector<archive::CodablePtr> models;
    // Nothing in this loop reloads, as admittedModel() is called directly instead of model(). That
    // keeps the iteration over the slot valid.
    for (const auto& record : slot(kind)) {
        if (auto model = admittedModel(*record)) models.push_back(std::move(model));
    }
    return models;
}

archive::CodablePtr RawDataStorage::model(std::int64_t index, RawDataKind kind) {
    return modelOf([&] { return rawData(index, kind); });
}

std::vector<archive::CodablePtr> RawDataStorage::models(RawDataKind kind) { return modelsOf(kind); }

std::shared_ptr<const ExtendedScanRules> RawDataStorage::scanRules() {
    return std::dynamic_pointer_cast<const ExtendedScanRules>(model(0, RawDataKind::ScanRules));
}

std::shared_ptr<const TZURLResolver> RawDataStorage::URLResolver() {
    // The record holds the archivable form made by tzArchivedURLResolver() in the setter; this is
    // the way back.
    return tzURLResolverOfArchivedObject(model(0, RawDataKind::URLResolver));
}

std::vector<SmartSelectionRuleInfoPtr> RawDataStorage::smartSelectionRuleInfos() {
    std::vector<SmartSelectionRuleInfoPtr> infos;
    // Rule infos are immutable once made; the list type is the one the rule sets hold.
    for (auto& info : typed<SmartSelectionRuleInfo>(modelsOf(RawDataKind::SmartSelectionRule))) {
        infos.push_back(std::const_pointer_cast<SmartSelectionRuleInfo>(info));
    }
    return infos;
}

std::vector<std::string> RawDataStorage::alwaysSelectionRules() { return strings(modelsOf(RawDataKind::AlwaysSelectRule)); }

std::vector<std::string> RawDataStorage::neverSelectionRules() { return strings(modelsOf(RawDataKind::NeverSelectRule)); }

// Skipped records close the gap here, so a position in this list must not be used as a record
// index. substitution() walks the records themselves for that.
std::vector<QNDirectoryNodePtr> RawDataStorage::mediaLibraryNodes() { return typed<QNDirectoryNode>(modelsOf(RawDataKind::MediaLibraryNode)); }

std::vector<ScanLocationPtr> RawDataStorage::scanLocations() {
    reloadIfAnyFault(RawDataKind::ScanLocation);
    std::vector<ScanLocationPtr> locations;
    // The loop goes by index and not by iterator because model() may reload and replace the slot.
    // If the list shrinks meanwhile, rawData() gives null for the positions past its end.
    const auto count = static_cast<std::int64_t>(slot(RawDataKind::ScanLocation).size());
    for (std::int64_t index = 0; index < count; ++index) {
        // A failed cast is stored as null on purpose: when the second of three records does not
        // decode, the result is first, null, third, and the third stays at position 2.
        locations.push_back(std::dynamic_pointer_cast<const ScanLocation>(model(index, RawDataKind::ScanLocation)));
    }
    return locations;
}

// --- Writing

void RawDataStorage::setScanRules(const std::shared_ptr<const ExtendedScanRules>& rules) {
    // Null rules become an empty list, which deletes the stored record and inserts none.
    write(RawDataKind::ScanRules, rules ? std::vector<archive::CodablePtr>{rules} : std::vector<archive::CodablePtr>{});
}

void RawDataStorage::setURLResolver(const std::shared_ptr<const TZURLResolver>& resolver) {
    // Checked first because reading the current resolver below could otherwise reload from a
    // missing context and empty the slots.
    if (context_.expired()) return;
    const auto current = URLResolver();
    // Compares by value, so a different resolver object with equal content also counts as
    // unchanged. Exactly one being null falls through to the write, which then either stores the
    // first resolver or removes the stored one.
    if ((!current && !resolver) || (current && resolver && *current == *resolver)) return;
    write(RawDataKind::URLResolver, resolver ? std::vector<archive::CodablePtr>{tzArchivedURLResolver(resolver)}
                                             : std::vector<archive::CodablePtr>{});
}

void RawDataStorage::setSmartSelectionRuleInfos(const std::vector<SmartSelectionRuleInfoPtr>& infos) {
    write(RawDataKind::SmartSelectionRule, std::vector<archive::CodablePtr>(infos.begin(), infos.end()));
}

void RawDataStorage::setAlwaysSelectionRules(const std::vector<std::string>& paths) {
    write(RawDataKind::AlwaysSelectRule, archivedStrings(paths));
}

void RawDataStorage::setNeverSelectionRules(const std::vector<std::string>& paths) {
    write(RawDataKind::NeverSelectRule, archivedStrings(paths));
}

std::vector<ScanGapPtr> RawDataStorage::scanGaps() { return typed<ScanGap>(modelsOf(RawDataKind::ScanGap)); }

void RawDataStorage::setScanGaps(const std::vector<ScanGapPtr>& gaps) {
    write(RawDataKind::ScanGap, std::vector<archive::CodablePtr>(gaps.begin(), gaps.end()));
}

void RawDataStorage::setMediaLibraryNodes(const std::vector<QNDirectoryNodePtr>& nodes) {
    // The pointers are converted, not the nodes copied, so the records get these very objects as
    // their models. substitutionForEncoding() matches folder nodes by pointer and relies on this.
    write(RawDataKind::MediaLibraryNode, std::vector<archive::CodablePtr>(nodes.begin(), nodes.end()));
}

void RawDataStorage::setScanLocations(const std::vector<ScanLocationPtr>& locations) {
    write(RawDataKind::ScanLocation, std::vector<archive::CodablePtr>(locations.begin(), locations.end()));
}

void RawDataStorage::appendSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info) {
    auto context = context_.lock();
    if (!context || !info) return;
    // Archived before the slot is touched, so a failure leaves the list as it was.
    auto data = archive::archive(info);
    if (!data.ok()) return Logger::instance().logError(data.error(), kLogAuthor);
    RawDataWriteWithoutUndo quiet(*context);
    Records& records = slots_[RawDataKind::SmartSelectionRule];
    // The size is read before the push, so with three records present the new one gets index 3.
    records.push_back(insertRecord(*context, RawDataKind::SmartSelectionRule, static_cast<std::int64_t>(records.size()),
                                   std::move(*data), info));
    save(*context, RawDataKind::SmartSelectionRule);
}

void RawDataStorage::write(RawDataKind kind, const std::vector<archive::CodablePtr>& objects) {
    auto context = context_.lock();
    if (!context) return;
    // Everything is archived before anything changes, so a value that does not archive leaves the
    // records as they were instead of a list with a gap.
    std::vector<archive::Bytes> archives;
    archives.reserve(objects.size());
    for (const auto& object : objects) {
        auto data = archive::archive(object);
        if (!data.ok()) return Logger::instance().logError(data.error(), kLogAuthor);
        archives.push_back(std::move(*data));
    }
    // Placed after the early returns of archiving; from here the guard covers the deletions, the
    // insertions and the save.
    RawDataWriteWithoutUndo quiet(*context);
    for (const auto& record : slot(kind)) {
        if (!record->managedObjectContext() || record->isDeleted()) continue;  // already gone
        // A failed deletion is logged and the write goes on with the remaining records.
        if (auto deleted = context->deleteObject(record); !deleted.ok()) Logger::instance().logError(deleted.error(), kLogAuthor);
    }
    Records records;
    records.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // `archives` and `objects` have the same length here, since a single failure above would
        // have returned; element i of both describes the same object.
        records.push_back(insertRecord(*context, kind, static_cast<std::int64_t>(i), std::move(archives[i]), objects[i]));
    }
    // Only now, as the loop above was still walking the old slot. It comes before the save so that
    // the slot matches the context even if saving fails.
    slots_[kind] = std::move(records);
    save(*context, kind);
}

// Leaves the slots alone; the caller puts the record in its place. `data` must be the archive of
// `model`, because readers get the cached object while a later load decodes the bytes.
std::shared_ptr<QNRawData> RawDataStorage::insertRecord(objectstore::ManagedObjectContext& context, RawDataKind kind,
                                                        std::int64_t index, archive::Bytes data, archive::CodablePtr model) {
    auto record = context.insertNewObject<QNRawData>();
    setKind(*record, kind);
    record->setIndex(index);
    record->setData(data);
    record->setModel(std::move(model));
    return record;
}

// Saves the whole context, including changes that have nothing to do with `kind`, which only
// serves the error text.
void RawDataStorage::save(objectstore::ManagedObjectContext& context, RawDataKind kind) {
    auto saved = context.save();
    if (saved.ok()) return;
    // The new records stay the context's pending changes and the slots keep them, so the two still
    // agree; the context's next save writes them.
    Error error(kRawDataStorageErrorDomain, 1, "Saving the " + std::string(rawValue(kind)) + " records failed; the next save retries");
    error.setUnderlying(saved.error());
    Logger::instance().logError(error, kLogAuthor);
}

// --- Node archives

std::optional<std::string> substitutionCheckValueOf(RawDataKind kind, const archive::Codable& object) {
    if (kind == RawDataKind::MediaLibraryNode) return mediaLibraryNodeCheckValue(object);
    if (const auto* adopter = dynamic_cast<const RawDataSubstitutionForEncoding*>(&object)) return adopter->substitutionCheckValue();
    return std::nullopt;
}

archive::CodablePtr RawDataStorage::substitution(RawDataKind kind, const std::function<bool(const archive::CodablePtr&)>& matches) {
    reloadIfAnyFault(kind);
    // The index is the record's position, the one rawData(index:kind:) finds again, even when an
    // earlier record does not decode.
    const Records& records = slot(kind);
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto object = admittedModel(*records[i]);
        if (!object || !matches(object)) continue;
        return std::make_shared<RawDataSubstitution>(static_cast<std::int64_t>(i), kind, substitutionCheckValueOf(kind, *object));
    }
    return nullptr;
}

namespace {

// The stand-in for the first of `locations` equal to `location`; null when none is.
archive::CodablePtr scanLocationStandIn(const std::vector<ScanLocationPtr>& locations, const ScanLocation& location) {
    for (std::size_t i = 0; i < locations.size(); ++i) {
        // Compares by value, unlike folder nodes, so an equal location from elsewhere is replaced
        // too. Null entries are passed over but still counted, which keeps `i` the stored
        // position.
        if (locations[i] && *locations[i] == location) {
            return std::make_shared<ScanLocationSubstitution>(static_cast<std::int64_t>(i),
                                                              ScanLocationSubstitution::checkValueOf(*locations[i]));
        }
    }
    return nullptr;
}

// Whether the storage's own records decide the stand-in for `object` (a media-library folder node,
// an adopter of RawDataSubstitutionForEncoding).
bool standsInThroughRecords(const archive::Codable& object) {
    // Has to cover the same objects as the last two branches of substitutionForEncoding(). A case
    // added only there would make the detached encoder archive in full what the storage replaces.
    return mediaLibraryNodeCheckValue(object) || dynamic_cast<const RawDataSubstitutionForEncoding*>(&object);
}

}  // namespace

archive::CodablePtr RawDataStorage::substitutionForEncoding(const archive::CodablePtr& object) {
    if (!object) return nullptr;
    if (auto location = std::dynamic_pointer_cast<const ScanLocation>(object)) {
        auto context = context_.lock();
        if (!context) return nullptr;
        // The list comes from the same call as in resolved(), so the position written here means
        // the same entry there.
        return scanLocationStandIn(ResultsStoreContext(*context).scanLocations(), *location);
    }
    if (mediaLibraryNodeCheckValue(*object)) {
        // Looks for this very node, not an equal one. A folder node outside the list gets null and
        // is archived in full, without trying the adopter branch.
        return substitution(RawDataKind::MediaLibraryNode, [&](const archive::CodablePtr& node) { return node == object; });
    }
    if (const auto* adopter = dynamic_cast<const RawDataSubstitutionForEncoding*>(object.get())) {
        // The adopter chooses the kind and the match itself, and can call back into substitution()
        // on this storage.
        return adopter->substitutionForEncoding(*this);
    }
    return nullptr;
}

DetachedNodeEncoder RawDataStorage::detachedNodeEncoder() {
    auto context = context_.lock();
    if (!context) return {};
    // Scan locations are the only stand-ins decided without the records: a node holding anything
    // the records stand in for is declined, and archived on the context's queue.
    auto locations = std::make_shared<const std::vector<ScanLocationPtr>>(ResultsStoreContext(*context).scanLocations());
    return [locations](const QNBaseNode& node) -> std::optional<objectstore::Bytes> {
        // Local to each call, so simultaneous calls do not affect one another. The substitute
        // below refers to it and is used only while archiveNode() runs.
        bool declined = false;
        archive::EncodeOptions options;
        options.substitute = [&](const archive::CodablePtr& object) -> archive::CodablePtr {
            // Once declined, the bytes will be thrown away, so further objects pass without a
            // lookup.
            if (!object || declined) return object;
            if (const auto* location = dynamic_cast<const ScanLocation*>(object.get())) {
                auto standIn = scanLocationStandIn(*locations, *location);
                return standIn ? standIn : object;
            }
            if (standsInThroughRecords(*object)) declined = true;
            return object;
        };
        auto bytes = archiveNode(node, options);
        // A failed archive and a declined node look the same to the caller: no bytes.
        if (!bytes || declined) return std::nullopt;
        return std::move(*bytes);
    };
}

archive::EncodeOptions RawDataStorage::nodeEncodeOptions() {
    archive::EncodeOptions options;
    options.substitute = [this](const archive::CodablePtr& object) {
        auto standIn = substitutionForEncoding(object);
        return standIn ? standIn : object;
    };
    return options;
}

Result<archive::Bytes> RawDataStorage::archivedData(const archive::CodablePtr& node) { return archive::archive(node, nodeEncodeOptions()); }

archive::CodablePtr RawDataStorage::resolved(const archive::CodablePtr& object) {
    if (auto standIn = std::dynamic_pointer_cast<const RawDataSubstitution>(object)) {
        if (!standIn->kind()) return nullptr;
        // Goes through model(), so a faulted record is loaded again first, and a negative or too
        // large position gives null.
        auto replacement = model(standIn->index(), *standIn->kind());
        if (!replacement || substitutionCheckValueOf(*standIn->kind(), *replacement) != standIn->checkValue()) return nullptr;
        return replacement;
    }
    if (auto standIn = std::dynamic_pointer_cast<const ScanLocationSubstitution>(object)) {
        auto context = context_.lock();
        // The sign has to be ruled out here because the comparison below casts the index to
        // unsigned.
        if (!context || standIn->index() < 0) return nullptr;
        const auto locations = ResultsStoreContext(*context).scanLocations();
        if (static_cast<std::uint64_t>(standIn->index()) >= locations.size()) return nullptr;
        const auto& location = locations[static_cast<std::size_t>(standIn->index())];
        // A null entry is a location that did not decode; it kept its position but cannot be put
        // back.
        if (!location || ScanLocationSubstitution::checkValueOf(*location) != standIn->checkValue()) return nullptr;
        return location;
    }
    return object;
}

Result<archive::CodablePtr> RawDataStorage::unarchiveNode(const archive::Bytes& data, const archive::AllowedClasses& allowedClasses) {
    auto options = nodeDecodeOptions();
    options.allowedClasses = allowedClasses;
    return archive::unarchive(data, options);
}

}  // namespace quorin
