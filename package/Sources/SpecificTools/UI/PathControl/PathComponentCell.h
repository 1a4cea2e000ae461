#pragma once
// The cells a path control shows, one per element of a location from the root: the title as shown
// (decoded for display only, invalid bytes replaced), the exact location the element stands for
// (its bytes as given, so a name that is not UTF-8 reaches a reveal or an open unchanged) and the
// MIME type its icon is drawn for (or the named image drawn instead). An element of a media library's own structure (an album, an
// artist) has a title and no location.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <QMetaType>
#include <QString>

namespace quorin {

class FileUrl;
namespace kv {
class Object;
}

struct PathComponentCell {
    QString title;
    std::filesystem::path path;  // empty: no location
    bool isDirectory = false;
    QString iconType;  // empty: no icon
    // A named image drawn in place of the type's icon (a media library, an album); empty: none.
    QString imageName;

    friend bool operator==(const PathComponentCell&, const PathComponentCell&) = default;
};

using PathComponentCells = std::vector<PathComponentCell>;

// The cell of one location, its icon by the type its name says (a folder's when isDirectory).
PathComponentCell locationComponentCell(QString title, std::filesystem::path path, bool isDirectory);

// Bytes shown as text; invalid UTF-8 becomes replacement characters.
QString displayedName(std::string_view bytes);

// "/" first for an absolute path, then every name, each cell with the path up to it. Every cell
// but the last is a folder; the last is one when the location carries the folder mark.
PathComponentCells pathComponentCells(const FileUrl& url);
PathComponentCells pathComponentCells(const std::filesystem::path& path, bool isDirectory);
// Cells of the elements of a facts line: kv objects answering "title" (bytes) and, for a location,
// "url" (a FileUrl).
PathComponentCells pathComponentCells(const std::vector<std::shared_ptr<const kv::Object>>& elements);

// The path as the control shows it, for assistive technology: the location of the last cell when
// every cell has one, else the titles joined by " › ".
QString displayedPath(const PathComponentCells& cells);

}  // namespace quorin

Q_DECLARE_METATYPE(quorin::PathComponentCell)
Q_DECLARE_METATYPE(quorin::PathComponentCells)
