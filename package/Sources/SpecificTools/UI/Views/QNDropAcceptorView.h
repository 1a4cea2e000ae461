#pragma once
// QNDropAcceptorView: an invisible drop zone for files. Outside a drag it is transparent to the
// mouse, so clicks, moves and wheel turns reach the views beneath. Qt skips such a view for drops
// too, so a drag filter on its window hands it the drags over its rectangle (while it is enabled
// and shown); drags elsewhere reach the window's other views as usual.
//
// While a drag is over it: entering takes the drag's local files (DroppedFileUrls.h), lets the
// delegate choose among them, and answers the copy action when any is left (they are
// droppingURLs), otherwise no action; leaving forgets them; dropping reports the chosen files and
// answers whether there were any. The delegate hears entering, leaving, the drop and, after every
// drop attempt, the perform step.
//
// Disabling the view (setEnabled) stops it taking drags at once, also in the middle of one.

#include <memory>
#include <vector>

#include <QWidget>

#include "base/Sources/FileUrl.h"

class QMimeData;

namespace quorin {

class QNDropAcceptorView;

// Every member is optional: the defaults accept every file and do nothing.
class QNDropAcceptorViewDelegate {
public:
    virtual ~QNDropAcceptorViewDelegate() = default;
    virtual std::vector<FileUrl> acceptableDropURLs(QNDropAcceptorView&, std::vector<FileUrl> urls) { return urls; }
    virtual void didEnterDragging(QNDropAcceptorView&) {}
    virtual void didLeaveDragging(QNDropAcceptorView&) {}
    virtual void didDropURLs(QNDropAcceptorView&, const std::vector<FileUrl>&) {}
    virtual void didPerformDragging(QNDropAcceptorView&) {}
};

class QNDropAcceptorView : public QWidget {
    Q_OBJECT
public:
    explicit QNDropAcceptorView(QWidget* parent = nullptr);
    ~QNDropAcceptorView() override;

    // Held weakly: a delegate that is gone is not told anything.
    void setDelegate(std::weak_ptr<QNDropAcceptorViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<FileUrl>& droppingURLs() const { return droppingURLs_; }
    // Whether a drag over it now is its own (it takes drags).
    bool acceptsDrags() const;

    // What the window's drag filter calls.
    Qt::DropAction dragEntered(const QMimeData& data);
    void dragExited();
    bool performDrop(const QMimeData& data);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<FileUrl> acceptableURLs(const QMimeData& data);
    void attachToWindow();

    std::weak_ptr<QNDropAcceptorViewDelegate> delegate_;
    std::vector<FileUrl> droppingURLs_;
};

}  // namespace quorin
