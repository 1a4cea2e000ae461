/*
 * Builds the paths and URLs of the module's bundled images and keeps the fallback icon in memory.
 */
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"

namespace quorin {

namespace {

constexpr std::string_view kMissingIconName = "GenericDocumentIcon";

}  // namespace

QString workflowImagePath(std::string_view name) {
    // The size is passed along because a string_view need not end in a null character.
    return DuplicatesDetectionWorkflowModule::instance().bundle().root() + QStringLiteral("/Images/") +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".png");
}

QUrl workflowImageURL(std::string_view name) {
    const auto path = workflowImagePath(name);
    // Qt writes resource paths as ":/x.png" but their URLs as "qrc:/x.png", so putting "qrc" in
    // front is enough.
    if (path.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

QUrl missingIconURL() { return workflowImageURL(kMissingIconName); }

const QImage& missingIcon() {
    // If loading fails, the null image is kept and not tried again.
    static const QImage image(workflowImagePath(kMissingIconName));
    return image;
}

}  // namespace quorin
