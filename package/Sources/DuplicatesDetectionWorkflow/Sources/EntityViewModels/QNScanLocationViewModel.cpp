/*
 * Presents a scan location by name and image, preferring custom values, then values fetched for
 * its URL, then a fallback. The getters start the fetch themselves on first need; one request
 * serves both values, and its completion stores them together and notifies observers. Until then
 * callers get the last path component and the missing image. Only the specification and the custom
 * names are archived, so a decoded view model fetches its display values anew.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"

#include <iostream>

#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/archive/Encoder.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

// The specification, or for an archive of an earlier version its bare location without filters.
Result<ScanLocationSpecificationPtr> decodedScanLocationSpecification(const archive::Decoder& decoder) {
    auto specification = tzDecodeObject<ScanLocationSpecification>(decoder, QNScanLocationViewModel::kScanLocationSpecificationKey);
    if (specification.ok()) return *specification;
    auto location = tzDecodeObject<ScanLocation>(decoder, QNScanLocationViewModel::kScanLocationKey);
    // When neither form decodes, the error reported is that of the specification, not of the older
    // bare location.
    if (!location.ok()) return specification.error();
    return std::make_shared<const ScanLocationSpecification>(std::move(*location), ScanLocationFilters{});
}

std::optional<std::string> decodedCustomName(const archive::Decoder& decoder, const char* key) {
    auto name = decoder.decodeString(key);
    // An unreadable custom name counts as none, so it cannot make the whole decoding fail.
    return name.ok() ? *name : std::nullopt;
}

// A custom image name names an image resource of the application, never a file: one that could
// reach into folders names nothing.
bool isPlainImageResourceName(const std::string& name) {
    // Two dots are refused anywhere, so a name such as a..b is turned down as well as ../a.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

// The provider current at construction is kept for the life of the view model.
QNScanLocationViewModel::QNScanLocationViewModel(ScanLocationSpecificationPtr specification)
    : scanLocationSpecification_(std::move(specification)), displayProvider_(ScanLocationDisplayProvider::current()) {}

std::optional<std::string> QNScanLocationViewModel::name() const {
    // Tested before the fetch, so reading a custom name starts no request; an empty custom name
    // still counts as one.
    if (customLocationName_) return customLocationName_;
    if (name_.shouldFetch()) fetchURLDataIfNeeded();
    // The state is read after the call above because a fetch may settle at once, as it does
    // without a URL.
    if (name_.state() == FetchableValue<std::string>::State::fetchSucceeded) return name_.value();
    return lastResortName();
}

std::optional<QImage> QNScanLocationViewModel::image() const {
    if (customImageName_) {
        // A refused name gives no image at all, neither the fetched one nor the missing image.
        if (!isPlainImageResourceName(*customImageName_)) return std::nullopt;
        return displayProvider_->namedImage(*customImageName_);
    }
    if (image_.shouldFetch()) fetchURLDataIfNeeded();
    if (image_.state() == FetchableValue<QImage>::State::fetchSucceeded) return image_.value();
    return displayProvider_->missingImage();
}

const std::string& QNScanLocationViewModel::lastResortName() const {
    // Worked out once and kept: components Data, Music give Music, and an empty list gives the
    // empty text.
    if (!lastResortName_) {
        const auto& components = scanLocation()->pathComponents();
        lastResortName_ = components.empty() ? std::string() : components.back();
    }
    return *lastResortName_;
}

void QNScanLocationViewModel::fetchURLDataIfNeeded() const {
    // The name and image getters both lead here, so the second one asked during a read must not
    // start another.
    if (isFetchingURLData_) return;
    if (!url()) {
        applyFetchedValues(FetchableValue<QImage>::fetchFailed(), FetchableValue<std::string>::fetchFailed());
        return;
    }
    // Set before the request: if it were set afterwards, a completion that ran immediately would
    // clear it too early and leave it stuck on.
    isFetchingURLData_ = true;
    const dispatch::ExecutionContext context(dispatch::mainExecutor(), releasePool_);
    // The URL is captured by value because the failure message may be written long after this call
    // has returned.
    displayProvider_->displayValues(*url()).onComplete(context, [this, fetchedURL = *url()](const Result<ScanLocationDisplayValues>& read) {
        if (!read.ok()) {
            std::cout << "did fail to fetch data for url " << escapeLineText(fetchedURL.native()) << " with error " << describe(read.error()) << std::endl;
            applyFetchedValues(FetchableValue<QImage>::fetchFailed(), FetchableValue<std::string>::fetchFailed());
            return;
        }
        applyFetchedValues(FetchableValue<QImage>::withFetchedValue(read->effectiveIcon),
                           FetchableValue<std::string>::withFetchedValue(read->localizedName));
    });
}

void QNScanLocationViewModel::applyFetchedValues(FetchableValue<QImage> image, FetchableValue<std::string> name) const {
    // Still marked as fetching while observers read the old values, so none of them starts a read.
    isFetchingURLData_ = true;
    // The getters that start a fetch are const, while announcing a change needs the mutable
    // object.
    auto& self = const_cast<QNScanLocationViewModel&>(*this);
    // Both keys change in one step, so an observer of either one finds the new image and the new
    // name together.
    self.changeValuesForKeys({kImageKey, kNameKey}, [&] {
        image_ = std::move(image);
        name_ = std::move(name);
    });
    isFetchingURLData_ = false;
}

std::optional<std::string> QNScanLocationViewModel::relativePath(const std::string& path) const {
    const auto shownName = name();
    // Asking for the name may start a fetch, so an early answer can begin with the fallback name
    // and a later one with the localized name.
    if (!shownName || !url()) return std::nullopt;
    // Whole components are compared, so /Data/Music does not count as lying inside /Data/Mus, as
    // it would by text prefix.
    const auto rest = TZURLResolver::abbreviateComponents(normalizedPathComponents(path), normalizedPathComponents(url()->native()));
    if (!rest) return path;
    if (rest->empty()) return shownName;
    const auto joined = TZURLResolver::joinComponents(*rest);
    // With a remainder of a.mp3, the name Music gives Music/a.mp3, and the name / gives /a.mp3
    // without a doubled slash.
    return shownName->ends_with('/') ? *shownName + joined : *shownName + "/" + joined;
}

const kv::PropertyTable& QNScanLocationViewModel::table() {
    using M = QNScanLocationViewModel;
    // Computed entries here have getters only, so writes by key can reach just the two custom
    // names.
    static const auto t = kv::PropertyTableBuilder<M>()
                              .computed<ScanLocationSpecificationPtr>(kScanLocationSpecificationKey,
                                                                      [](const M& m) { return m.scanLocationSpecification(); })
                              .computed<ScanLocationPtr>(kScanLocationKey, [](const M& m) { return m.scanLocation(); })
                              .stored(kCustomImageNameKey, &M::customImageName_)
                              .stored(kCustomLocationNameKey, &M::customLocationName_)
                              .computed<std::optional<std::string>>(kNameKey, [](const M& m) { return m.name(); })
                              .computed<std::optional<QImage>>(kImageKey, [](const M& m) { return m.image(); })
                              .build();
    return t;
}

Result<void> QNScanLocationViewModel::encode(archive::Encoder& encoder) const {
    // The older bare location key is read when decoding but not written here.
    encoder.encodeObject(kScanLocationSpecificationKey, scanLocationSpecification_);
    tzEncodeObject(encoder, customImageName_, kCustomImageNameKey);
    tzEncodeObject(encoder, customLocationName_, kCustomLocationNameKey);
    return {};
}

Result<std::shared_ptr<QNScanLocationViewModel>> QNScanLocationViewModel::decode(archive::Decoder& decoder) {
    auto specification = decodedScanLocationSpecification(decoder);
    if (!specification.ok()) return specification.error();
    auto viewModel = std::make_shared<QNScanLocationViewModel>(std::move(*specification));
    // The fields are set directly, without change notices, since nobody else holds the new object
    // yet.
    viewModel->customImageName_ = decodedCustomName(decoder, kCustomImageNameKey);
    viewModel->customLocationName_ = decodedCustomName(decoder, kCustomLocationNameKey);
    return viewModel;
}

}  // namespace quorin
