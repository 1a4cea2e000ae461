#pragma once
// QNScanLocationsStackView: the chosen scan locations as a small stack of up to three icons drawn
// like cards receding into the background, above a one-line title (the location's name for one
// location, else how many there are). The progress and no-results screens show it above their
// texts.
//
// Geometry, from the top: the first (back) icon at 0, each next one 4 px lower; icon i of n is
// iconSize × 0.7 / 0.85 / 1.0 by index, the last one always the full iconSize and as wide as the
// view; the title sits directly below the last icon and is elided in the middle to the view's width,
// so a long name never widens the stack. Hiding the title attaches the last icon to the bottom.
// Icon i is drawn at opacity (i + 1) / n, so the front one is opaque. Icons follow each location's
// "image" and the one-location title its "name". The view is one accessible element named by the
// title. Main thread only.

#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "platform/kv/Subscription.h"

class QLabel;

namespace quorin {

class QNScanLocationsStackView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultIconSize = 110.0;
    static constexpr double kIconStep = 4.0;
    static constexpr int kMaximumIconCount = 3;

    explicit QNScanLocationsStackView(QWidget* parent = nullptr);
    ~QNScanLocationsStackView() override;

    const std::vector<QNScanLocationViewModelPtr>& scanLocations() const { return scanLocations_; }
    // Rebuilds the icons and the title.
    void setScanLocations(std::vector<QNScanLocationViewModelPtr> locations);
    double iconSize() const { return iconSize_; }
    void setIconSize(double size);
    bool isTextHidden() const { return textHidden_; }
    void setTextHidden(bool hidden);
    QColor textColor() const { return textColor_; }
    void setTextColor(QColor color);

    // The whole, unelided title.
    QString title() const { return title_; }
    QLabel* titleLabel() const { return titleLabel_; }
    // The icon views, back first.
    std::vector<QWidget*> iconViews() const;
    // What an icon view draws and how opaque.
    static QImage imageOfIconView(const QWidget* icon);
    static double opacityOfIconView(const QWidget* icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class IconView;

    void rebuild();
    void updateTitle();
    void relayout();
    int titleHeight() const;

    std::vector<QNScanLocationViewModelPtr> scanLocations_;
    double iconSize_ = kDefaultIconSize;
    bool textHidden_ = false;
    QColor textColor_ = Qt::white;
    QString title_;
    QPointer<QLabel> titleLabel_;
    std::vector<QPointer<IconView>> icons_;
    std::vector<kv::Subscription> observations_;
};

}  // namespace quorin
