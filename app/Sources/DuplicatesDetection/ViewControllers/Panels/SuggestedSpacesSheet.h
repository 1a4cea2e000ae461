#pragma once
// SuggestedSpacesSheet: the sheet offering well-known folders of the user as the first scan
// location: the home folder, Pictures and Music (each from the user's folder settings, else the
// home folder's "Pictures" / "Music"; one that is the home folder itself is left out). One tile is
// always selected (the home folder at first); a click on a tile chooses it at once, the arrow keys
// move the selection and Return chooses the selected one. The sheet reports through its handlers
// and never closes itself: its caller ends it.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QStyledItemDelegate>

#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/QNScanLocationPanels.h"

class QListView;
class QPushButton;
class QStandardItemModel;

namespace quorin {

namespace xdg {
class Directories;
}

struct SuggestedSpace {
    QString title;
    std::filesystem::path path;
    QImage icon;
};

// Home, Pictures, Music, in that order, without a folder equal to the home folder; a folder that
// is not given is the home folder's "Pictures" / "Music".
std::vector<SuggestedSpace> suggestedSpaces(const std::filesystem::path& home, const std::optional<std::filesystem::path>& pictures,
                                            const std::optional<std::filesystem::path>& music);
// With the user's folder settings.
std::vector<SuggestedSpace> suggestedSpaces(const std::filesystem::path& home, const xdg::Directories& directories);

// Draws one tile: a rounded box inset from the cell, its icon and title; the selected one on white
// with a blue border and a soft shadow.
class SuggestedSpaceTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kInset = 4;
    static constexpr double kCornerRadius = 8;
    static constexpr double kBorderWidth = 3;
    static constexpr QRgb kSelectedBorder = 0xFF1888FF;
    static constexpr QSize kTileSize{128, 128};
    static constexpr int kIconSide = 64;

    using QStyledItemDelegate::QStyledItemDelegate;
    // Centres of the icon and the title in a tile of that rectangle.
    static QPointF iconCentre(const QRectF& tile) { return {tile.left() + tile.width() / 2 + 1, tile.top() + 0.44 * tile.height() + 1}; }
    static QPointF titleCentre(const QRectF& tile) { return {tile.left() + tile.width() / 2 + 1, tile.top() + 0.88 * tile.height() + 1}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kTileSize; }
};

class SuggestedSpacesSheet : public QDialog {
    Q_OBJECT
public:
    SuggestedSpacesSheet(std::vector<SuggestedSpace> spaces, QNScanLocationPanels::SuggestionsHandlers handlers, QWidget* parent = nullptr);

    QListView* tilesView() const { return tiles_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* chooseCustomButton() const { return custom_; }
    QPushButton* cancelButton() const { return cancel_; }
    int selectedRow() const;
    // The custom button's title with its ellipsis on the reading side.
    static QString customTitle(const QString& title, Qt::LayoutDirection direction);

    // Reports the selected folder.
    void chooseSelected();

private:
    std::vector<SuggestedSpace> spaces_;
    QNScanLocationPanels::SuggestionsHandlers handlers_;
    QStandardItemModel* model_ = nullptr;
    QListView* tiles_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* custom_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The sheet over `window` with the user's folders, closed when one of the handlers has answered;
// what QNScanLocationPanels::standardPanels shows.
void showSuggestedSpacesSheet(QWidget* window, QNScanLocationPanels::SuggestionsHandlers handlers, std::function<void()> ended);

}  // namespace quorin
