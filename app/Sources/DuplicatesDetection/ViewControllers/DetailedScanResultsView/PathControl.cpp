/*
 * Turns path components into the cells of a path bar in two steps. Rebuilding maps the customized
 * components to cells and stores them; applying hands the base control the whole stored list or,
 * when collapsed, its last cell. Changed components show only after a rebuild followed by an
 * apply, while a change of collapsed_ needs just the apply.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/PathControl.h"

namespace quorin::app {

namespace {

// An absent cell passes through unchanged, so callers need not test it first.
std::optional<PathComponentCell> withImage(std::optional<PathComponentCell> cell, const char* imageName) {
    if (cell) cell->imageName = QString::fromLatin1(imageName);
    return cell;
}

}  // namespace

PathControl::PathControl(QWidget* parent, std::shared_ptr<FileIconCache> icons) : CommonPathControl(parent, std::move(icons)) {}

std::optional<PathComponentCell> PathControl::adjustedComponentCell(const PathComponent& component) {
    if (const auto* element = dynamic_cast<const FileSystemPathComponent*>(&component)) {
        // Without a usable URL the component gets no cell and drops out of the path.
        if (!element->url() || element->url()->empty()) return std::nullopt;
        const FileUrl& url = *element->url();
        std::optional<PathComponentCell> cell =
            locationComponentCell(displayedName(url.lastPathComponent()), url.path(), url.hasDirectoryPath());
        if (dynamic_cast<const PhotosLibraryPathComponent*>(element)) return withImage(cell, "PathControlPhotosLibraryIcon");
        if (dynamic_cast<const ITunesLibraryPathComponent*>(element)) return withImage(cell, "PathControlMusicLibraryIcon");
        return cell;
    }
    PathComponentCell cell{displayedName(component.title()), {}, false, QString::fromLatin1(kGenericIconType)};
    if (dynamic_cast<const PhotosAlbumPathComponent*>(&component)) return withImage(cell, "PathControlAlbumIcon");
    if (dynamic_cast<const ITunesArtistPathComponent*>(&component)) return withImage(cell, "PathControlArtistIcon");
    if (dynamic_cast<const ITunesAlbumPathComponent*>(&component)) return withImage(cell, "PathControlMusicAlbumIcon");
    return cell;
}

void PathControl::rebuildPathControlCells() {
    PathComponentCells cells;
    // Unset components count as an empty list, so the stored cells end up set but empty.
    for (const auto& component : customizedPathComponents_.value_or(PathComponents())) {
        if (!component) continue;
        if (auto cell = adjustedComponentCell(*component)) cells.push_back(std::move(*cell));
    }
    originalPathControlCells_ = std::move(cells);
}

void PathControl::applyPathControlCells() {
    if (!collapsed_) {
        setPathComponentCells(originalPathControlCells_.value_or(PathComponentCells()));
        return;
    }
    // With nothing stored, the collapsed control keeps the cells it had; the expanded branch above
    // sets an empty list instead.
    if (!originalPathControlCells_ || originalPathControlCells_->empty()) return;
    // Stored cells A, B, C collapse to C alone; the stored list stays whole for expanding again.
    setPathComponentCells({originalPathControlCells_->back()});
}

}  // namespace quorin::app
