#pragma once
// File-type icons from the desktop's icon theme (QMimeDatabase names the icon, QIcon::fromTheme
// finds it), drawn once at 256 pixels and scaled per request.
//
// Drawing a QIcon is safe on the main thread only, while previews are asked for from worker
// queues: a worker gets a picture the main thread drew before — the type's own icon once the main
// thread has met that type, else its generic icon, all of which are drawn when the provider is
// made — and never waits for the main thread. Never answers a null image. Make it on the main
// thread, with a QGuiApplication.

#include <map>
#include <mutex>

#include <QImage>
#include <QString>

#include "SpecificTools/Sources/Previews/FileIconProvider.h"

namespace quorin::app {

class ThemeFileIconProvider final : public FileIconProvider {
public:
    static constexpr int kDrawnSize = 256;

    ThemeFileIconProvider();
    QImage icon(const QMimeType& type, int pixelSize) const override;

private:
    // The drawn icon of the name, or a null image when the theme has none (main thread only).
    QImage draw(const QString& iconName) const;
    // Under the lock: the cached picture of the first name that has one, or null.
    QImage cached(const QStringList& names) const;

    mutable std::mutex lock_;  // guards pictures_
    mutable std::map<QString, QImage> pictures_;  // a null image: the theme has none
    QImage fileFallback_;
    QImage folderFallback_;
};

}  // namespace quorin::app
