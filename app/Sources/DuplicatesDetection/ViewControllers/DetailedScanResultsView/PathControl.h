#pragma once
// PathControl: where a copy lives, as the row of its location's elements (folders, a media
// library, an album, an artist), drawn by the shared path painter; collapsed, it shows the last
// element only.
//
// Cells by the element's kind:
// | element                              | cell                                                 |
// | a file-system element with a URL     | its name, its location, the icon of its type         |
// | a file-system element without a URL  | none (dropped; the others keep their order)          |
// | Photos library                       | as a file-system element, "PathControlPhotosLibraryIcon" |
// | Music library                        | as a file-system element, "PathControlMusicLibraryIcon"  |
// | Photos or Music item                 | as a file-system element                             |
// | Photos album                         | its title, no location, "PathControlAlbumIcon"       |
// | Music artist                         | its title, no location, "PathControlArtistIcon"      |
// | Music album                          | its title, no location, "PathControlMusicAlbumIcon"  |
// | any other element                    | its title, no location, the generic file icon        |
//
// The owner sets the elements, then rebuilds the cells and applies them; collapsing while the
// elements gave no cells keeps what the control showed.

#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"
#include "SpecificTools/UI/PathControl/CommonPathControl.h"

namespace quorin::app {

class PathControl final : public CommonPathControl {
    Q_OBJECT
public:
    static constexpr const char* kGenericIconType = "application/octet-stream";

    explicit PathControl(QWidget* parent = nullptr, std::shared_ptr<FileIconCache> icons = nullptr);

    const std::optional<PathComponents>& customizedPathComponents() const { return customizedPathComponents_; }
    void setCustomizedPathComponents(std::optional<PathComponents> components) { customizedPathComponents_ = std::move(components); }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    const std::optional<PathComponentCells>& originalPathControlCells() const { return originalPathControlCells_; }
    void rebuildPathControlCells();
    void applyPathControlCells();

    // The cell of one element; none for a file-system element without a URL.
    static std::optional<PathComponentCell> adjustedComponentCell(const PathComponent& component);

private:
    std::optional<PathComponents> customizedPathComponents_;
    std::optional<PathComponentCells> originalPathControlCells_;
    bool collapsed_ = false;
};

}  // namespace quorin::app
