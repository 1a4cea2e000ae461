#pragma once
// For one group, the ways its copies differ: under the title "Differences:", one section per
// displayable difference (sorted by display title), a 32 x 32 icon with the title centred 3
// points below it. Icons stand 36 points apart; when two neighbouring titles are wider than that
// allows, their centres move apart so that the titles keep 4 points between them.
//
// Sections are kept across changes of `info`: only the missing ones are made and the surplus
// ones dropped. The view reads as one static text for assistive technology: "No differences"
// or "Differences: " and the display titles of all the group's differences (those without an
// icon by their identifiers), sorted, joined by ", " (accessibilityValue(), also its accessible
// description). Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"

class QLabel;

namespace quorin::app {

class EquivalenceDifferencesInfoView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kImageSide = 32;
    static constexpr int kIntersectionDistance = 36;
    static constexpr int kImageToTitleDistance = 3;
    static constexpr int kTitleGap = 4;

    class Section {
    public:
        explicit Section(QWidget& container);
        ~Section();
        EquivalenceDifference difference() const { return difference_; }
        void setDifference(EquivalenceDifference difference);
        QWidget* imageView() const { return imageView_; }
        QLabel* titleView() const { return titleView_; }

    private:
        QWidget* imageView_;
        QLabel* titleView_;
        EquivalenceDifference difference_ = EquivalenceDifference::name;
    };

    explicit EquivalenceDifferencesInfoView(QWidget* parent = nullptr);
    ~EquivalenceDifferencesInfoView() override;

    const std::optional<EquivalenceDifferencesInfo>& info() const { return info_; }
    void setInfo(std::optional<EquivalenceDifferencesInfo> info);

    QLabel* titleView() const { return titleView_; }
    QWidget* sectionsContainerView() const { return sectionsContainerView_; }
    const std::vector<std::unique_ptr<Section>>& sections() const { return sections_; }

    QString accessibilityValue() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureSectionCount(std::size_t count);
    void setUpLayout();
    // The sections' centres, from the container's left edge.
    std::vector<int> sectionCentres() const;
    int titleHeight() const;

    QLabel* titleView_;
    QWidget* sectionsContainerView_;
    std::optional<EquivalenceDifferencesInfo> info_;
    std::vector<std::unique_ptr<Section>> sections_;
};

}  // namespace quorin::app
