#pragma once
// The rows of a copy's facts panel in the results browser, registered with the panel's builders:
// | line       | title                 | value                                   | accessory     |
// | text       | title label           | the text, elided in the middle, the     |               |
// |            |                       | whole text as tool tip when elided      |               |
// | path       | title label           | the browser's path control of the       | reveal button |
// |            |                       | line's elements (11 px font, 14 high)   |               |
// | location   | title label           | a path control of the location          | reveal button |
// | level      | title label           | five stars, 5 × the level lit           |               |
// | labels     | (nothing, 0 high)     | the badges; the row is as tall as they  |               |
// The title label is bold, small, right-aligned, at 40 % opacity. The reveal button shows only the
// reveal image; its text (for assistive technology and tool tip) is "Reveal in Finder" of the
// application's table ("Show in Folder" in English), and it reveals the line's location in the
// file manager (a path line without one reveals nothing).

#include <memory>

#include <QString>
#include <QWidget>

#include "SpecificTools/UI/Specifications/SpecificationsRowBuilders.h"

namespace quorin {
class FileIconCache;
class NamedImages;
class TDSService;
}  // namespace quorin

namespace quorin::app {

struct SpecificationRowsContext {
    std::shared_ptr<FileIconCache> icons;
    const NamedImages* images = nullptr;  // not owned; outlives the rows
    std::shared_ptr<const TDSService> links;
};

void registerSpecificationRowBuilders(SpecificationsRowBuilders& builders, SpecificationRowsContext context);

// A small text elided in its middle to its width; the whole text is its tool tip while elided.
class MiddleElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QString text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QString shownText() const;
    bool isElided() const { return shownText() != text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
    QString text_;
};

// A rating of 0 to 5 stars; a fraction lights part of a star.
class RatingLevelIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaximumValue = 5;
    static constexpr int kStarPoints = 12;
    explicit RatingLevelIndicator(double value, QWidget* parent = nullptr);
    double value() const { return value_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_;
};

}  // namespace quorin::app
