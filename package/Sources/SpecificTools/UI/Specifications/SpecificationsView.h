#pragma once
// SpecificationsView: a file's facts as a two-column table, one row per line that has something to
// show, placed by SpecificationsLayout; one row's value can be marked with a yellow highlight.
//
// Rows: a line is visible when it has sufficient data and the view is in developer mode or the line
// is not developer-only. Each visible line gets the row its builders make (none: no row). Rows are
// kept by title as well; of two lines with one title the later one's row is kept, and both show.
// The rows are built anew whenever specifications, isDeveloperMode or highlightedSpecification is
// set (also to the value it has), and only then: editing the items of shown specifications changes
// nothing until they are set again. The old rows' views are deleted.
//
// Highlight: the highlighter, a QNView #FFED0D with corner radius 2, lies under the value of the row
// kept under the highlighted line's title, 2 beyond it on every side; no row under that title, no
// highlight. The match is by title, not by identity.
//
// isDeveloperMode, specifications and highlightedSpecification are Qt properties, so bindings set
// them by name (the developer-mode preference, a cell's object value). Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"
#include "SpecificTools/UI/Specifications/SpecificationsItemSection.h"
#include "SpecificTools/UI/Specifications/SpecificationsLayout.h"

Q_DECLARE_METATYPE(quorin::SpecificationsPtr)
Q_DECLARE_METATYPE(quorin::SpecificationsItemPtr)

namespace quorin {

class QNView;
class SpecificationsRowBuilders;

class SpecificationsView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isDeveloperMode READ isDeveloperMode WRITE setIsDeveloperMode)
    Q_PROPERTY(quorin::SpecificationsPtr specifications READ specifications WRITE setSpecifications)
    Q_PROPERTY(quorin::SpecificationsItemPtr highlightedSpecification READ highlightedSpecification WRITE setHighlightedSpecification)
public:
    static constexpr QRgb kHighlightColor = 0xFFED0D;
    static constexpr double kHighlightCornerRadius = 2;

    explicit SpecificationsView(std::shared_ptr<const SpecificationsRowBuilders> builders, QWidget* parent = nullptr);
    ~SpecificationsView() override;

    const SpecificationsPtr& specifications() const { return specifications_; }
    virtual void setSpecifications(SpecificationsPtr specifications);
    bool isDeveloperMode() const { return isDeveloperMode_; }
    virtual void setIsDeveloperMode(bool developerMode);
    const SpecificationsItemPtr& highlightedSpecification() const { return highlightedSpecification_; }
    void setHighlightedSpecification(SpecificationsItemPtr item);

    // The rows shown, in order.
    const std::vector<std::shared_ptr<SpecificationsItemSection>>& sections() const { return sections_; }
    // The row kept under a title; null when none.
    std::shared_ptr<SpecificationsItemSection> section(const std::string& title) const;
    // The value view the highlight surrounds now; null when none.
    QWidget* currentHighlightedView() const { return currentHighlightedView_; }
    QWidget* guideView();
    QNView* highlighterView();
    // Where the rows lie at the view's width now.
    SpecificationsGeometry currentGeometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadSections();
    void removeRows();
    void stopWatchingHeights();
    std::vector<SpecificationsRowSizes> rowSizes() const;
    void placeRows();

    std::shared_ptr<const SpecificationsRowBuilders> builders_;
    SpecificationsPtr specifications_;
    bool isDeveloperMode_ = false;
    SpecificationsItemPtr highlightedSpecification_;
    QPointer<QWidget> currentHighlightedView_;
    std::vector<std::shared_ptr<SpecificationsItemSection>> sections_;
    std::map<std::string, std::shared_ptr<SpecificationsItemSection>> itemsToSections_;
    std::vector<QMetaObject::Connection> heightWatches_;
    QWidget* guideView_ = nullptr;
    QNView* highlighterView_ = nullptr;
    bool placing_ = false;
};

}  // namespace quorin
