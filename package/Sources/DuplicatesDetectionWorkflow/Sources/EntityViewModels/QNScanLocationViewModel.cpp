#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"

#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// The specification, or for an archive of an earlier version its bare location without filters.
Result<ScanLocationSpecificationPtr> decodedScanLocationSpecification(const archive::Decoder& decoder) {
    auto specification = tzDecodeObject<ScanLocationSpecification>(decoder, QNScanLocationViewModel::kScanLocationSpecificationKey);
    if (specification.ok()) return *specification;
    auto location = tzDecodeObject<ScanLocation>(decoder, QNScanLocationViewModel::kScanLocationKey);
    if (!location.ok()) return specification.error();
    return std::make_shared<const ScanLocationSpecification>(std::move(*location), ScanLocationFilters{});
}

std::optional<std::string> decodedCustomName(const archive::Decoder& decoder, const char* key) {
    auto name = decoder.decodeString(key);
    return name.ok() ? *name : std::nullopt;
}

}  // namespace

QNScanLocationViewModel::QNScanLocationViewModel(ScanLocationSpecificationPtr specification)
    : scanLocationSpecification_(std::move(specification)) {}

const kv::PropertyTable& QNScanLocationViewModel::table() {
    using M = QNScanLocationViewModel;
    static const auto t = kv::PropertyTableBuilder<M>()
                              .computed<ScanLocationSpecificationPtr>(kScanLocationSpecificationKey,
                                                                      [](const M& m) { return m.scanLocationSpecification(); })
                              .computed<ScanLocationPtr>(kScanLocationKey, [](const M& m) { return m.scanLocation(); })
                              .stored(kCustomImageNameKey, &M::customImageName_)
                              .stored(kCustomLocationNameKey, &M::customLocationName_)
                              .build();
    return t;
}

Result<void> QNScanLocationViewModel::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kScanLocationSpecificationKey, scanLocationSpecification_);
    tzEncodeObject(encoder, customImageName_, kCustomImageNameKey);
    tzEncodeObject(encoder, customLocationName_, kCustomLocationNameKey);
    return {};
}

Result<std::shared_ptr<QNScanLocationViewModel>> QNScanLocationViewModel::decode(archive::Decoder& decoder) {
    auto specification = decodedScanLocationSpecification(decoder);
    if (!specification.ok()) return specification.error();
    auto viewModel = std::make_shared<QNScanLocationViewModel>(std::move(*specification));
    viewModel->customImageName_ = decodedCustomName(decoder, kCustomImageNameKey);
    viewModel->customLocationName_ = decodedCustomName(decoder, kCustomLocationNameKey);
    return viewModel;
}

}  // namespace quorin
