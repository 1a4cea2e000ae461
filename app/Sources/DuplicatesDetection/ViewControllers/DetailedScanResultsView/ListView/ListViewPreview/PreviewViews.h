#pragma once
// The preview views of the results list's preview pane, each showing one preview item:
//
// - FilePreviewView: the content of a file. A text file (by its name's type) shows its first
//   64 KiB (lines cut at 2,000 characters; a head holding a NUL byte is no text), read without
//   following a link and only from a regular file; anything else the image
//   the installed display preview generator makes (the content picture, else the type icon; empty
//   without a generator) above the file's name. The work runs on the global thread pool; an answer
//   for an item no longer shown is dropped. The inner content views are recycled: a view going
//   away hands its inner view to a class-wide stack (last in, first out) that keeps at most
//   kMaxIdleContentViews, so the pane does not keep every view it ever made. Hidden while the
//   similar-files tip is up; one made meanwhile starts hidden.
// - FileTypePreviewView: the type icon of the item's name (no content is read).
// - FolderPreviewView: the folder's children, flat, hidden names left out, in collated order of
//   their names; listed on the thread pool and capped at kMaxFolderRows rows plus a line counting
//   the rest; a listing that fails clears the rows. Icons by name only, so a FIFO never blocks.
//   A double click reveals the child in the file manager.
// - MultipleSelectionPreviewView: the several-items placeholder picture, whatever is selected.
//
// Main thread only; the background work reads only what it was handed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QWidget>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/SafePreviewItem.h"
#include "platform/kv/Subscription.h"

class QLabel;
class QListView;
class QPlainTextEdit;
class QStackedLayout;

namespace quorin::app {

// The notices the similar-files tip posts on the default notification centre, and whether it is up.
inline constexpr const char* kSimilarTipsViewWillAppear = "similarTipsViewWillAppear";
inline constexpr const char* kSimilarTipsViewDidDisappear = "similarTipsViewDidDisappear";
struct SimilarsTipVisibility {
    static bool visible();
    // Set by the tip as it appears and disappears; posts the matching notice.
    static void setVisible(bool visible);
};

inline constexpr const char* kMultipleSelectionPlaceholderImage = "ScanResultsSelectionPlaceholder";

class FittedImageView;

// A picture drawn as large as fits, never larger than its size in points, centred on whole device
// pixels. Either a picture made beforehand (the preview generator's, at its scale factor), or a
// source asked for the picture at the pixel ratio of whatever the view paints on, so that an icon
// is as sharp on a high-density screen (or a screenshot at ratio 2) as on a normal one.
class FittedImageView final : public QWidget {
    Q_OBJECT
public:
    // The picture in device pixels for a pixel ratio.
    using Source = std::function<QImage(double pixelRatio)>;
    using QWidget::QWidget;
    const QImage& image() const { return image_; }
    void setImage(QImage image);
    void setSource(Source source, QSize points);
    bool hasPicture() const { return !image_.isNull() || source_; }
    // The ratio the last picture was drawn for; none before the first paint.
    std::optional<double> drawnPixelRatio() const { return drawnRatio_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    Source source_;
    QSize points_;
    static constexpr std::size_t kDrawnRatiosKept = 2;
    std::vector<std::pair<double, QImage>> drawn_;  // by ratio, the latest kDrawnRatiosKept
    std::optional<double> drawnRatio_;
};

// The several-items placeholder picture, scaled proportionally down, as the several-items preview
// and the empty pane show it.
FittedImageView* makeSelectionPlaceholderView(QWidget* parent);

class GenericPreviewView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual const PreviewItemPtr& previewItem() const { return previewItem_; }
    virtual void setPreviewItem(PreviewItemPtr item) { previewItem_ = std::move(item); }
    virtual void refreshPreviewItem() {}

protected:
    PreviewItemPtr previewItem_;
};

class MultipleSelectionPreviewView final : public GenericPreviewView {
    Q_OBJECT
public:
    explicit MultipleSelectionPreviewView(QWidget* parent = nullptr);
    FittedImageView& placeholderImageView() const { return *placeholder_; }

private:
    FittedImageView* placeholder_;
};

class FileTypePreviewView final : public GenericPreviewView {
    Q_OBJECT
public:
    static constexpr int kIconPoints = 128;
    explicit FileTypePreviewView(QWidget* parent = nullptr);
    // An item without a location keeps the icon shown before.
    void setPreviewItem(PreviewItemPtr item) override;
    FittedImageView& previewImageView() const { return *image_; }

private:
    FittedImageView* image_;
};

// The rows of a folder preview: the listed children and, past the cap, one line counting the rest.
class FolderPreviewModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        FileUrl url;
        QString title;
        QString mimeType;
    };
    using QAbstractListModel::QAbstractListModel;
    ~FolderPreviewModel() override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(std::vector<Row> rows, std::int64_t notShown);
    const std::vector<Row>& rows() const { return rows_; }
    std::int64_t notShown() const { return notShown_; }
    std::optional<FileUrl> urlAt(int row) const;

private:
    static void releaseInBackground(std::vector<Row> rows);

    std::vector<Row> rows_;
    std::int64_t notShown_ = 0;
};

class FolderPreviewView final : public GenericPreviewView {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxFolderRows = 10000;
    static constexpr int kIconPoints = 16;

    struct Listing {
        std::vector<FolderPreviewModel::Row> rows;
        std::int64_t notShown = 0;
        bool failed = false;
    };
    // What the background work does: the children of `folder`, hidden names left out, collated,
    // at most `cap`. Reads the folder's entries only, never a child.
    static Listing listFolder(const FileUrl& folder, std::size_t cap = kMaxFolderRows);

    explicit FolderPreviewView(QWidget* parent = nullptr);
    void setPreviewItem(PreviewItemPtr item) override;
    void refreshPreviewItem() override;

    QListView& outlineView() const { return *list_; }
    const FolderPreviewModel& rows() const { return model_; }
    const std::optional<FileUrl>& safePreviewURL() const { return safePreviewURL_; }
    // The double click's action on a row; nothing off the rows.
    void revealSelectedItemInDuplicateFolder(const QModelIndex& clicked);
    // What shows a child in the file manager: revealInFileManager unless replaced. It runs while
    // access to the listed folder is held.
    using Revealer = std::function<void(const FileUrl&)>;
    void setRevealer(Revealer revealer) { revealer_ = std::move(revealer); }
    // Whether a listing is under way.
    bool isListing() const { return pendingGeneration_ != 0; }

signals:
    void listingFinished();

private:
    void applyListing(std::uint64_t generation, const FileUrl& folder, Listing listing);

    FolderPreviewModel model_;
    QListView* list_;
    Revealer revealer_;
    std::optional<FileUrl> safePreviewURL_;
    std::uint64_t generation_ = 0;
    std::uint64_t pendingGeneration_ = 0;
};


// The inner view of a file preview: an image above a name, or a text.
class FileContentView final : public QWidget {
    Q_OBJECT
public:
    explicit FileContentView(QWidget* parent = nullptr);
    void showImage(const QImage& image, const QString& name);
    void showText(const QString& text);
    void clear();
    bool showsText() const;
    QString text() const;
    QString name() const;
    bool hasImage() const;

private:
    QStackedLayout* stack_;
    FittedImageView* image_;
    QLabel* name_;
    QPlainTextEdit* text_;
};

class FilePreviewView final : public GenericPreviewView {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxIdleContentViews = 4;
    static constexpr std::size_t kTextPreviewBytes = 64 * 1024;
    static constexpr int kImagePoints = 280;

    struct Content {
        bool isText = false;
        QString text;
        QImage image;
        QString name;
    };
    // What the background work makes of a file.
    static Content loadContent(const FileUrl& url);

    explicit FilePreviewView(QWidget* parent = nullptr);
    ~FilePreviewView() override;

    // Shown only while the view is in a visible window; elsewhere the call does nothing.
    void setPreviewItem(PreviewItemPtr item) override;
    void refreshPreviewItem() override;

    FileContentView& underlyingPreviewView() const { return *content_; }
    bool isLoading() const { return pendingGeneration_ != 0; }

    static std::size_t idleContentViewCount();
    static void dropIdleContentViews();

signals:
    void contentShown();

private:
    void load();
    void applyContent(std::uint64_t generation, Content content);
    static FileContentView* dequeueContentView();
    static void enqueueContentView(FileContentView* view);

    FileContentView* content_;
    std::vector<kv::Subscription> tipObservations_;
    std::uint64_t generation_ = 0;
    std::uint64_t pendingGeneration_ = 0;
};

}  // namespace quorin::app
