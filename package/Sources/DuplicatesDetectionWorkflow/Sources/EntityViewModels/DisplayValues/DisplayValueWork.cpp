/*
 * Turns inputs captured by the view model into a picture or a name. An image request begins access
 * to the URL, takes the installed generator, chooses preview or icon by kind, copies the pixels
 * into mapped pages and ends access; a name request uses the same begin and end without a
 * generator. The one piece of shared state is the generator slot, which is guarded by a lock. Each
 * request holds its own shared pointer to the generator, so installing another one does not pull
 * it away from work in progress.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include <QColorSpace>
#include <QSize>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/GeneralError.h"
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"

namespace quorin {

namespace {

constexpr int kDisplayPreviewPoints = 280;
constexpr int kDisplayGridPreviewPoints = 290;

std::mutex& displayPreviewGeneratorLock() {
    static std::mutex lock;
    return lock;
}

// Read and replaced only with the lock above held; the two accessors further down take it.
std::shared_ptr<const FilePreviewGenerator>& displayPreviewGeneratorSlot() {
    static std::shared_ptr<const FilePreviewGenerator> generator;
    return generator;
}

// The pages a kept picture holds, given back to the system with the last image that shares them.
struct OwnPages {
    void* address;
    std::size_t bytes;
};

// The cleanup function QImage calls with the OwnPages made for it. The length travels with the
// address because munmap needs both.
void releaseOwnPages(void* info) {
    const auto* pages = static_cast<OwnPages*>(info);
    ::munmap(pages->address, pages->bytes);
    delete pages;
}

// `image` copied into pages of its own. The pictures the display budget keeps are made on worker
// threads, in their allocator arenas among the blocks of every other task; once dropped, a picture
// left between blocks still in use could not be given back, so scrolling through every copy grew
// the process well past the budget's cap. Pages of its own go back when it goes. A picture whose
// pages cannot be had stays where it was made.
QImage inPagesOfItsOwn(QImage image) {
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // A mapping of zero length is refused by mmap, so an image without pixels is returned as it
    // came.
    if (bytes == 0) return image;
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return image;
    std::memcpy(address, image.constBits(), bytes);
    // The source's bytes per line are passed on because the copy above includes any padding at the
    // row ends; another stride would shear the picture.
    QImage own(static_cast<uchar*>(address), image.width(), image.height(), image.bytesPerLine(), image.format(), releaseOwnPages,
               new OwnPages{address, bytes});
    // An image built over a raw buffer knows only its size, stride and format. The rest is carried
    // over by hand: without the colour table an indexed picture loses its colours, and without the
    // pixel ratio it is drawn at another size.
    own.setColorTable(image.colorTable());
    own.setColorSpace(image.colorSpace());
    own.setDevicePixelRatio(image.devicePixelRatio());
    own.setDotsPerMeterX(image.dotsPerMeterX());
    own.setDotsPerMeterY(image.dotsPerMeterY());
    return own;
}

// A null image becomes an empty optional, which is what lets the grid image fall back to the icon.
std::optional<QImage> presentImage(QImage image) {
    if (image.isNull()) return std::nullopt;
    return inPagesOfItsOwn(std::move(image));
}

// Reads itemURL without checking it, as displayIcon does: runDisplayImageWork has already refused
// inputs without one. With a walked identity the generator is given it as well.
std::optional<QImage> displayPreview(const FilePreviewGenerator& generator, const DisplayImageInputs& inputs, int points) {
    const auto path = inputs.itemURL->path();
    const QSize size(points, points);
    return presentImage(inputs.walkedIdentity ? generator.generatePreview(path, size, *inputs.walkedIdentity)
                                              : generator.generatePreview(path, size));
}

std::optional<QImage> displayIcon(const FilePreviewGenerator& generator, const DisplayImageInputs& inputs) {
    return presentImage(generator.fileIcon(inputs.itemURL->path(), kDisplayPreviewPoints * FilePreviewGenerator::kScaleFactor));
}

// A null purpose means that access is neither begun nor ended for that kind. The same string is
// used for both calls, so the two stay paired.
const char* displayImagePurpose(DisplayImageKind kind) {
    switch (kind) {
        case DisplayImageKind::image: return "generating preview";
        case DisplayImageKind::gridImage: return "generating grid image";
        case DisplayImageKind::gridPreview: return "fetching grid preview";
        case DisplayImageKind::typeIcon: return nullptr;
    }
    return nullptr;
}

std::optional<QImage> displayImageOf(DisplayImageKind kind, const DisplayImageInputs& inputs, const FilePreviewGenerator& generator) {
    switch (kind) {
        case DisplayImageKind::image: return displayPreview(generator, inputs, kDisplayPreviewPoints);
        case DisplayImageKind::gridPreview: return displayPreview(generator, inputs, kDisplayGridPreviewPoints);
        case DisplayImageKind::typeIcon: return displayIcon(generator, inputs);
        case DisplayImageKind::gridImage: {
            std::optional<QImage> preview;
            // The node type defaults to other, so a copy whose type was not filled in goes
            // straight to the icon.
            if (inputs.nodeType != NodeType::other) preview = displayPreview(generator, inputs, kDisplayPreviewPoints);
            return preview ? preview : displayIcon(generator, inputs);
        }
    }
    return std::nullopt;
}

}  // namespace

// The view model announces a stored image under this key, so the strings have to match the keys
// that resetCache() announces.
const char* displayImageKey(DisplayImageKind kind) {
    switch (kind) {
        case DisplayImageKind::image: return "image";
        case DisplayImageKind::gridImage: return "gridImage";
        case DisplayImageKind::typeIcon: return "typeIcon";
        case DisplayImageKind::gridPreview: return "gridPreview";
    }
    return "";
}

void installDisplayPreviewGenerator(std::shared_ptr<const FilePreviewGenerator> generator) {
    std::lock_guard lock(displayPreviewGeneratorLock());
    displayPreviewGeneratorSlot() = std::move(generator);
}

// Returns a copy of the pointer, taken under the lock, so the generator outlives the caller's use
// of it.
std::shared_ptr<const FilePreviewGenerator> installedDisplayPreviewGenerator() {
    std::lock_guard lock(displayPreviewGeneratorLock());
    return displayPreviewGeneratorSlot();
}

// An error and an empty result mean different things to the view model: an error is discarded and
// the value stays in progress, while an empty result is stored as a failed fetch. A missing
// generator gives the empty result.
Result<std::optional<QImage>> runDisplayImageWork(DisplayImageKind kind, const DisplayImageInputs& inputs) {
    if (!inputs.itemURL) return GeneralError::make(GeneralError::invalidArgument);
    const char* purpose = displayImagePurpose(kind);
    if (purpose && !inputs.itemURL->beginAccessingSecurityScopedResource(purpose)) {
        return GeneralError::make(GeneralError::invalidArgument);
    }
    std::optional<QImage> image;
    // No return stands between beginning and ending access; an early one added here would leave
    // the access open.
    if (const auto generator = installedDisplayPreviewGenerator()) image = displayImageOf(kind, inputs, *generator);
    if (purpose) inputs.itemURL->endAccessingSecurityScopedResource(purpose);
    return image;
}

Result<std::optional<QString>> runDisplayNameWork(const DisplayNameInputs& inputs) {
    if (!inputs.hasNode) return GeneralError::make(GeneralError::invalidArgument);
    // The relative name needs no file access, so this answer comes before access is requested.
    if (!inputs.canTakeNameFromURL || !inputs.url) return std::optional<QString>(QString::fromStdString(inputs.relativeName));
    static constexpr const char* kPurpose = "localized name fetching";
    if (!inputs.url->beginAccessingSecurityScopedResource(kPurpose)) return GeneralError::make(GeneralError::invalidArgument);
    // The name is read while access is held and kept in a string of its own, so it can be
    // converted after access has ended.
    std::string name = inputs.url->localizedNameWithExtension();
    inputs.url->endAccessingSecurityScopedResource(kPurpose);
    return std::optional<QString>(QString::fromStdString(name));
}

}  // namespace quorin
