#pragma once
// The badges of a copy's facts (the only one today says the copy is a hard link), in a row, each
// a small text on the stretchable image "SpecificationLabelBackground": the text at half opacity,
// 5 from the badge's left edge and 14 from its right, badges 5 apart and as high as the row.
//
// A badge opens its help page: a release inside it (or Space, or assistive technology's press)
// sends openSpecificationLabelInfo up the responder chain with the badge as sender, whose
// tdsLinkName names the page ("hardlink"). While pressed inside it shows at 0.7 opacity; dragged
// out it returns to full and a release there sends nothing. Without a links endpoint (no link
// service, or one without links) a badge only shows: nothing could open the page.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "SpecificTools/Sources/Specifications/SpecificationLabel.h"

class QLabel;

namespace quorin {
class NamedImages;
class TDSService;
}  // namespace quorin

namespace quorin::app {

class SpecificationLabelButton final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString tdsLinkName READ tdsLinkNameText)
public:
    static constexpr const char* kBackgroundImage = "SpecificationLabelBackground";
    static constexpr const char* kAction = "openSpecificationLabelInfo";
    static constexpr int kLeadingPadding = 5;
    static constexpr int kTrailingPadding = 14;
    static constexpr double kTextAlpha = 0.5;
    static constexpr double kPressedAlpha = 0.7;

    // `images` is not owned and outlives the button.
    SpecificationLabelButton(SpecificationLabel label, const NamedImages* images, std::shared_ptr<const TDSService> links,
                             QWidget* parent = nullptr);

    SpecificationLabel label() const { return label_; }
    static std::string tdsLinkName(SpecificationLabel label);
    std::string tdsLinkName() const { return tdsLinkName(label_); }
    QString text() const;
    QLabel& labelTextField() const { return *text_; }
    double alphaValue() const { return alpha_; }
    // Whether a press can open anything.
    bool opensLinks() const;

    // Sends the action up the responder chain; false when inert or nobody answered.
    bool performPress();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString tdsLinkNameText() const { return QString::fromStdString(tdsLinkName()); }
    void setAlpha(double alpha);

    SpecificationLabel label_;
    const NamedImages* images_;
    std::shared_ptr<const TDSService> links_;
    QLabel* text_;
    double alpha_ = 1;
    bool tracking_ = false;
};

class SpecificationLabelsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 5;

    SpecificationLabelsView(const NamedImages* images, std::shared_ptr<const TDSService> links, QWidget* parent = nullptr);

    const std::optional<std::vector<SpecificationLabel>>& labels() const { return labels_; }
    void setLabels(std::optional<std::vector<SpecificationLabel>> labels) { labels_ = std::move(labels); }
    // Replaces the badges by fresh ones for labels.
    void rebuildLabelButtons();
    std::vector<SpecificationLabelButton*> buttons() const;

private:
    const NamedImages* images_;
    std::shared_ptr<const TDSService> links_;
    std::optional<std::vector<SpecificationLabel>> labels_;
};

}  // namespace quorin::app
