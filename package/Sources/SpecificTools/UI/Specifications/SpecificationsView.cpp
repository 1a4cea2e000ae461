/*
 * Shows the lines of a specification as rows of child widgets and keeps them placed. Each setter
 * rebuilds: the old rows go, the visible lines are built into new ones, their views become
 * children, the highlight is matched by title and placeRows sets the geometry. Later size changes
 * reach placeRows again through layout requests, resizes and the end of a height view, without
 * building rows anew. Sizes come from the views' hints and positions from SpecificationsLayout, so
 * sizeHint and placement rest on the same numbers.
 */
#include "SpecificTools/UI/Specifications/SpecificationsView.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

#include "SpecificTools/UI/Specifications/SpecificationsRowBuilders.h"
#include "SpecificTools/UI/Views/QNView.h"

namespace quorin {

namespace {

// A plain widget without a layout hints -1 by -1; the minimum size lifts that to at least 0 before
// the maximum caps it.
QSizeF hintOf(const QWidget* view) {
    if (!view) return {};
    const QSize hint = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
    return QSizeF(std::max(0, hint.width()), std::max(0, hint.height()));
}

// Rounds to the smallest whole-pixel rectangle around the frame, so nothing is cut off: a top of
// 2.5 with height 16 becomes a top of 2 with height 17.
QRect outward(const QRectF& r) { return r.toAlignedRect(); }

}  // namespace

SpecificationsView::SpecificationsView(std::shared_ptr<const SpecificationsRowBuilders> builders, QWidget* parent)
    : QWidget(parent), builders_(std::move(builders)) {
    // Creates the guide now, because placeRows uses guideView_ without a check.
    guideView();
}

SpecificationsView::~SpecificationsView() {
    // The row views go after this part of the view: their ends must not place rows any more.
    stopWatchingHeights();
}

void SpecificationsView::stopWatchingHeights() {
    for (const auto& watch : heightWatches_) disconnect(watch);
    heightWatches_.clear();
}

QWidget* SpecificationsView::guideView() {
    if (!guideView_) {
        guideView_ = new QWidget(this);
        guideView_->setObjectName(QStringLiteral("guide"));
        guideView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        guideView_->setFocusPolicy(Qt::NoFocus);
        guideView_->show();
    }
    return guideView_;
}

// Made on first use and hidden until a row matches. It lets mouse events through, so the value it
// surrounds stays clickable.
QNView* SpecificationsView::highlighterView() {
    if (!highlighterView_) {
        highlighterView_ = new QNView(this);
        highlighterView_->setObjectName(QStringLiteral("highlighter"));
        highlighterView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        highlighterView_->setCornerRadius(kHighlightCornerRadius);
        highlighterView_->setBackgroundColor(QColor::fromRgb(kHighlightColor));
        highlighterView_->setGeometry(0, 0, 0, 0);
        highlighterView_->hide();
    }
    return highlighterView_;
}

void SpecificationsView::setSpecifications(SpecificationsPtr specifications) {
    specifications_ = std::move(specifications);
    reloadSections();
}

void SpecificationsView::setIsDeveloperMode(bool developerMode) {
    isDeveloperMode_ = developerMode;
    reloadSections();
}

void SpecificationsView::setHighlightedSpecification(SpecificationsItemPtr item) {
    highlightedSpecification_ = std::move(item);
    reloadSections();
}

std::shared_ptr<SpecificationsItemSection> SpecificationsView::section(const std::string& title) const {
    auto found = itemsToSections_.find(title);
    return found == itemsToSections_.end() ? nullptr : found->second;
}

// Takes the panel back to having no rows. Watches go first, so the end of an old height view no
// longer asks for a placement. A height view that is none of the three row views is not deleted
// here.
void SpecificationsView::removeRows() {
    stopWatchingHeights();
    for (const auto& row : sections_) {
        for (QWidget* view : {row->leftView(), row->rightView(), row->accessoryView()}) {
            if (!view || view == guideView_ || view == highlighterView_) continue;
            // Later, not now: the rebuild may run inside a signal of one of these views.
            view->hide();
            // Without a parent the view is out of the panel at once, although its deletion waits
            // for the event loop.
            view->setParent(nullptr);
            view->deleteLater();
        }
    }
    sections_.clear();
    itemsToSections_.clear();
    if (highlighterView_) highlighterView_->hide();
    // With no highlighted view set, placeRows leaves the highlighter alone until reloadSections
    // finds a match again.
    currentHighlightedView_ = nullptr;
}

// Rebuilds from nothing; with no specifications the panel ends up empty but is still placed and
// its hint renewed.
void SpecificationsView::reloadSections() {
    removeRows();
    if (specifications_) {
        for (const auto& item : specifications_->items()) {
            // Lines skipped here leave the title map untouched, unlike visible lines for which no
            // row could be built.
            if (!item || !item->hasSufficientData() || (item->isDeveloperModeOnly() && !isDeveloperMode_)) continue;
            auto row = builders_ ? builders_->build(*item) : nullptr;
            if (!row || !row->leftView() || !row->rightView()) {
                // The latest visible line decides what its title stands for. If it has no row, an
                // earlier row of the same title still shows, but section() no longer finds it and
                // it cannot be highlighted.
                itemsToSections_.erase(item->title());
                continue;
            }
            itemsToSections_[item->title()] = row;
            sections_.push_back(std::move(row));
        }
        for (const auto& row : sections_) {
            for (QWidget* view : {row->leftView(), row->rightView(), row->accessoryView()}) {
                if (!view) continue;
                // A view that changes its parent becomes hidden, so show() has to follow.
                view->setParent(this);
                view->show();
            }
            // A row whose height view goes away is anchored on its title from then on: placed in
            // the next turn, once the view is gone (while it is destroyed it still answers).
            if (QWidget* height = row->heightView()) {
                // The connections are kept so that the next rebuild or the destructor can cut
                // them.
                heightWatches_.push_back(connect(
                    height, &QObject::destroyed, this,
                    [this] {
                        placeRows();
                        updateGeometry();
                    },
                    Qt::QueuedConnection));
            }
        }
        if (highlightedSpecification_) {
            if (auto row = section(highlightedSpecification_->title())) {
                // stackUnder works between siblings only, so this must come after the row views
                // were made children of the panel.
                highlighterView()->stackUnder(row->rightView());
                highlighterView_->show();
                currentHighlightedView_ = row->rightView();
            }
        }
    }
    placeRows();
    updateGeometry();
}

// Uses size hints, not present geometry, so one placement does not feed into the next. The result
// has one entry per row in the order of sections_, which placeRows relies on to pair them by
// index.
std::vector<SpecificationsRowSizes> SpecificationsView::rowSizes() const {
    std::vector<SpecificationsRowSizes> sizes;
    sizes.reserve(sections_.size());
    for (const auto& row : sections_) {
        SpecificationsRowSizes s;
        s.title = hintOf(row->leftView());
        s.value = hintOf(row->rightView());
        if (row->accessoryView()) s.accessory = hintOf(row->accessoryView());
        if (QWidget* height = row->heightView()) s.anchorHeight = hintOf(height).height();
        sizes.push_back(s);
    }
    return sizes;
}

SpecificationsGeometry SpecificationsView::currentGeometry() const { return SpecificationsLayout::layout(rowSizes(), width()); }

void SpecificationsView::placeRows() {
    // While this is set, event() does not answer a layout request with another placement, so
    // setting the children's geometry cannot start placeRows again from there.
    placing_ = true;
    const SpecificationsGeometry geometry = currentGeometry();
    // Uses the view's own height instead of the layout's, so the guide runs to the bottom even
    // when the panel is taller than its rows.
    guideView_->setGeometry(outward(QRectF(geometry.guide.left(), 0, geometry.guide.width(), height())));
    for (std::size_t i = 0; i < sections_.size() && i < geometry.rows.size(); ++i) {
        const auto& row = *sections_[i];
        const auto& frames = geometry.rows[i];
        row.leftView()->setGeometry(outward(frames.title));
        row.rightView()->setGeometry(outward(frames.value));
        if (row.accessoryView()) row.accessoryView()->setGeometry(outward(frames.accessory));
        if (currentHighlightedView_ == row.rightView()) {
            // The margin is added to the unrounded frame, so rounding happens once.
            highlighterView_->setGeometry(outward(SpecificationsLayout::highlightFrame(frames.value)));
        }
    }
    placing_ = false;
}

QSize SpecificationsView::sizeHint() const {
    const QSizeF hint = SpecificationsLayout::sizeHint(rowSizes());
    // Rounded up, since a hint cut to whole pixels could be too small for fractional sizes.
    return QSize(int(std::ceil(hint.width())), int(std::ceil(hint.height())));
}

// The width may shrink to 0, as the layout narrows the values; the rows' height does not give way.
QSize SpecificationsView::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool SpecificationsView::event(QEvent* event) {
    // A row view's size hint changed (a new value, a font): place the rows again.
    if (event->type() == QEvent::LayoutRequest && !placing_) {
        placeRows();
        // The row sizes may have changed the panel's own hint, so the layout around it has to ask
        // again.
        updateGeometry();
    }
    return QWidget::event(event);
}

void SpecificationsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

}  // namespace quorin
