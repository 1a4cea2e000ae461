#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"

#include <mutex>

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

std::shared_ptr<const FilePreviewGenerator>& displayPreviewGeneratorSlot() {
    static std::shared_ptr<const FilePreviewGenerator> generator;
    return generator;
}

std::optional<QImage> presentImage(QImage image) {
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> displayPreview(const FilePreviewGenerator& generator, const DisplayImageInputs& inputs, int points) {
    const auto path = inputs.itemURL->path();
    const QSize size(points, points);
    return presentImage(inputs.walkedIdentity ? generator.generatePreview(path, size, *inputs.walkedIdentity)
                                              : generator.generatePreview(path, size));
}

std::optional<QImage> displayIcon(const FilePreviewGenerator& generator, const DisplayImageInputs& inputs) {
    return presentImage(generator.fileIcon(inputs.itemURL->path(), kDisplayPreviewPoints * FilePreviewGenerator::kScaleFactor));
}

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
            if (inputs.nodeType != NodeType::other) preview = displayPreview(generator, inputs, kDisplayPreviewPoints);
            return preview ? preview : displayIcon(generator, inputs);
        }
    }
    return std::nullopt;
}

}  // namespace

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

std::shared_ptr<const FilePreviewGenerator> installedDisplayPreviewGenerator() {
    std::lock_guard lock(displayPreviewGeneratorLock());
    return displayPreviewGeneratorSlot();
}

Result<std::optional<QImage>> runDisplayImageWork(DisplayImageKind kind, const DisplayImageInputs& inputs) {
    if (!inputs.itemURL) return GeneralError::make(GeneralError::invalidArgument);
    const char* purpose = displayImagePurpose(kind);
    if (purpose && !inputs.itemURL->beginAccessingSecurityScopedResource(purpose)) {
        return GeneralError::make(GeneralError::invalidArgument);
    }
    std::optional<QImage> image;
    if (const auto generator = installedDisplayPreviewGenerator()) image = displayImageOf(kind, inputs, *generator);
    if (purpose) inputs.itemURL->endAccessingSecurityScopedResource(purpose);
    return image;
}

Result<std::optional<QString>> runDisplayNameWork(const DisplayNameInputs& inputs) {
    if (!inputs.hasNode) return GeneralError::make(GeneralError::invalidArgument);
    if (!inputs.canTakeNameFromURL || !inputs.url) return std::optional<QString>(QString::fromStdString(inputs.relativeName));
    static constexpr const char* kPurpose = "localized name fetching";
    if (!inputs.url->beginAccessingSecurityScopedResource(kPurpose)) return GeneralError::make(GeneralError::invalidArgument);
    std::string name = inputs.url->localizedNameWithExtension();
    inputs.url->endAccessingSecurityScopedResource(kPurpose);
    return std::optional<QString>(QString::fromStdString(name));
}

}  // namespace quorin
