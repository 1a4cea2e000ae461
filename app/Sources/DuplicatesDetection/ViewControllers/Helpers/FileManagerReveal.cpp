/*
 * Hands a location to the desktop, either to be shown in the file manager or to be opened by its
 * default application. openSafely picks between the two by the item's type, mode and extension,
 * and showItem falls back to opening the parent folder. Whatever is opened goes through one
 * replaceable function that the whole process shares.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"

#include <sys/stat.h>

#include <string>

#include <QDesktopServices>
#include <QUrl>


namespace quorin::app {

namespace {

FileOpener& currentOpener() {
    static FileOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool openWithDefaultApplication(const QUrl& url) { return currentOpener() && currentOpener()(url); }

QUrl fileUrlOfPath(const std::filesystem::path& path) { return QUrl::fromEncoded(fileURIOfPath(path), QUrl::StrictMode); }

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    if (path.is_absolute()) return path;
    std::error_code error;
    auto made = std::filesystem::absolute(path, error);
    return error ? path : made;
}

void openParentFolder(const FileUrl& url, std::string purpose) {
    // Begins access of its own, as the file manager's answer may come after the caller's access
    // has ended.
    url.accessSecurityScopedResource(purpose, [&] {
        std::filesystem::path parent = absolutePath(url.path()).lexically_normal();
        // "/a/b/c.txt" gives "/a/b", while "/a/b/" has no file name and needs two steps up to give
        // "/a".
        if (parent.has_filename()) {
            parent = parent.parent_path();
        } else {
            parent = parent.parent_path().parent_path();  // "a/b/": the folder that holds b
        }
        if (parent.empty()) parent = "/";
        // Joining an empty name adds the trailing slash that marks a folder.
        openWithDefaultApplication(fileUrlOfPath(parent / ""));
    });
}

void showItem(const FileUrl& url, std::string_view purpose) {
    // The callback can outlive both arguments, so it copies the location and turns the view of the
    // purpose into a string.
    showItemInFileManager(absolutePath(url.path()), [url, purpose = std::string(purpose)](bool shown) {
        if (!shown) openParentFolder(url, purpose);
    });
}

}  // namespace

FileOpener setFileOpener(FileOpener opener) {
    std::swap(opener, currentOpener());
    return opener;
}

bool isSafeToOpen(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) return false;
    if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
    std::string extension = path.extension().native();
    // Lower case first, so "Run.Desktop" counts as a launcher too; the cast keeps negative chars
    // out of tolower.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension != ".desktop";
}

bool revealInFileManager(const FileUrl& url, std::string_view purpose) {
    return url.accessSecurityScopedResource(purpose, [&] { showItem(url, purpose); });
}

bool openSafely(const FileUrl& url, std::string_view purpose) {
    return url.accessSecurityScopedResource(purpose, [&] {
        if (isSafeToOpen(url.path())) {
            openWithDefaultApplication(fileUrlOfPath(absolutePath(url.path())));
        } else {
            showItem(url, purpose);
        }
    });
}

}  // namespace quorin::app
