#pragma once
// CommonPathControl: the path control that shows where a copy lives, in rows and details panels.
// It draws its cells with PathComponentsPainter and differs from a plain control in how it treats
// the mouse:
// - a press with click count 1 is not its own: it is ignored, so Qt passes it to the parent (in a
//   row, the row is selected), and the control starts nothing;
// - other counts are its own: a double click over a cell sends doubleAction with that cell;
// - a context-menu request records the cell under the pointer as rightClickedPathComponentCell
//   (none beside the cells), then goes to the viewport of the enclosing scroll area, whose menu
//   opens exactly as for the rest of the row. The control has no menu of its own; outside a scroll
//   area no menu opens, and the cell is still recorded.
// Its accessible name is the path as shown. Open for subclassing (the results browser's control
// extends it).

#include <memory>
#include <optional>

#include <QWidget>

#include "SpecificTools/UI/PathControl/PathClickCount.h"
#include "SpecificTools/UI/PathControl/PathComponentCell.h"
#include "SpecificTools/UI/PathControl/PathComponentsPainter.h"

class QAbstractScrollArea;
class QContextMenuEvent;

namespace quorin {

class FileIconCache;
class NamedImages;

class CommonPathControl : public QWidget {
    Q_OBJECT
public:
    explicit CommonPathControl(QWidget* parent = nullptr, std::shared_ptr<FileIconCache> icons = nullptr);
    ~CommonPathControl() override;

    const PathComponentCells& pathComponentCells() const { return cells_; }
    virtual void setPathComponentCells(PathComponentCells cells);
    void setURL(const FileUrl& url);

    const std::optional<PathComponentCell>& rightClickedPathComponentCell() const { return rightClicked_; }
    virtual void setRightClickedPathComponentCell(std::optional<PathComponentCell> cell);

    const PathComponentsPainter& painter() const { return painter_; }
    // Not owned; outlives the control. Cells with an imageName draw that image.
    void setNamedImages(const NamedImages* images);
    // Where the cells lie now, in the control's coordinates.
    PathComponentsLayout pathLayout() const;
    std::optional<std::size_t> componentAt(QPointF point) const;
    // The scroll area whose viewport holds the control; null when none does.
    QAbstractScrollArea* enclosingScrollArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleAction(const quorin::PathComponentCell& cell);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void menuRequested(QContextMenuEvent& event);

private:
    PathComponentCells cells_;
    std::optional<PathComponentCell> rightClicked_;
    PathComponentsPainter painter_;
    PathClickCount clicks_;
};

}  // namespace quorin
