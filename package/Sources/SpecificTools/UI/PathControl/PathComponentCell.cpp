#include "SpecificTools/UI/PathControl/PathComponentCell.h"

#include <QMimeDatabase>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "base/Sources/FileUrl.h"
#include "platform/kv/Object.h"

namespace quorin {

namespace {

constexpr const char* kFolderType = "inode/directory";

QString iconTypeOfFile(const QString& name) {
    // By the name alone: the control never reads the file system while it paints. Names of one
    // suffix share a type (by the part from the first dot, so "a.tar.gz" stays a compressed tar),
    // and rows repeat suffixes: the database's glob match runs once per suffix.
    static const QMimeDatabase database;
    static std::mutex lock;
    static std::unordered_map<QString, QString> bySuffix;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    if (dot < 0) return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    const QString suffix = name.mid(dot).toLower();
    const std::lock_guard<std::mutex> held(lock);
    if (auto found = bySuffix.find(suffix); found != bySuffix.end()) return found->second;
    if (bySuffix.size() >= 1024) bySuffix.clear();
    QString type = database.mimeTypeForFile(QLatin1Char('x') + suffix, QMimeDatabase::MatchExtension).name();
    bySuffix.emplace(suffix, type);
    return type;
}

PathComponentCell locationCell(QString title, std::filesystem::path path, bool isDirectory) {
    PathComponentCell cell;
    cell.iconType = isDirectory ? QString::fromLatin1(kFolderType) : iconTypeOfFile(title);
    cell.title = std::move(title);
    cell.path = std::move(path);
    cell.isDirectory = isDirectory;
    return cell;
}

}  // namespace

PathComponentCell locationComponentCell(QString title, std::filesystem::path path, bool isDirectory) {
    return locationCell(std::move(title), std::move(path), isDirectory);
}

QString displayedName(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

PathComponentCells pathComponentCells(const FileUrl& url) {
    PathComponentCells cells;
    const std::string& text = url.native();
    std::size_t count = 0;
    url.forEachPathComponent([&](std::string_view) { ++count; });
    cells.reserve(count);
    std::size_t index = 0;
    url.forEachPathComponent([&](std::string_view name) {
        const bool last = ++index == count;
        // The root comes first, as "/"; every other name is a view into the text, so the location
        // up to it is the text up to its end.
        const bool root = index == 1 && url.isAbsolute();
        const std::size_t end = root ? 1 : std::size_t(name.data() - text.data()) + name.size();
        cells.push_back(locationCell(displayedName(name), std::filesystem::path(text.substr(0, end)), !last || url.hasDirectoryPath()));
    });
    return cells;
}

PathComponentCells pathComponentCells(const std::filesystem::path& path, bool isDirectory) {
    return pathComponentCells(FileUrl::fromNative(path.native(), isDirectory));
}

PathComponentCells pathComponentCells(const std::vector<std::shared_ptr<const kv::Object>>& elements) {
    PathComponentCells cells;
    cells.reserve(elements.size());
    for (const auto& element : elements) {
        if (!element) continue;
        const QString title = displayedName(element->value<std::string>("title").value_or(std::string()));
        if (auto url = element->value<FileUrl>("url"); url && !url->empty()) {
            PathComponentCell cell = locationCell(title, url->path(), url->hasDirectoryPath());
            cells.push_back(std::move(cell));
        } else {
            cells.push_back(PathComponentCell{title, {}, false, {}});
        }
    }
    return cells;
}

QString displayedPath(const PathComponentCells& cells) {
    if (cells.empty()) return {};
    const bool allLocations = std::all_of(cells.begin(), cells.end(), [](const PathComponentCell& c) { return !c.path.empty(); });
    if (allLocations) return displayedName(cells.back().path.native());
    QStringList titles;
    for (const auto& cell : cells) titles << cell.title;
    return titles.join(QStringLiteral(" \u203A "));
}

}  // namespace quorin
