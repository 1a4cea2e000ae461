#pragma once
// The mark that links copies which are hard links of one another: a small circle on a vertical
// line that runs up and/or down to the neighbouring rows of the same hard-link group.
//
// ChainMarkPainter fixes the geometry once, for the size it is made with (a resize does not move
// the parts), in the view's coordinates from its top left: the lines are 1 wide, centred at
// w/2 - 0.5; the circle is 5 × 5 with corners of radius 2.5. Rows under 100 high put the circle at
// mid-height with the lines filling the rest; taller rows put it 22.5 above the bottom edge, and
// their top line rises 2.5 beyond the top edge, into the row above.
//
// | position      | top line | circle | bottom line |
// | none          | hidden   | hidden | hidden      |
// | first         | hidden   | shown  | shown       |
// | middle        | shown    | shown  | shown       |
// | last          | shown    | shown  | hidden      |
// | single        | hidden   | shown  | hidden      |
//
// Colour: grey; white while the view sits in the results list on a selected (emphasized) row.

#include <optional>

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/OrderableDuplicate.h"

class QPainter;

namespace quorin::app {

enum class RowBackgroundStyle { normal = 0, emphasized = 1, raised = 2, lowered = 3 };

class ChainMarkPainter {
public:
    static constexpr double kTallRowHeight = 100;
    static constexpr double kCircleSize = 5;
    static constexpr double kCircleRadius = 2.5;
    static constexpr double kLineWidth = 1;
    static constexpr QRgb kGrey = 0x808080;

    explicit ChainMarkPainter(QSizeF size);

    QRectF topLine() const { return topLine_; }
    QRectF bottomLine() const { return bottomLine_; }
    QRectF circle() const { return circle_; }

    struct Visibility {
        bool topLine = false, circle = false, bottomLine = false;
        friend bool operator==(const Visibility&, const Visibility&) = default;
    };
    static Visibility visibility(std::optional<InEquivalencePosition> position);

    const QColor& color() const { return color_; }
    // Emphasized: white; normal: grey; any other style keeps the colour.
    void changeColor(RowBackgroundStyle style);

    void paint(QPainter& painter, std::optional<InEquivalencePosition> position) const;

private:
    QRectF topLine_, bottomLine_, circle_;
    QColor color_ = QColor::fromRgb(kGrey);
};

class QNChainView final : public QWidget {
    Q_OBJECT
public:
    // The geometry is fixed for `size`, the size the view is made with.
    explicit QNChainView(QSize size, QWidget* parent = nullptr);

    const ChainMarkPainter& painter() const { return painter_; }
    const std::optional<InEquivalencePosition>& inEquivalencePosition() const { return position_; }
    void setInEquivalencePosition(std::optional<InEquivalencePosition> position);
    bool onListView() const { return onListView_; }
    void setOnListView(bool onListView) { onListView_ = onListView; }
    RowBackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    // Recolours only in the results list: elsewhere the mark stays grey.
    void setBackgroundStyle(RowBackgroundStyle style);
    void changeChainColor();

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    ChainMarkPainter painter_;
    std::optional<InEquivalencePosition> position_;
    bool onListView_ = false;
    RowBackgroundStyle backgroundStyle_ = RowBackgroundStyle::normal;
};

}  // namespace quorin::app
