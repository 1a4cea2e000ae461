/*
 * Offers the home, pictures and music folders as tiles in a dialog and reports the choice through
 * handlers. suggestedSpaces makes the list, the dialog turns it into model rows in the same order,
 * and a row number leads back to the folder. The dialog's buttons only call handlers and do not
 * close it; showSuggestedSpacesSheet therefore wraps each handler so that it closes the sheet
 * first, and runs `ended` when the dialog finishes.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Panels/SuggestedSpacesSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "platform/xdg/Directories.h"

namespace quorin {

namespace {
constexpr int kPathRole = Qt::UserRole + 1;

// Compares the text of the paths only, without touching the disk or following links. A trailing
// slash leaves an empty file name after normalising, so "/home/u/./" becomes "/home/u/" and then
// "/home/u", equal to the plain form.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto normal = [](const std::filesystem::path& p) {
        auto n = p.lexically_normal();
        return n.has_filename() ? n : n.parent_path();
    };
    return normal(a) == normal(b);
}
}  // namespace

std::vector<SuggestedSpace> suggestedSpaces(const std::filesystem::path& home, const xdg::Directories& directories) {
    return suggestedSpaces(home, directories.userDirectory(xdg::UserDirectory::pictures), directories.userDirectory(xdg::UserDirectory::music));
}

// Home comes first, so the list is never empty. A folder that is not given falls back to
// "Pictures" or "Music" under home.
std::vector<SuggestedSpace> suggestedSpaces(const std::filesystem::path& home, const std::optional<std::filesystem::path>& pictures,
                                            const std::optional<std::filesystem::path>& music) {
    std::vector<SuggestedSpace> spaces{{QObject::tr("Home"), home, {}}};
    const std::pair<const std::optional<std::filesystem::path>*, const char*> others[] = {{&pictures, "Pictures"}, {&music, "Music"}};
    for (const auto& [given, name] : others) {
        const std::filesystem::path path = given->value_or(home / name);
        // A user directory set to the home folder itself is the usual way to switch it off; it
        // would only offer home twice.
        if (sameFolder(path, home)) continue;
        spaces.push_back({QObject::tr(name), path, {}});
    }
    return spaces;
}

void SuggestedSpaceTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(option.rect).adjusted(kInset, kInset, -kInset, -kInset);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) {
        // The shadow: black at half strength, 2 px down, softened over 2 px.
        for (int step = 2; step >= 1; --step) {
            QPainterPath shadow;
            shadow.addRoundedRect(tile.translated(0, 2).adjusted(-step, -step, step, step), kCornerRadius + step, kCornerRadius + step);
            // The wider step is drawn first with alpha 128 / 3 = 42, then the narrower one over it
            // with 128 / 2 = 64, so the shadow darkens towards the tile.
            painter->fillPath(shadow, QColor(0, 0, 0, 128 / (step + 1)));
        }
        QPainterPath box;
        box.addRoundedRect(tile, kCornerRadius, kCornerRadius);
        painter->fillPath(box, Qt::white);
        painter->setPen(QPen(QColor::fromRgba(kSelectedBorder), kBorderWidth));
        // A stroke is centred on its path, so the rectangle is shrunk by half the border to keep
        // the line within the tile.
        painter->drawRoundedRect(tile.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2), kCornerRadius, kCornerRadius);
    }
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    const QPointF iconAt = iconCentre(tile);
    const QRectF iconBox(iconAt.x() - kIconSide / 2.0, iconAt.y() - kIconSide / 2.0, kIconSide, kIconSide);
    if (!icon.isNull()) {
        painter->drawImage(iconBox, icon);
    } else {
        // suggestedSpaces leaves its icons empty, so its tiles get this plain outline instead of a
        // picture.
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 2));
        painter->drawRoundedRect(iconBox.adjusted(8, 12, -8, -8), 4, 4);
    }
    painter->setPen(option.palette.color(QPalette::Text));
    const QString title = index.data(Qt::DisplayRole).toString();
    const QPointF titleAt = titleCentre(tile);
    const int height = option.fontMetrics.height();
    const QRectF titleBox(tile.left(), titleAt.y() - height / 2.0, tile.width(), height);
    // Eliding in the middle keeps both the start and the end of a long title readable.
    painter->drawText(titleBox, Qt::AlignCenter, option.fontMetrics.elidedText(title, Qt::ElideMiddle, int(tile.width())));
    painter->restore();
}

QString SuggestedSpacesSheet::customTitle(const QString& title, Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QStringLiteral("...") + title : title + QStringLiteral("...");
}

SuggestedSpacesSheet::SuggestedSpacesSheet(std::vector<SuggestedSpace> spaces, QNScanLocationPanels::SuggestionsHandlers handlers, QWidget* parent)
    : QDialog(parent), spaces_(std::move(spaces)), handlers_(std::move(handlers)) {
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("suggestedSpaces.sheet"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("What would you like to scan?"), this);
    column->addWidget(title);
    model_ = new QStandardItemModel(this);
    // Row n must stay spaces_[n], because chooseSelected uses the row as an index: sorting or
    // filtering the model would report the wrong folder.
    for (const auto& space : spaces_) {
        auto* item = new QStandardItem(space.title);
        item->setData(space.icon, Qt::DecorationRole);
        item->setData(QString::fromStdString(space.path.string()), kPathRole);
        item->setEditable(false);
        model_->appendRow(item);
    }
    tiles_ = new QListView(this);
    tiles_->setObjectName(QStringLiteral("suggestedSpaces.tiles"));
    tiles_->setViewMode(QListView::IconMode);
    tiles_->setFlow(QListView::LeftToRight);
    // Icon mode would otherwise let the user drag the tiles about.
    tiles_->setMovement(QListView::Static);
    tiles_->setResizeMode(QListView::Adjust);
    tiles_->setSelectionMode(QAbstractItemView::SingleSelection);
    tiles_->setItemDelegate(new SuggestedSpaceTileDelegate(tiles_));
    tiles_->setModel(model_);
    tiles_->setFrameShape(QFrame::NoFrame);
    tiles_->setFocusPolicy(Qt::StrongFocus);
    // Wide enough for three tiles side by side, the most that suggestedSpaces returns.
    tiles_->setMinimumSize(SuggestedSpaceTileDelegate::kTileSize.width() * 3 + 16, SuggestedSpaceTileDelegate::kTileSize.height() + 8);
    tiles_->setAccessibleName(tr("Suggested folders"));
    column->addWidget(tiles_);
    // Selecting the first tile lets the Choose button work without a click on a tile.
    if (model_->rowCount() > 0) tiles_->setCurrentIndex(model_->index(0, 0));
    // One tile stays selected: a click on the empty space between tiles takes nothing away.
    connect(tiles_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selecting again emits this signal once more, but then there is a selection, so it goes
        // no deeper. The current index survives a cleared selection and tells which tile to
        // restore.
        if (!tiles_->selectionModel()->hasSelection() && tiles_->currentIndex().isValid()) {
            tiles_->selectionModel()->select(tiles_->currentIndex(), QItemSelectionModel::Select);
        }
    });
    // A click on a tile accepts it at once; moving with the arrow keys only changes the selection,
    // which Choose then takes.
    connect(tiles_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) chooseSelected();
    });

    auto* buttons = new QHBoxLayout;
    custom_ = new QPushButton(customTitle(tr("Choose Another Folder"), layoutDirection()), this);
    custom_->setObjectName(QStringLiteral("suggestedSpaces.chooseCustom"));
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("suggestedSpaces.cancel"));
    choose_ = new QPushButton(tr("Choose"), this);
    choose_->setObjectName(QStringLiteral("suggestedSpaces.choose"));
    choose_->setDefault(true);
    // In a dialog a focused auto-default button takes over Enter; with this off for the other two,
    // Enter stays with Choose.
    for (QPushButton* b : {custom_, cancel_}) b->setAutoDefault(false);
    buttons->addWidget(custom_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(choose_);
    column->addLayout(buttons);
    connect(choose_, &QPushButton::clicked, this, [this] { chooseSelected(); });
    connect(custom_, &QPushButton::clicked, this, [this] {
        if (handlers_.chooseCustom) handlers_.chooseCustom();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (handlers_.cancel) handlers_.cancel();
    });
    tiles_->setFocus();
}

// Gives -1 when nothing is selected, as with an empty model.
int SuggestedSpacesSheet::selectedRow() const {
    const auto rows = tiles_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Reports the selected folder as a list of one. Both the Choose button and a click on a tile end
// here.
void SuggestedSpacesSheet::chooseSelected() {
    const int row = selectedRow();
    if (row < 0 || !handlers_.success) return;
    handlers_.success({FileUrl(spaces_[static_cast<std::size_t>(row)].path, true)});
}

void showSuggestedSpacesSheet(QWidget* window, QNScanLocationPanels::SuggestionsHandlers handlers, std::function<void()> ended) {
    auto spaces = suggestedSpaces(FileUrl::realHome().path(), *xdg::Directories::current());
    // The handlers are needed to construct the sheet, so they are wrapped before it exists and
    // reach it through this shared pointer, filled in afterwards. It turns null once the sheet is
    // deleted.
    auto sheetPointer = std::make_shared<QPointer<SuggestedSpacesSheet>>();
    // Each answer ends the sheet first, as its caller does.
    auto closing = [sheetPointer](auto handler) {
        return [sheetPointer, handler](auto&&... arguments) {
            // Closing emits finished before it returns, so `ended` runs ahead of the handler;
            // launchSuggestedSpacesPanel counts on its chooser handler coming after that. The
            // deletion itself waits for the event loop, so the sheet and the handler it holds
            // outlast this call.
            if (*sheetPointer) (*sheetPointer)->close();
            if (handler) handler(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    QNScanLocationPanels::SuggestionsHandlers closingHandlers;
    closingHandlers.success = closing(handlers.success);
    closingHandlers.chooseCustom = closing(handlers.chooseCustom);
    closingHandlers.cancel = closing(handlers.cancel);
    auto* sheet = new SuggestedSpacesSheet(std::move(spaces), std::move(closingHandlers), window);
    *sheetPointer = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // This runs however the dialog finishes, so the caller learns of its end even when no button
    // was used.
    QObject::connect(sheet, &QDialog::finished, sheet, [ended = std::move(ended)] {
        if (ended) ended();
    });
    sheet->open();
}

}  // namespace quorin
