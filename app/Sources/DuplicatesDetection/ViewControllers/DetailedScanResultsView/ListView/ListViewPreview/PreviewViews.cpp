/*
 * Shows what is being previewed: a placeholder for several items, a type icon, a folder's rows, or
 * a file's text or picture. Folders and files are read on the global thread pool and the result is
 * queued back to the main thread, where a generation number decides whether it still answers the
 * latest request. Pictures go through FittedImageView, which can ask a source for an image at the
 * pixel ratio it is painted with. File views borrow their content widget from a shared idle pool
 * and return it when destroyed. They also hide and show themselves on the notifications that
 * SimilarsTipVisibility posts.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/PreviewViews.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/Helpers/FileManagerReveal.h"
#include "platform/fileio/ReadOnlyFile.h"
#include "platform/kv/NotificationCenter.h"
#include "platform/layers/LayerRenderer.h"

namespace quorin::app {

namespace {

// One flag for the whole process, without a lock, so it belongs to a single thread.
bool tipVisible = false;

// Installs the host's layout, so it works once per host; the layout also makes the child a child
// widget of the host.
void pinned(QWidget* host, QWidget* child) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

QString displayName(const FileUrl& url) { return QFile::decodeName(QByteArray::fromStdString(url.lastPathComponent())); }

// Gives a null image when no generator is installed, which the callers draw as nothing.
QImage typeIcon(const FileUrl& url, int pixels) {
    const auto generator = installedDisplayPreviewGenerator();
    return generator ? generator->fileIcon(url.path(), pixels) : QImage();
}

// Runs `work` on the global pool and hands its result to `deliver` on the main thread, unless the
// receiver went away meanwhile.
template <typename Receiver, typename Work, typename Deliver>
void runInBackground(Receiver* receiver, Work work, Deliver deliver) {
    // The worker only carries the guard along; it is tested on the main thread, where widgets are
    // destroyed, so the receiver cannot vanish between the test and the call.
    QPointer<Receiver> guard(receiver);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        // The call is queued on qApp and not on the receiver, which may already be gone when the
        // work ends.
        QMetaObject::invokeMethod(
            qApp, [guard, deliver = std::move(deliver), result = std::move(result)]() mutable {
                if (guard) deliver(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// Names in the order people read them: runs of digits by their value ("B2" before "b10"), the rest
// by the collator. Done here because a collator without ICU ignores its numeric mode.
int naturalCompare(const QCollator& collator, const QString& a, const QString& b) {
    // Both names are cut into runs of digits and of other characters, compared pair by pair. For
    // "B2" and "b10" the letters are equal to a case-insensitive collator, then "2" is shorter
    // than "10", so "B2" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a[endA].isDigit() == digitA) ++endA;
        while (endB < b.size() && b[endB].isDigit() == digitB) ++endB;
        const QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            // Leading zeros are skipped but the last digit stays: "007" becomes "7" and "000"
            // becomes "0".
            qsizetype za = 0, zb = 0;
            while (za + 1 < runA.size() && runA[za] == u'0') ++za;
            while (zb + 1 < runB.size() && runB[zb] == u'0') ++zb;
            const auto valueA = runA.mid(za), valueB = runB.mid(zb);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. Nothing is converted to an integer, so a run of any length cannot
            // overflow.
            order = valueA.size() != valueB.size() ? (valueA.size() < valueB.size() ? -1 : 1) : valueA.compare(valueB);
        } else {
            order = collator.compare(runA, runB);
        }
        if (order != 0) return order;
        i = endA;
        j = endB;
    }
    // All shared runs were equal, so the name with something left comes later: "a" before "a1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Names can tie run by run and still differ, such as "a01" and "a1"; the collator then decides
    // on the whole strings.
    return collator.compare(a, b);
}

// The head of a text as shown: a line longer than kLongestShownLine is cut there, as laying out one
// line of 64 KiB keeps the main thread busy for a long while.
constexpr qsizetype kLongestShownLine = 2000;
QString previewText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    QString shown;
    shown.reserve(text.size());
    qsizetype lineStart = 0;
    // The bound includes text.size() so that a text ending in a newline gets its empty last line:
    // the search finds nothing there, an empty piece is added and the loop ends. An empty text
    // takes the same path.
    while (lineStart <= text.size()) {
        qsizetype end = text.indexOf(u'\n', lineStart);
        const bool last = end < 0;
        if (last) end = text.size();
        const qsizetype length = end - lineStart;
        // The limit counts characters of one line, without its newline. A line of 2500 keeps its
        // first 2000 and gains an ellipsis; one of exactly 2000 is unchanged.
        shown += QStringView(text).mid(lineStart, std::min(length, kLongestShownLine));
        if (length > kLongestShownLine) shown += QChar(0x2026);
        if (last) break;
        shown += u'\n';
        lineStart = end + 1;
    }
    return shown;
}

}  // namespace

bool SimilarsTipVisibility::visible() { return tipVisible; }

void SimilarsTipVisibility::setVisible(bool visible) {
    if (tipVisible == visible) return;
    // Set before posting, so an observer that asks visible() gets the new state. A repeated value
    // returned above and posts nothing.
    tipVisible = visible;
    kv::NotificationCenter::defaultCenter().post(visible ? kSimilarTipsViewWillAppear : kSimilarTipsViewDidDisappear, nullptr);
}

// --- several items

FittedImageView* makeSelectionPlaceholderView(QWidget* parent) {
    auto* view = new FittedImageView(parent);
    view->setObjectName(QStringLiteral("placeholderImageView"));
    view->setMinimumSize(1, 1);
    // With an ignored size hint the picture cannot push the pane to its own size; it is fitted
    // into whatever room there is.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // This image at ratio 1 only tells whether the picture exists and how large it is in points.
    // The one drawn is fetched when painting, at the ratio in use. Without it the view has no
    // source and paints nothing.
    const auto shown = applicationNamedImages().image(kMultipleSelectionPlaceholderImage, 1);
    if (shown) {
        view->setSource(
            [](double ratio) {
                const auto image = applicationNamedImages().image(kMultipleSelectionPlaceholderImage, ratio);
                return image ? image->image : QImage();
            },
            shown->pointSize);
    }
    return view;
}

MultipleSelectionPreviewView::MultipleSelectionPreviewView(QWidget* parent)
    : GenericPreviewView(parent), placeholder_(makeSelectionPlaceholderView(this)) {
    setObjectName(QStringLiteral("MultipleSelectionPreviewView"));
    pinned(this, placeholder_);
    placeholder_->setAccessibleName(tr("Several items selected"));
}

// --- type icon

FileTypePreviewView::FileTypePreviewView(QWidget* parent) : GenericPreviewView(parent), image_(new FittedImageView(this)) {
    image_->setMinimumSize(1, 1);
    image_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pinned(this, image_);
}

// An item without a location replaces the held item but leaves the last icon standing. The
// location is copied into the source because the source runs later, when the view paints.
void FileTypePreviewView::setPreviewItem(PreviewItemPtr item) {
    previewItem_ = std::move(item);
    if (!previewItem_) return;
    const auto url = previewItem_->previewItemURL();
    if (!url) return;
    // By the name only (the icon provider never reads the content), drawn for the screen it is on.
    image_->setSource([url = *url](double ratio) { return typeIcon(url, static_cast<int>(std::lround(kIconPoints * ratio))); },
                      QSize(kIconPoints, kIconPoints));
    image_->setAccessibleName(displayName(*url));
}

// --- folder

int FolderPreviewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(rows_.size()) + (notShown_ > 0 ? 1 : 0);
}

QVariant FolderPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= rows_.size()) {
        // The text's number is an int, so a larger count is capped before the cast.
        if (role == Qt::DisplayRole) return tr("%n more items", nullptr, static_cast<int>(std::min<std::int64_t>(notShown_, INT32_MAX)));
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return rows_[row].title;
    if (role == Qt::DecorationRole) {
        // Cached per type by the icon provider; by name only, never by the child's content.
        const QImage icon = typeIcon(rows_[row].url, FolderPreviewView::kIconPoints * 2);
        if (icon.isNull()) return {};
        QPixmap pixmap = QPixmap::fromImage(icon);
        pixmap.setDevicePixelRatio(2);
        return pixmap;
    }
    return {};
}

void FolderPreviewModel::setRows(std::vector<Row> rows, std::int64_t notShown) {
    beginResetModel();
    // After the swap the parameter holds the old rows. They are released only when the reset is
    // over and the model no longer refers to them.
    std::swap(rows_, rows);
    notShown_ = notShown;
    endResetModel();
    releaseInBackground(std::move(rows));
}

void FolderPreviewModel::releaseInBackground(std::vector<Row> rows) {
    // Ten thousand locations take tens of milliseconds to free; they were made on a worker too.
    if (rows.empty()) return;
    // The pool takes a std::function, which must be copyable; the shared_ptr lets the closure be
    // copied without copying the rows.
    QThreadPool::globalInstance()->start([rows = std::make_shared<std::vector<Row>>(std::move(rows))]() mutable { rows.reset(); });
}

FolderPreviewModel::~FolderPreviewModel() { releaseInBackground(std::move(rows_)); }

// The row for the entries left out has no location, so it yields nullopt like a row out of range.
std::optional<FileUrl> FolderPreviewModel::urlAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].url;
}

// Touches no widget, as it runs on a worker. A folder that cannot be opened is reported as failed,
// which differs from an empty one with no rows.
FolderPreviewView::Listing FolderPreviewView::listFolder(const FileUrl& folder, std::size_t cap) {
    Listing listing;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.path(), std::filesystem::directory_options::none, error);
    if (error) {
        listing.failed = true;
        return listing;
    }
    std::vector<FolderPreviewModel::Row> all;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            listing.failed = true;
            return listing;
        }
        const std::string name = it->path().filename().native();
        // Dot names are left out entirely; they do not count in notShown either.
        if (name.empty() || name.front() == '.') continue;
        // The entry's type from the folder listing (no stat of a child that could be slow or odd).
        std::error_code typeError;
        // A link to a folder is listed as a file.
        const bool isDirectory = it->is_directory(typeError) && !it->is_symlink(typeError);
        FolderPreviewModel::Row row{folder.appending(name, isDirectory), QFile::decodeName(QByteArray::fromStdString(name)), {}};
        row.url.setSecureAccessURL(folder.secureAccessURL());
        all.push_back(std::move(row));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto less = [&collator](const FolderPreviewModel::Row& a, const FolderPreviewModel::Row& b) {
        return naturalCompare(collator, a.title, b.title) < 0;
    };
    const std::size_t shown = std::min(cap, all.size());
    // The first rows are chosen from all entries and only those are put in order. With a cap of 3
    // and 10 entries, the 3 that sort lowest are shown and notShown is 7.
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(), less);
    listing.notShown = static_cast<std::int64_t>(all.size() - shown);
    all.resize(shown);
    listing.rows = std::move(all);
    return listing;
}

FolderPreviewView::FolderPreviewView(QWidget* parent) : GenericPreviewView(parent), list_(new QListView(this)) {
    list_->setModel(&model_);
    // One measured row then serves for all, which long listings need.
    list_->setUniformItemSizes(true);
    // Thousands of rows are laid out a batch per turn of the event loop, not all at once.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(200);
    list_->setAlternatingRowColors(true);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setIconSize(QSize(kIconPoints, kIconPoints));
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAccessibleName(tr("Folder contents"));
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    pinned(this, list_);
    connect(list_, &QListView::doubleClicked, this, &FolderPreviewView::revealSelectedItemInDuplicateFolder);
}

void FolderPreviewView::setPreviewItem(PreviewItemPtr item) {
    previewItem_ = std::move(item);
    const auto url = previewItem_ ? previewItem_->previewItemURL() : std::nullopt;
    if (!url) return;  // the previous rows stay
    // Drawn after the check above, so an item without a location does not cancel a listing under
    // way: its rows still arrive.
    const std::uint64_t generation = ++generation_;
    pendingGeneration_ = generation;
    // Access is held for the listing by the work itself: it begins and ends on the worker.
    runInBackground(
        this,
        [folder = *url] {
            Listing listing;
            // A refused access never runs the listing, so it has to be marked as failed here.
            if (!folder.accessSecurityScopedResource("folder preview", [&] { listing = listFolder(folder); })) listing.failed = true;
            return std::make_pair(folder, std::move(listing));
        },
        [generation](FolderPreviewView& view, std::pair<FileUrl, Listing> result) {
            view.applyListing(generation, result.first, std::move(result.second));
        });
}

// The rows and safePreviewURL_ change together, so a double click finds the folder its row came
// from. A failure empties both, and the signal is sent for it as well; only an outdated listing
// ends silently.
void FolderPreviewView::applyListing(std::uint64_t generation, const FileUrl& folder, Listing listing) {
    if (generation != generation_) return;  // another folder was asked for since
    pendingGeneration_ = 0;
    if (listing.failed) {
        model_.setRows({}, 0);
        safePreviewURL_.reset();
    } else {
        model_.setRows(std::move(listing.rows), listing.notShown);
        safePreviewURL_ = folder;
    }
    emit listingFinished();
}

// Repaints the rows at hand; the folder is not read again.
void FolderPreviewView::refreshPreviewItem() { list_->viewport()->update(); }

void FolderPreviewView::revealSelectedItemInDuplicateFolder(const QModelIndex& clicked) {
    if (!safePreviewURL_ || !clicked.isValid()) return;
    const auto child = model_.urlAt(clicked.row());
    if (!child) return;
    // The child is reached through access to its folder, held while the callback runs. A revealer
    // that was set takes the place of the file manager.
    safePreviewURL_->accessSecurityScopedResource("folder preview", [&] {
        if (revealer_)
            revealer_(*child);
        else
            revealInFileManager(*child);
    });
}

// --- file content

FileContentView::FileContentView(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout), image_(new FittedImageView), name_(new QLabel), text_(new QPlainTextEdit) {
    // The page order is fixed: index 0 is the picture with its name, index 1 the text. showImage,
    // showText, clear and showsText rely on these numbers.
    auto* imagePage = new QWidget;
    auto* column = new QVBoxLayout(imagePage);
    column->addWidget(image_, 1);
    name_->setAlignment(Qt::AlignHCenter);
    name_->setTextFormat(Qt::PlainText);
    column->addWidget(name_);
    text_->setReadOnly(true);
    text_->setAccessibleName(tr("File contents"));
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(imagePage);
    stack_->addWidget(text_);
    setLayout(stack_);
}

// A picture comes either from a fixed image or from a source, and each setter drops the other
// along with the images drawn so far. The pixel size divided by the scale factor gives the size in
// points.
void FittedImageView::setImage(QImage image) {
    image_ = std::move(image);
    source_ = nullptr;
    drawn_.clear();
    points_ = image_.size() / FilePreviewGenerator::kScaleFactor;
    update();
}

void FittedImageView::setSource(Source source, QSize points) {
    image_ = QImage();
    source_ = std::move(source);
    drawn_.clear();
    points_ = points;
    update();
}

void FittedImageView::paintEvent(QPaintEvent*) {
    if (!hasPicture() || points_.isEmpty()) return;
    QPainter painter(this);
    const double ratio = layers::paintPixelRatio(painter);
    const QImage* picture = &image_;
    if (source_) {
        // One image is kept per ratio, a null one too, so the source is asked once per ratio while
        // its image stays in the list. When the list is full the oldest goes.
        auto found = std::find_if(drawn_.begin(), drawn_.end(), [ratio](const auto& drawn) { return drawn.first == ratio; });
        if (found == drawn_.end()) {
            // A window moves between a screen or two; grabs at other ratios must not pile up.
            if (drawn_.size() >= kDrawnRatiosKept) drawn_.erase(drawn_.begin());
            drawn_.emplace_back(ratio, source_(ratio));
            // Looked up anew, because erasing and adding invalidate the earlier iterator.
            found = std::prev(drawn_.end());
        }
        picture = &found->second;
    }
    if (picture->isNull()) return;
    drawnRatio_ = ratio;
    const QSizeF own(points_);
    // Pictures are shrunk to fit but not enlarged. In a view of 400 by 400, one of 100 by 50 keeps
    // its size and starts at (150, 175), while one of 800 by 400 becomes 400 by 200 and starts at
    // (0, 100).
    const QSizeF fitted = own.width() <= width() && own.height() <= height() ? own : own.scaled(size(), Qt::KeepAspectRatio);
    // On whole device pixels: a picture drawn at its own size lands pixel for pixel.
    const auto onPixel = [ratio](double points) { return std::round(points * ratio) / ratio; };
    const QRectF target(QPointF(onPixel((width() - fitted.width()) / 2), onPixel((height() - fitted.height()) / 2)), fitted);
    // Smoothing is needed only when pixels are resampled; at its own size it would have nothing to
    // do.
    if (fitted != own || QSizeF(picture->size()) != own * ratio) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *picture);
}

// Fills one page and empties the other, as showText does, so a former text is not kept in memory
// behind a picture.
void FileContentView::showImage(const QImage& image, const QString& name) {
    image_->setImage(image);
    image_->setAccessibleName(name);
    name_->setText(name);
    text_->clear();
    stack_->setCurrentIndex(0);
}

void FileContentView::showText(const QString& text) {
    text_->setPlainText(text);
    image_->setImage({});
    name_->clear();
    stack_->setCurrentIndex(1);
}

void FileContentView::clear() {
    image_->setImage({});
    name_->clear();
    text_->clear();
    stack_->setCurrentIndex(0);
}

bool FileContentView::showsText() const { return stack_->currentIndex() == 1; }
QString FileContentView::text() const { return text_->toPlainText(); }
QString FileContentView::name() const { return name_->text(); }
bool FileContentView::hasImage() const { return image_->hasPicture(); }

namespace {
// Holds cleared views without a parent. The vector's destructor frees none of them;
// dropIdleContentViews does.
std::vector<FileContentView*>& idleContentViews() {
    static std::vector<FileContentView*> idle;
    return idle;
}
}  // namespace

// The caller takes over the view and must give it a parent. A reused one is still hidden from
// enqueueContentView.
FileContentView* FilePreviewView::dequeueContentView() {
    auto& idle = idleContentViews();
    if (idle.empty()) return new FileContentView;
    FileContentView* view = idle.back();
    idle.pop_back();
    return view;
}

void FilePreviewView::enqueueContentView(FileContentView* view) {
    if (!view) return;
    view->clear();
    view->hide();
    // Leaving the parent is what saves the view: the file view is being destroyed and would delete
    // it as its child.
    view->setParent(nullptr);
    auto& idle = idleContentViews();
    if (idle.size() >= kMaxIdleContentViews) {
        delete view;
        return;
    }
    idle.push_back(view);
}

std::size_t FilePreviewView::idleContentViewCount() { return idleContentViews().size(); }

void FilePreviewView::dropIdleContentViews() {
    for (FileContentView* view : idleContentViews()) delete view;
    idleContentViews().clear();
}

// Runs on a worker and returns plain values. A text file that cannot be opened or read, or that
// holds a NUL, falls through to the generated picture; an empty one is shown as empty text.
FilePreviewView::Content FilePreviewView::loadContent(const FileUrl& url) {
    Content content;
    content.name = displayName(url);
    const QMimeType type = FilePreviewGenerator::fileType(url.path());
    if (type.inherits(QStringLiteral("text/plain"))) {
        // Only a regular file, opened without following a link: a FIFO fails here, never blocks.
        auto file = fileio::ReadOnlyFile::open(url.path());
        if (file) {
            QByteArray bytes(static_cast<qsizetype>(kTextPreviewBytes), Qt::Uninitialized);
            auto read = file->readAt(0, std::as_writable_bytes(std::span(bytes.data(), static_cast<std::size_t>(bytes.size()))));
            if (read) {
                // The buffer starts uninitialized, so it is cut to the bytes read before anything
                // looks at it.
                bytes.truncate(static_cast<qsizetype>(*read));
                // A NUL byte says the name lies (or the file is a sparse hole): no text to show.
                if (!bytes.contains('\0')) {
                    content.isText = true;
                    content.text = previewText(bytes);
                    return content;
                }
            }
        }
    }
    if (const auto generator = installedDisplayPreviewGenerator())
        content.image = generator->generatePreview(url.path(), QSize(kImagePoints, kImagePoints));
    return content;
}

FilePreviewView::FilePreviewView(QWidget* parent) : GenericPreviewView(parent), content_(dequeueContentView()) {
    pinned(this, content_);
    // A view from the pool was hidden explicitly and would not appear along with its parent.
    content_->show();
    auto& center = kv::NotificationCenter::defaultCenter();
    tipObservations_.push_back(center.addObserver(kSimilarTipsViewWillAppear, nullptr, [this](const kv::Notification&) { hide(); }));
    tipObservations_.push_back(center.addObserver(kSimilarTipsViewDidDisappear, nullptr, [this](const kv::Notification&) { show(); }));
    // An explicit hide, which PreviewViewController::setModel looks for before it shows a new
    // view.
    if (SimilarsTipVisibility::visible()) setVisible(false);
}

FilePreviewView::~FilePreviewView() {
    // The observers capture this, so they go first; no notification may reach a view that has
    // given its content away.
    tipObservations_.clear();
    enqueueContentView(content_);
}

void FilePreviewView::setPreviewItem(PreviewItemPtr item) {
    // Outside a shown window an item is not taken (nothing would show it); dropping one always is.
    const QWidget* top = window();
    if (item && (!top || top == this || !top->isVisible())) return;
    previewItem_ = std::move(item);
    load();
}

// Reads the file again, so a change on disk shows up. Any load still running becomes outdated.
void FilePreviewView::refreshPreviewItem() { load(); }

void FilePreviewView::load() {
    // Counted up even when there is no location, so a load still running cannot fill the view
    // after its item was dropped.
    const std::uint64_t generation = ++generation_;
    const auto url = previewItem_ ? previewItem_->previewItemURL() : std::nullopt;
    if (!url) {
        pendingGeneration_ = 0;
        content_->clear();
        return;
    }
    pendingGeneration_ = generation;
    // The item keeps the access open while the work reads; the work holds the item.
    runInBackground(
        this, [item = previewItem_, url = *url] { return loadContent(url); },
        [generation](FilePreviewView& view, Content content) { view.applyContent(generation, std::move(content)); });
}

void FilePreviewView::applyContent(std::uint64_t generation, Content content) {
    // An outdated answer leaves pendingGeneration_ alone, since that belongs to the newer load.
    if (generation != generation_) return;  // the item changed since; this answer is stale
    pendingGeneration_ = 0;
    if (content.isText)
        content_->showText(content.text);
    else
        content_->showImage(content.image, content.name);
    emit contentShown();
}

}  // namespace quorin::app
