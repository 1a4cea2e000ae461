/*
 * Answers file icons from a map of drawn pictures, filled with the generic names at construction
 * and with a type's own name when the main thread first asks for it. A request tries the own name,
 * then the generic one, then a fallback picture, and scales what it found. The fallbacks are set
 * once in the constructor, so they are read without the lock.
 */
#include "app/Sources/Application/ThemeFileIconProvider.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QThread>

namespace quorin::app {

namespace {

// The generic icons of the freedesktop icon naming rules that QMimeDatabase answers.
const QStringList kGenericIconNames = {
    "text-x-generic",     "image-x-generic",          "audio-x-generic",      "video-x-generic",
    "package-x-generic",  "application-x-executable", "x-office-document",    "x-office-spreadsheet",
    "x-office-presentation", "font-x-generic",        "folder",               "inode-directory"};

bool onMainThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

QImage drawnIcon(const QIcon& icon) {
    return icon.isNull() ? QImage() : icon.pixmap(ThemeFileIconProvider::kDrawnSize).toImage();
}

}  // namespace

ThemeFileIconProvider::ThemeFileIconProvider() {
    for (const QString& name : kGenericIconNames) pictures_[name] = draw(name);
    fileFallback_ = drawnIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    folderFallback_ = drawnIcon(QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    // A style without a file icon still leaves a plain grey square; the folder fallback is settled
    // afterwards because it may copy this one.
    if (fileFallback_.isNull()) {
        fileFallback_ = QImage(kDrawnSize, kDrawnSize, QImage::Format_ARGB32);
        fileFallback_.fill(Qt::lightGray);
    }
    if (folderFallback_.isNull()) folderFallback_ = fileFallback_;
}

QImage ThemeFileIconProvider::draw(const QString& iconName) const { return drawnIcon(QIcon::fromTheme(iconName)); }

QImage ThemeFileIconProvider::cached(const QStringList& names) const {
    for (const QString& name : names) {
        auto found = pictures_.find(name);
        // A null entry is passed over, so a type the theme lacks falls to its generic icon.
        if (found != pictures_.end() && !found->second.isNull()) return found->second;
    }
    return {};
}

QImage ThemeFileIconProvider::icon(const QMimeType& type, int pixelSize) const {
    const QStringList names = {type.iconName(), type.genericIconName()};
    QImage picture;
    {
        std::lock_guard guard(lock_);
        // A null result is stored too, so the theme is asked once per name.
        if (onMainThread() && !pictures_.contains(type.iconName())) {
            pictures_[type.iconName()] = draw(type.iconName());
        }
        // The image is copied out, so the scaling below runs without the lock.
        picture = cached(names);
    }
    if (picture.isNull()) picture = type.name() == QStringLiteral("inode/directory") ? folderFallback_ : fileFallback_;
    // Scaling to 0 would give a null image, so a size of 0 or less becomes 1.
    const int side = std::max(pixelSize, 1);
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace quorin::app
