/*
 * Shows a group's differences as a row of icons with titles under a heading, placed by hand rather
 * than by a Qt layout. setInfo() filters and sorts the differences, matches the number of sections
 * to them, fills each one and then runs the geometry pass in resizeEvent(). That pass and
 * sizeHint() both take their positions from sectionCentres(), so the size asked for and the places
 * given agree. Widths come from the title labels' size hints, so a section needs its text before
 * its place is computed.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/EquivalenceDifferencesInfoView.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QStringList>

#include "app/Sources/Application/Providers/QuorinModule.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"

namespace quorin::app {

namespace {

constexpr int kTitleToSections = 8;

// The difference's normal icon, scaled to the section's 32 points.
class DifferenceImageView final : public QWidget {
public:
    explicit DifferenceImageView(QWidget* parent) : QWidget(parent) {
        setFixedSize(EquivalenceDifferencesInfoView::kImageSide, EquivalenceDifferencesInfoView::kImageSide);
    }
    void setIcon(QIcon icon) {
        icon_ = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Asking for 16 points at twice the screen's ratio gives up to 32 pixels on a ratio of 1
        // and 64 on a ratio of 2, which matches the 32-point widget without enlarging a small
        // image. An empty icon yields a null pixmap, and nothing is drawn.
        const QPixmap pixmap = icon_.pixmap(QSize(kImageSide16, kImageSide16), 2 * devicePixelRatioF());
        painter.drawPixmap(QRectF(rect()), pixmap, QRectF(pixmap.rect()));
    }

private:
    static constexpr int kImageSide16 = 16;  // the images' size in points: drawn at twice the ratio
    QIcon icon_;
};

std::vector<EquivalenceDifference> infoDifferences(const std::optional<EquivalenceDifferencesInfo>& info) {
    std::vector<EquivalenceDifference> shown;
    if (!info) return shown;
    for (const auto difference : info->differences()) {
        if (isDisplayableDifference(difference)) shown.push_back(difference);
    }
    // Stable, so differences with equal titles keep the order in which the info lists them.
    std::stable_sort(shown.begin(), shown.end(), displayTitlePrecedes);
    return shown;
}

QString appString(const char* key) { return QString::fromStdString(QuorinModule::localized(key)); }

}  // namespace

EquivalenceDifferencesInfoView::Section::Section(QWidget& container)
    : imageView_(new DifferenceImageView(&container)), titleView_(new QLabel(&container)) {
    titleView_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    titleView_->setForegroundRole(QPalette::PlaceholderText);
    // A font sized in pixels reports -1 as its point size, so the test finds the unit in use. 13
    // points become 11.05; 12 pixels become 10, as the cast drops the fraction.
    QFont font = titleView_->font();
    // The small system size: a fixed share of the view's own, whichever unit the view's is in.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.85);
    else font.setPixelSize(std::max(1, int(font.pixelSize() * 0.85)));
    titleView_->setFont(font);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so sections
    // made by a later setInfo() must be shown explicitly.
    imageView_->show();
    titleView_->show();
}

// The container is the Qt parent of both widgets but outlives a dropped section, so they are
// deleted here. When the whole view goes, its sections_ are destroyed before QWidget deletes the
// remaining children, so nothing is deleted twice.
EquivalenceDifferencesInfoView::Section::~Section() {
    delete imageView_;
    delete titleView_;
}

void EquivalenceDifferencesInfoView::Section::setDifference(EquivalenceDifference difference) {
    difference_ = difference;
    const auto* info = differenceMetaInfo(difference);
    // The cast holds because the constructor makes no other kind of image view. A difference
    // without a record clears the icon, which a reused section may still have from its previous
    // difference.
    static_cast<DifferenceImageView*>(imageView_)->setIcon(info ? info->image : QIcon());
    titleView_->setText(differenceDisplayTitle(difference));
    titleView_->adjustSize();
}

EquivalenceDifferencesInfoView::EquivalenceDifferencesInfoView(QWidget* parent)
    : QWidget(parent), titleView_(new QLabel(this)), sectionsContainerView_(new QWidget(this)) {
    setUpLayout();
}

EquivalenceDifferencesInfoView::~EquivalenceDifferencesInfoView() = default;

void EquivalenceDifferencesInfoView::setUpLayout() {
    titleView_->setText(appString("Differences:"));
    titleView_->setForegroundRole(QPalette::PlaceholderText);
    titleView_->setTextInteractionFlags(Qt::NoTextInteraction);
    titleView_->adjustSize();
    titleView_->move(0, 0);
    setAccessibleName(titleView_->text());
    setAccessibleDescription(accessibilityValue());
}

void EquivalenceDifferencesInfoView::setInfo(std::optional<EquivalenceDifferencesInfo> info) {
    info_ = std::move(info);
    const auto shown = infoDifferences(info_);
    ensureSectionCount(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) sections_[i]->setDifference(shown[i]);
    setAccessibleDescription(accessibilityValue());
    updateGeometry();
    // New titles can move the sections without changing the view's size, and then Qt sends no
    // resize event. The null event marks this direct call.
    resizeEvent(nullptr);
}

void EquivalenceDifferencesInfoView::ensureSectionCount(std::size_t count) {
    if (sections_.size() > count) sections_.resize(count);
    while (sections_.size() < count) sections_.push_back(std::make_unique<Section>(*sectionsContainerView_));
}

int EquivalenceDifferencesInfoView::titleHeight() const {
    int height = 0;
    for (const auto& section : sections_) height = std::max(height, section->titleView()->sizeHint().height());
    return height;
}

// Titles 100 and 80 wide: the first centre is 50, the distance is max(32 + 36, 181 / 2 + 4) = 94,
// and the second centre is 144. The first title then ends at 100 and the second starts at 104.
// Adding 1 before halving rounds up, so odd widths don't eat into the gap.
std::vector<int> EquivalenceDifferencesInfoView::sectionCentres() const {
    std::vector<int> centres;
    int previousWidth = 0;
    for (const auto& section : sections_) {
        const int width = section->titleView()->sizeHint().width();
        if (centres.empty()) {
            // The first section starts at the leading edge with its icon or its title, whichever is wider.
            centres.push_back(std::max(kImageSide, width) / 2);
        } else {
            const int apart = std::max(kImageSide + kIntersectionDistance, (previousWidth + width + 1) / 2 + kTitleGap);
            centres.push_back(centres.back() + apart);
        }
        previousWidth = width;
    }
    return centres;
}

QSize EquivalenceDifferencesInfoView::sizeHint() const {
    const auto centres = sectionCentres();
    int width = titleView_->sizeHint().width();
    if (!centres.empty()) {
        // The row ends at the right edge of the last icon or title, whichever is wider: a last
        // centre of 144 with a title 80 wide gives 184.
        const int last = std::max(kImageSide, sections_.back()->titleView()->sizeHint().width());
        width = std::max(width, centres.back() + (last + 1) / 2);
    }
    int height = titleView_->sizeHint().height();
    if (!sections_.empty()) height += kTitleToSections + kImageSide + kImageToTitleDistance + titleHeight();
    return {width, height};
}

void EquivalenceDifferencesInfoView::resizeEvent(QResizeEvent* event) {
    const int top = titleView_->sizeHint().height() + kTitleToSections;
    // The container never gets narrower than the size hint, so a view that is too narrow cuts the
    // row off instead of squeezing it.
    sectionsContainerView_->setGeometry(0, top, std::max(width(), sizeHint().width()), kImageSide + kImageToTitleDistance + titleHeight());
    const auto centres = sectionCentres();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        auto& section = *sections_[i];
        section.imageView()->move(centres[i] - kImageSide / 2, 0);
        const QSize title = section.titleView()->sizeHint();
        section.titleView()->setGeometry(centres[i] - title.width() / 2, kImageSide + kImageToTitleDistance, title.width(), title.height());
    }
    if (event) QWidget::resizeEvent(event);
}

QString EquivalenceDifferencesInfoView::accessibilityValue() const {
    QStringList titles;
    if (info_) {
        // Every difference, not just the shown ones: a listener hears what no icon shows.
        for (const auto difference : info_->differences()) titles.push_back(differenceDisplayTitle(difference));
    }
    // Reached both without info and with info that lists no differences.
    if (titles.isEmpty()) return appString("No differences");
    std::sort(titles.begin(), titles.end(), titlePrecedes);
    return QString::fromStdString(QuorinModule::instance().localizedFormat("Differences: %@", {titles.join(QStringLiteral(", ")).toStdString()}));
}

}  // namespace quorin::app
