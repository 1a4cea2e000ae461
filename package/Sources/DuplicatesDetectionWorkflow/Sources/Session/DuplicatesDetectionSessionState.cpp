/*
 * Describes the session state to the storage framework and rebuilds it from an archive. table()
 * ties the two keys to their fields, while metainfos() gives each key its accepted classes, its
 * default and a coding between the live value and the archived one. Both codings answer with an
 * empty value when they cannot convert what they get. decode() tests the status before the generic
 * StorageClass decoding takes over, and isValid() judges the state as a whole.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionState.h"

#include "Tools/Sources/Value.h"

namespace quorin {

namespace {

using ScanLocationViewModels = DuplicatesDetectionSessionState::ScanLocationViewModels;

// The view models as an archived list of objects, and back; a list with anything but view models
// in it reads as none (the property's default).
class SessionStateScanLocationsCoding final : public kv::ValueTransformer {
public:
    // A value of another type gives an empty value, but an empty list of models gives an empty
    // item list, so the two stay distinct.
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* models = value.get<ScanLocationViewModels>();
        if (!models) return {};
        archive::ItemArray items;
        for (const auto& model : *models) items.emplace_back(archive::CodablePtr(model));
        return archive::Item(std::move(items));
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        if (const auto* json = value.get<Value>()) {
            // An empty list reads back as JSON, having no objects in it.
            const auto& raw = json->json();
            // Only an empty array passes; other JSON, such as [1], gives an empty value.
            if (raw && raw->is_array() && raw->empty()) return ScanLocationViewModels{};
            return {};
        }
        const auto* items = value.get<archive::ItemArray>();
        if (!items) return {};
        ScanLocationViewModels models;
        for (const auto& item : *items) {
            const auto* object = item.get<archive::CodablePtr>();
            // One failed cast gives up the whole list: for a model, a foreign object and a model,
            // the loop returns at the second item and the first model is dropped too.
            auto model = object ? std::dynamic_pointer_cast<const QNScanLocationViewModel>(*object) : nullptr;
            if (!model) return {};
            // Archived pointers are const and the state's list is not; the cast shares the same
            // object and copies nothing.
            models.push_back(std::const_pointer_cast<QNScanLocationViewModel>(model));
        }
        return models;
    }
};

class SessionStateStatusCoding final : public kv::ValueTransformer {
public:
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* status = value.get<DuplicatesDetectionSessionStatusPtr>();
        if (!status || !*status) return {};
        return archive::Item(archive::CodablePtr(*status));
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* object = value.get<archive::CodablePtr>();
        if (!object) return {};
        // Cast to the base class only, so the object keeps its concrete type and makeResults still
        // reaches the right override.
        auto status = std::dynamic_pointer_cast<const DuplicatesDetectionSessionStatus>(*object);
        if (!status) return {};
        return status;
    }
};

// The check asks whether the value holds a status pointer, not whether that pointer is set or
// points to the class called `name`.
ValueClass sessionStatusClass(const char* name) {
    return {name, [](const kv::AnyValue& v) { return v.get<DuplicatesDetectionSessionStatusPtr>() != nullptr; }, false, nullptr};
}

}  // namespace

const kv::PropertyTable& DuplicatesDetectionSessionState::table() {
    using S = DuplicatesDetectionSessionState;
    static const auto t = kv::PropertyTableBuilder<S>()
                              .stored(kScanLocationsKey, &S::scanLocations_)
                              .stored(kStatusKey, &S::status_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& DuplicatesDetectionSessionState::metainfos() {
    static const std::vector<PropertyMetainfo> list = [] {
        std::vector<PropertyMetainfo> all;  // the base lists nothing
        ValueClass viewModels{QNScanLocationViewModel::kArchiveClassName,
                              [](const kv::AnyValue& v) { return v.get<ScanLocationViewModels>() != nullptr; }, false, nullptr};
        all.emplace_back(kScanLocationsKey, viewModels, kv::AnyValue(ScanLocationViewModels{}),
                         std::make_shared<const SessionStateScanLocationsCoding>());
        std::vector<ValueClass> statuses;
        // The names live in a static collection, so the c_str() pointers stay usable after this
        // loop.
        for (const auto& name : DuplicatesDetectionSessionStatus::archivedClassNames()) statuses.push_back(sessionStatusClass(name.c_str()));
        // The default matches the initial value of status_: selecting locations.
        all.emplace_back(kStatusKey, std::move(statuses),
                         kv::AnyValue(DuplicatesDetectionSessionStatusPtr(std::make_shared<const SelectingLocationsStatus>())),
                         std::make_shared<const SessionStateStatusCoding>());
        return all;
    }();
    return list;
}

// Dereferences each model, so the list must hold no null pointers.
std::vector<ScanLocationPtr> DuplicatesDetectionSessionState::scanLocationObjects() const {
    std::vector<ScanLocationPtr> locations;
    locations.reserve(scanLocations_.size());
    for (const auto& model : scanLocations_) locations.push_back(model->scanLocation());
    return locations;
}

// A new state may have no locations yet. A restored one may not, which also catches a damaged list
// that was read as empty: isRestored() true with no locations gives false.
bool DuplicatesDetectionSessionState::isValid() const {
    if (!status_ || !status_->isValid()) return false;
    return !isRestored() || !scanLocations_.empty();
}

// The status is decoded here just for its error; the value is dropped, and the generic decoding
// reads the key again. Checking first makes an unreadable status fail the whole state instead of
// being left to the generic handling.
Result<std::shared_ptr<DuplicatesDetectionSessionState>> DuplicatesDetectionSessionState::decode(archive::Decoder& decoder) {
    auto status = decoder.decodeObject(kStatusKey, DuplicatesDetectionSessionStatus::archivedClassNames());
    if (!status.ok()) return status.error();
    return StorageClass<DuplicatesDetectionSessionState>::decode(decoder);
}

}  // namespace quorin
