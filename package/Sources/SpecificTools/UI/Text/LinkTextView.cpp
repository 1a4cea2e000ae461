/*
 * Shows text with clickable links, each tied to a handler. The caller's string and the list of
 * links are the source; each change to them rebuilds the whole document in refreshLinks. An anchor
 * in the document carries the link's position in links_, which runLink reads back on a click to
 * find the handler. Height follows width, so the size methods measure copies of the document and
 * leave the shown one alone.
 */
#include "SpecificTools/UI/Text/LinkTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "SpecificTools/UI/Controls/QNFonts.h"
#include "Tools/UI/AccessibilityIdentifier.h"

namespace quorin {

namespace {

constexpr const char* kLinkScheme = "qn-link";

// Link 2 becomes qn-link:2, whose path runLink parses as the number 2.
QUrl anchorOf(std::size_t link) { return QUrl(QStringLiteral("%1:%2").arg(QLatin1String(kLinkScheme)).arg(link)); }

}  // namespace

LinkTextView::LinkTextView(QWidget* parent) : QTextBrowser(parent) {
    configureTextView();
    connect(this, &QTextBrowser::anchorClicked, this, &LinkTextView::runLink);
}

LinkTextView::~LinkTextView() = default;

void LinkTextView::configureTextView() {
    setReadOnly(true);
    // Otherwise the browser would try to load a clicked anchor as its next document; anchorClicked
    // is still emitted.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setupAccessibleRole(*this, QAccessible::StaticText);
    // Also gives an empty view its accessible name and focus policy.
    refreshLinks();
}

void LinkTextView::setString(const QString& text) {
    string_ = text;
    refreshLinks();
}

// The appended flag, not the stored index, places this link, so it stays at the end when setString
// brings a longer or shorter text.
void LinkTextView::appendLink(const QString& title, const QUrl& url, std::function<void()> clickHandler) {
    links_.push_back(Link{url, title, int(string_.size()), std::move(clickHandler), true});
    refreshLinks();
}

// The index counts in the caller's string without any links; refreshLinks clamps it to the text.
void LinkTextView::insertLink(const QString& title, const QUrl& url, int index, std::function<void()> clickHandler) {
    links_.push_back(Link{url, title, index, std::move(clickHandler), false});
    refreshLinks();
}

void LinkTextView::removeAllLinks() {
    links_.clear();
    refreshLinks();
}

// WA_SetFont tells a font set on this view from an inherited one; without it links use the small
// system font.
QFont LinkTextView::linkFont() const {
    if (testAttribute(Qt::WA_SetFont)) return font();
    return systemFont(kSmallSystemFontSize, FontWeight::regular);
}

QTextCharFormat LinkTextView::linkFormat(std::size_t link) const {
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(anchorOf(link).toString());
    format.setForeground(QColor::fromRgb(kLinkColor));
    format.setFont(linkFont());
    return format;
}

void LinkTextView::refreshLinks() {
    QTextDocument* shown = document();
    shown->clear();
    QTextCursor cursor(shown);
    QTextBlockFormat lines;
    // Set before the text goes in, since the paragraphs that line breaks create take over the
    // format of the current block.
    lines.setLineHeight(1, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(lines);
    const QTextCharFormat plain;
    cursor.insertText(string_, plain);

    std::vector<std::size_t> inserted, appended;
    for (std::size_t i = 0; i < links_.size(); ++i) (links_[i].appended ? appended : inserted).push_back(i);
    // With links X at 1 and Y at 3 in "abcd", Y goes in first for "abcYd", then X for "aXbcYd". Of
    // two links with the same index, the one added later ends up in front.
    std::stable_sort(inserted.begin(), inserted.end(), [this](std::size_t a, std::size_t b) { return links_[a].index > links_[b].index; });
    // From the highest index down, every lower index still points where it did in the caller's text.
    for (std::size_t i : inserted) {
        cursor.setPosition(std::clamp(links_[i].index, 0, int(string_.size())));
        cursor.insertText(links_[i].title, linkFormat(i));
    }
    for (std::size_t i : appended) {
        cursor.movePosition(QTextCursor::End);
        // The space has the plain format, so it does not become part of the link before or after
        // it.
        cursor.insertText(QStringLiteral(" "), plain);
        cursor.insertText(links_[i].title, linkFormat(i));
    }
    setAccessibleName(shown->toPlainText());
    // The view is a Tab stop only while it has links to reach.
    setFocusPolicy(links_.empty() ? Qt::NoFocus : Qt::StrongFocus);
    updateGeometry();
}

void LinkTextView::runLink(const QUrl& anchor) {
    if (anchor.scheme() != QLatin1String(kLinkScheme)) return;
    bool ok = false;
    const auto link = anchor.path().toULongLong(&ok);
    // Anchors that are no number or lie past the end of the list are ignored.
    if (!ok || link >= links_.size()) return;
    // A copy: the handler may change the links.
    const auto handler = links_[link].clickHandler;
    if (handler) handler();
}

void LinkTextView::mouseMoveEvent(QMouseEvent* event) {
    QTextBrowser::mouseMoveEvent(event);
    // Set after the base class has handled the move, so this choice of cursor stands.
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void LinkTextView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // Links take the view's font when it has one of its own.
    if (event->type() == QEvent::FontChange) refreshLinks();
}

void LinkTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // The hints depend on the present width, so the layout has to ask for them again.
    updateGeometry();
}

int LinkTextView::heightForWidth(int width) const {
    // Measured on a copy, because setting a text width on the shown document would wrap its lines
    // anew.
    std::unique_ptr<QTextDocument> measured(document()->clone());
    // At least 1, as a negative text width means no wrapping at all.
    measured->setTextWidth(std::max(1, width));
    return int(std::ceil(measured->size().height()));
}

QSize LinkTextView::sizeHint() const {
    std::unique_ptr<QTextDocument> natural(document()->clone());
    // No wrapping, so idealWidth is that of the longest line.
    natural->setTextWidth(-1);
    const int width = int(std::ceil(natural->idealWidth()));
    // Uses the view's present width for the height once it has one above 1, and the unwrapped
    // width before that.
    return QSize(width, heightForWidth(this->width() > 1 ? this->width() : width));
}

// The width may shrink to 0, but the height must hold the text as wrapped at the present width.
QSize LinkTextView::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(1, width()))); }

}  // namespace quorin
