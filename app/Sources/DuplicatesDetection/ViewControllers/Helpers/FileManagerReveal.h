#pragma once
// Showing a copy to the user outside the application, for every part of the results browser.
//
// reveal: asks the desktop's file manager (org.freedesktop.FileManager1 ShowItems on the session
// bus) to show the item selected; when no file manager answers, the folder that holds the item is
// opened instead. openSafely: a regular file opens with its default application; anything that
// could run or is no plain file (a folder, an executable, a .desktop launcher, a link, a device)
// is revealed instead, so a click on a copy never starts a program.
//
// Both run inside security-scoped access to the location and do nothing when it does not begin.
// URIs are made from the path's bytes, percent-encoded, never from a displayed name: a name that
// is not UTF-8 is found as it is. The bus call does not block the caller; its answer (or the
// fallback) comes through the Qt event loop. Main thread only.

#include <filesystem>
#include <functional>
#include <string_view>

#include <QByteArray>
#include <QUrl>

#include "SpecificTools/Sources/Desktop/FileManagerItems.h"
#include "base/Sources/FileUrl.h"

namespace quorin::app {

// The shared file URI, as bytes for Qt.
inline QByteArray fileURIOfPath(const std::filesystem::path& path) { return QByteArray::fromStdString(quorin::fileURIOfPath(path)); }

// False when access did not begin (nothing was asked of anyone).
bool revealInFileManager(const FileUrl& url, std::string_view purpose = "Reveal in Finder");
bool openSafely(const FileUrl& url, std::string_view purpose = "Open file");

// What opens a file or folder with its default application: QDesktopServices::openUrl unless
// replaced (tests stand in for the desktop). Returns the one it replaced.
using FileOpener = std::function<bool(const QUrl&)>;
FileOpener setFileOpener(FileOpener opener);

// Whether openSafely opens the item itself (a plain, non-executable regular file that is no
// launcher), read without following a link.
bool isSafeToOpen(const std::filesystem::path& path);

}  // namespace quorin::app
