#pragma once
// LinkTextView: a short read-only explanation that may hold links whose clicks run code instead of
// opening a browser. It shows no scroll bars and no selection (a drag selects nothing), has no
// document margin, reads as static text to assistive technology, is as high as its text is at its
// width, and shows the pointing hand over links only. Tab reaches each link in turn and Return runs
// the focused one; a click on a link runs its handler once and never opens its URL.
//
// The caller's text stays apart from what is shown: the shown text is built anew from the caller's
// text and the links at every change, so inserting, appending and removing links in any order
// gives what the caller asked for. A link is inserted at its index into the caller's text (UTF-16
// units, clamped to the text): links are inserted from the highest index down, links of one index
// in the order they were added, so the later-added ends up first. An appended link follows the
// text and the links appended before it, after one space. removeAllLinks() shows the caller's text
// alone. Links are blue (#0000FF) in the view's font when one was set, else the 11-pixel system
// font; lines are 1 pixel apart. The text is built with text cursors and character formats, never
// as HTML: "<b>" shows as "<b>". Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QTextBrowser>
#include <QUrl>

class QTextCharFormat;

namespace quorin {

class LinkTextView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr double kSmallSystemFontSize = 11;
    static constexpr QRgb kLinkColor = 0x0000FF;

    struct Link {
        QUrl url;  // for the handler's use; the view never opens it
        QString title;
        int index = 0;
        std::function<void()> clickHandler;
        bool appended = false;  // shown after the text and the links appended before it
    };

    explicit LinkTextView(QWidget* parent = nullptr);
    ~LinkTextView() override;

    // The caller's text, without the links.
    const QString& string() const { return string_; }
    void setString(const QString& text);
    const std::vector<Link>& links() const { return links_; }

    virtual void appendLink(const QString& title, const QUrl& url, std::function<void()> clickHandler);
    virtual void insertLink(const QString& title, const QUrl& url, int index, std::function<void()> clickHandler);
    virtual void removeAllLinks();
    // Shows the caller's text with the links again.
    virtual void refreshLinks();

    // What the links are drawn in.
    QFont linkFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    virtual void configureTextView();
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void runLink(const QUrl& anchor);
    QTextCharFormat linkFormat(std::size_t link) const;

    QString string_;
    std::vector<Link> links_;
};

}  // namespace quorin
