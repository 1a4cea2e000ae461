/*
 * Keeps the selection and hover state of one group's icons, and lays them out, hit-tests them and
 * paints them. setEquivalence reads the differences and the stored choice from the group once, so
 * later changes in the group show only after it is called again. click sends a new choice back to
 * the group. iconRects is the single source of the geometry, used by both paint and iconAt, so a
 * click lands on the icon that was drawn there.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/CompactDifferencesStrip.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"

namespace quorin::app {

namespace {

// Adapts a view model to the strip's interface by forwarding each call. The pointer must not be
// null; differencesGroupOf checks that before making one.
class ViewModelDifferencesGroup final : public DifferencesGroup {
public:
    explicit ViewModelDifferencesGroup(std::shared_ptr<EquivalenceViewModel> viewModel) : viewModel_(std::move(viewModel)) {}
    EquivalenceDifferencesInfo differencesInfo() const override { return viewModel_->differencesInfo(); }
    std::optional<EquivalenceDifferenceBox> selectedDifference() const override { return viewModel_->selectedDifference(); }
    void setSelectedDifference(const std::optional<EquivalenceDifferenceBox>& difference) override {
        viewModel_->setSelectedDifference(difference);
    }

private:
    std::shared_ptr<EquivalenceViewModel> viewModel_;
};

// The image as a template: its shape in white.
QPixmap whiteTemplate(const QPixmap& source) {
    // Same pixel size and ratio as the source, so the copy is one to one. A new pixmap has
    // undefined content, hence the transparent fill before drawing.
    QPixmap white(source.size());
    white.setDevicePixelRatio(source.devicePixelRatio());
    white.fill(Qt::transparent);
    QPainter painter(&white);
    painter.drawPixmap(0, 0, source);
    // SourceIn keeps the alpha already in the pixmap and replaces the colour, so the white fill
    // takes the icon's shape, soft edges included. The fill is in logical units: 32 by 32 pixels
    // at ratio 2 are covered by a 16 by 16 rectangle.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), source.deviceIndependentSize()), Qt::white);
    return white;
}

}  // namespace

// Null in gives null out. Each call makes a new wrapper, and the list's delegate keys its strips
// by the wrapper's address, so a model should keep one per group and hand out the same one.
std::shared_ptr<DifferencesGroup> differencesGroupOf(std::shared_ptr<EquivalenceViewModel> viewModel) {
    if (!viewModel) return nullptr;
    return std::make_shared<ViewModelDifferencesGroup>(std::move(viewModel));
}

void CompactDifferencesStrip::setEquivalence(std::shared_ptr<DifferencesGroup> equivalence) {
    equivalence_ = std::move(equivalence);
    // A null group still yields one icon, because stripDifferences turns an empty set into path
    // alone.
    differences_ = stripDifferences(equivalence_ ? equivalence_->differencesInfo().differences() : EquivalenceDifferenceSet());
    selectedDifference_.reset();
    selectedIndex_.reset();
    hoveredIndex_.reset();
    if (!equivalence_ || !shouldShowInitialSelection_) return;
    // Sets only the drawn selection; selectedDifference_ stays empty because it records clicks. A
    // stored difference that is not among the shown icons leaves nothing selected.
    if (const auto stored = equivalence_->selectedDifference()) {
        const auto found = std::find(differences_.begin(), differences_.end(), stored->boxed());
        if (found != differences_.end()) selectedIndex_ = static_cast<int>(found - differences_.begin());
    }
}

bool CompactDifferencesStrip::setHoveredIndex(std::optional<int> index) {
    if (index == hoveredIndex_) return false;
    hoveredIndex_ = index;
    return true;
}

void CompactDifferencesStrip::click(int index) {
    if (index < 0 || index >= static_cast<int>(differences_.size())) return;
    const auto difference = differences_[static_cast<std::size_t>(index)];
    // Compares with the last clicked difference, not with the selection drawn at the start. The
    // early return is what leaves the group's stored difference untouched when the strip's choice
    // is cleared.
    if (selectedDifference_ == difference && canResetSelection_) {
        selectedDifference_.reset();
        selectedIndex_.reset();
        return;
    }
    selectedDifference_ = difference;
    selectedIndex_ = index;
    if (equivalence_) equivalence_->setSelectedDifference(EquivalenceDifferenceBox(difference));
}

// With three icons, a width of 100 gives 33 each, 300 gives 34 (the maximum), and 60 gives 26 (the
// minimum), so the row then takes 78 and runs past its bounds. The count test avoids a division by
// zero.
int CompactDifferencesStrip::iconWidth(int stripWidth, int count) {
    if (count <= 0) return 0;
    return std::clamp(stripWidth / count, kMinimumIconWidth, kMaximumIconWidth);
}

std::vector<QRect> CompactDifferencesStrip::iconRects(const QRect& bounds) const {
    const int count = static_cast<int>(differences_.size());
    const int width = iconWidth(bounds.width(), count);
    std::vector<QRect> rects;
    rects.reserve(differences_.size());
    // Packed from the left at full height, so the space above and below an image belongs to its
    // icon. For a width of 100 and three icons the left edges are 0, 33 and 66 from the bounds,
    // and the last unit stays empty.
    for (int i = 0; i < count; ++i) rects.emplace_back(bounds.left() + i * width, bounds.top(), width, bounds.height());
    return rects;
}

std::optional<int> CompactDifferencesStrip::iconAt(const QRect& bounds, QPoint point) const {
    const auto rects = iconRects(bounds);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point)) return static_cast<int>(i);
    }
    return std::nullopt;
}

bool CompactDifferencesStrip::showsSelectedImage(int index) const { return selectedIndex_ == index || hoveredIndex_ == index; }

void CompactDifferencesStrip::paint(QPainter& painter, const QRect& bounds, bool emphasized) const {
    if (showYellowBackground_) {
        // Saved and restored so that antialiasing does not carry over to the icons or to whatever
        // the caller paints next.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath patch;
        patch.addRoundedRect(QRectF(bounds), kYellowRadius, kYellowRadius);
        painter.fillPath(patch, yellowBackgroundColor());
        painter.restore();
    }
    const auto rects = iconRects(bounds);
    for (std::size_t i = 0; i < rects.size(); ++i) paintIcon(painter, rects[i], static_cast<int>(i), emphasized);
}

void CompactDifferencesStrip::paintIcon(QPainter& painter, const QRect& rect, int index, bool emphasized) const {
    // at() throws for an index outside the differences. A difference without a record leaves its
    // place blank.
    const auto* info = differenceMetaInfo(differences_.at(static_cast<std::size_t>(index)));
    if (!info) return;
    const bool selectedImage = showsSelectedImage(index);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = (selectedImage ? info->selectedImage : info->image).pixmap(QSize(kImageSide, kImageSide), ratio);
    // Whitening applies only where the selected image is showing, by selection or by hover; the
    // plain image keeps its colours on an emphasized row.
    if (selectedImage && emphasized) pixmap = whiteTemplate(pixmap);
    // Centres a 16-unit square: in a 26 by 20 rectangle at the origin the centre is (13, 10) and
    // the image starts at (5, 2). The whole pixmap is scaled into it, whatever its pixel size.
    const QRectF target(QRectF(rect).center() - QPointF(kImageSide / 2.0, kImageSide / 2.0), QSizeF(kImageSide, kImageSide));
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace quorin::app
