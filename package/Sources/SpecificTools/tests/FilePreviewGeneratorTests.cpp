#include <gtest/gtest.h>

#include "platform/toolchain/Sanitizers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <functional>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "base/Sources/Digests.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin {
namespace {

// Icons as small grey squares that say which type they stand for.
class NamedTypeIcons final : public FileIconProvider {
public:
    QImage icon(const QMimeType& type, int pixelSize) const override {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        image.setText(QStringLiteral("type"), type.name());
        return image;
    }
};

QString typeOf(const QImage& image) { return image.text(QStringLiteral("type")); }

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

std::int64_t modificationSeconds(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0);
    return facts.st_mtim.tv_sec;
}

struct PreviewFixture {
    xdg::TemporaryFolder folder{"previews"};
    std::filesystem::path cache = folder.path() / "thumbnails";
    FilePreviewGenerator generator{std::make_shared<NamedTypeIcons>(), cache};

    // A file of some bytes that no image reader accepts, so only the cache can give its picture.
    std::filesystem::path document(const std::string& name) {
        auto path = folder.path() / name;
        std::ofstream(path) << "not a picture";
        return path;
    }
    std::filesystem::path cacheEntry(const std::string& sizeFolder, const std::filesystem::path& file) const {
        std::filesystem::create_directories(cache / sizeFolder);
        return cache / sizeFolder / (md5Hash(thumbnailFileUri(file)) + ".png");
    }
    void writeEntry(const std::filesystem::path& entry, const std::string& uri, std::int64_t mtime,
                    QColor colour = Qt::red, QSize size = QSize(512, 384)) const {
        QImage image = filled(size.width(), size.height(), colour);
        image.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(image.save(QString::fromStdString(entry.string()), "PNG"));
    }
};

// Qt's smooth scaler splits a larger picture across Qt's own thread pool, which is not instrumented:
// ThreadSanitizer cannot see that pool's synchronisation and reports races inside Qt. No thread of
// ours is involved, and the AddressSanitizer run covers these tests.
#if defined(QUORIN_THREAD_SANITIZER)
#define SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL() GTEST_SKIP() << "Qt's image scaler runs on Qt's uninstrumented pool"
#else
#define SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL() static_cast<void>(0)
#endif

TEST(FilePreviewGeneratorTests, ATrustedCacheEntryGivesThePicture) {
    SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL();
    PreviewFixture f;
    auto file = f.document("report.odt");
    f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file), modificationSeconds(file));
    for (QSize points : {QSize(280, 280), QSize(290, 290)}) {
        QImage preview = f.generator.generatePreview(file, points);
        EXPECT_EQ(preview.size(), QSize(512, 384));
        EXPECT_EQ(preview.pixelColor(10, 10), QColor(Qt::red));
    }
    // A smaller picture fits the entry into the asked size.
    EXPECT_EQ(f.generator.generatePreview(file, QSize(96, 96)).size(), QSize(192, 144));
}

TEST(FilePreviewGeneratorTests, ACacheEntryIsNeverTrustedForAnotherOrAChangedFile) {
    SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL();
    struct Case {
        const char* name;
        std::function<void(PreviewFixture&, const std::filesystem::path& file)> prepare;
    };
    const std::vector<Case> cases = {
        {"stale modification time",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file), modificationSeconds(file) - 60);
         }},
        {"entry of another file under this file's name",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file.parent_path() / "other.odt"),
                          modificationSeconds(file));
         }},
        {"no URI at all",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             QImage image = filled(512, 384, Qt::red);
             image.setText(QStringLiteral("Thumb::MTime"), QString::number(modificationSeconds(file)));
             image.save(QString::fromStdString(f.cacheEntry("x-large", file).string()), "PNG");
         }},
        {"entry that is a link to a trusted one elsewhere",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             const auto elsewhere = f.folder.path() / "elsewhere.png";
             f.writeEntry(elsewhere, thumbnailFileUri(file), modificationSeconds(file));
             std::filesystem::create_symlink(elsewhere, f.cacheEntry("x-large", file));
         }},
        {"entry too small for the asked size",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             f.writeEntry(f.cacheEntry("normal", file), thumbnailFileUri(file), modificationSeconds(file), Qt::red,
                          QSize(128, 96));
         }},
        // Any program of the user can write there: a picture larger than its folder's is never
        // decoded, so a huge one costs nothing.
        {"entry wider than its size folder's pictures",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file), modificationSeconds(file), Qt::red,
                          QSize(600, 400));
         }},
        {"entry taller than its size folder's pictures",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file), modificationSeconds(file), Qt::red,
                          QSize(400, 513));
         }},
        {"entry that is not a PNG",
         [](PreviewFixture& f, const std::filesystem::path& file) {
             std::ofstream(f.cacheEntry("x-large", file)) << "Thumb::URI " << thumbnailFileUri(file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture f;
        auto file = f.document("report.odt");
        c.prepare(f, file);
        QImage preview = f.generator.generatePreview(file, QSize(280, 280));
        EXPECT_EQ(typeOf(preview), "application/vnd.oasis.opendocument.text");
        EXPECT_EQ(preview.size(), QSize(560, 560));
    }
}

TEST(FilePreviewGeneratorTests, AnImageWithoutACacheEntryIsReadThroughTheImageLayer) {
    SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL();
    PreviewFixture f;
    const auto photo = f.folder.path() / "wide.png";
    ASSERT_TRUE(filled(1600, 800, Qt::blue).save(QString::fromStdString(photo.string()), "PNG"));
    QImage preview = f.generator.generatePreview(photo, QSize(280, 280));
    EXPECT_EQ(preview.size(), QSize(560, 280));
    EXPECT_EQ(preview.pixelColor(5, 5), QColor(Qt::blue));
    // A picture smaller than the asked size keeps its size.
    const auto small = f.folder.path() / "small.png";
    ASSERT_TRUE(filled(40, 30, Qt::green).save(QString::fromStdString(small.string()), "PNG"));
    EXPECT_EQ(f.generator.generatePreview(small, QSize(280, 280)).size(), QSize(40, 30));
    EXPECT_EQ(f.generator.generateThumbnail(photo).size(), QSize(64, 32));
}

// What a walk records of a file: its identity as fstat reports it.
fileio::ExpectedIdentity walkedIdentityOf(const std::filesystem::path& path) {
    auto opened = fileio::ReadOnlyFile::open(path);
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? fileio::ExpectedIdentity::of(opened->identity()) : fileio::ExpectedIdentity{};
}

TEST(FilePreviewGeneratorTests, WithTheWalkedIdentityOnlyTheWalkedFileIsRead) {
    SKIP_WHERE_QT_SCALES_ON_ITS_OWN_POOL();
    struct Case {
        const char* name;
        // Makes the file, returns what the walk saw, then replaces it (or not).
        std::function<fileio::ExpectedIdentity(PreviewFixture&, const std::filesystem::path& file)> walkThenChange;
        QSize expected;
    };
    const auto picture = [](const std::filesystem::path& file, int width, QColor colour) {
        ASSERT_TRUE(filled(width, 30, colour).save(QString::fromStdString(file.string()), "PNG"));
    };
    const std::vector<Case> cases = {
        {"the walked file itself",
         [&](PreviewFixture&, const std::filesystem::path& file) {
             picture(file, 40, Qt::green);
             return walkedIdentityOf(file);
         },
         QSize(40, 30)},
        {"another picture renamed over it",
         [&](PreviewFixture& f, const std::filesystem::path& file) {
             picture(file, 40, Qt::green);
             auto walked = walkedIdentityOf(file);
             picture(f.folder.path() / "new.png", 50, Qt::blue);
             std::filesystem::rename(f.folder.path() / "new.png", file);
             return walked;
         },
         QSize(560, 560)},
        {"a FIFO in its place",
         [&](PreviewFixture&, const std::filesystem::path& file) {
             picture(file, 40, Qt::green);
             auto walked = walkedIdentityOf(file);
             std::filesystem::remove(file);
             EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
             return walked;
         },
         QSize(560, 560)},
        {"a file of the same size and time whose cache entry the desktop made",
         [&](PreviewFixture& f, const std::filesystem::path& file) {
             std::ofstream(f.folder.path() / "walked.png") << "not a picture";
             auto walked = walkedIdentityOf(f.folder.path() / "walked.png");
             // A different file (another inode) with the walked one's name, size and time, and a
             // trusted cache entry of its own: by path and time alone, its picture would be shown.
             std::ofstream(file) << "not a picture";
             const struct timespec times[2] = {{0, UTIME_OMIT},
                                               {walked.modificationTimeNs.value_or(0) / 1'000'000'000,
                                                walked.modificationTimeNs.value_or(0) % 1'000'000'000}};
             EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
             f.writeEntry(f.cacheEntry("x-large", file), thumbnailFileUri(file), modificationSeconds(file));
             EXPECT_EQ(f.generator.generatePreview(file, QSize(280, 280)).size(), QSize(512, 384)) << "trusted without the identity";
             return walked;
         },
         QSize(560, 560)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture f;
        const auto file = f.folder.path() / "a.png";
        const auto walked = c.walkThenChange(f, file);
        EXPECT_EQ(f.generator.generatePreview(file, QSize(280, 280), walked).size(), c.expected);
    }
}

TEST(FilePreviewGeneratorTests, FilesWithoutAPictureGiveTheirTypeIcon) {
    PreviewFixture f;
    const auto fifo = f.folder.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto linkToPicture = f.folder.path() / "link.png";
    ASSERT_TRUE(filled(100, 100, Qt::blue).save(QString::fromStdString((f.folder.path() / "real.png").string())));
    std::filesystem::create_symlink(f.folder.path() / "real.png", linkToPicture);
    const auto damaged = f.folder.path() / "damaged.jpg";
    std::ofstream(damaged) << "\xFF\xD8\xFF\xE0 truncated";
    std::filesystem::create_directory(f.folder.path() / "Folder.png");

    struct Case {
        std::filesystem::path path;
        const char* type;
    };
    for (const auto& c : std::vector<Case>{{f.folder.path() / "gone.pdf", "application/pdf"},
                                           {fifo, "image/png"},
                                           {linkToPicture, "image/png"},
                                           {damaged, "image/jpeg"},
                                           {f.folder.path() / "Folder.png", "inode/directory"},
                                           {f.folder.path() / "no-extension", "application/octet-stream"}}) {
        SCOPED_TRACE(c.path.string());
        QImage preview = f.generator.generatePreview(c.path, QSize(56, 56));
        EXPECT_EQ(typeOf(preview), c.type);
        EXPECT_EQ(preview.size(), QSize(112, 112));
    }
}

TEST(FilePreviewGeneratorTests, FileUrisArePercentEncodedLikeTheDesktops) {
    EXPECT_EQ(thumbnailFileUri("/home/u/a b/ü#%?.jpg"), "file:///home/u/a%20b/%C3%BC%23%25%3F.jpg");
    EXPECT_EQ(thumbnailFileUri("/x/!$&'()*+,-.:=@_~"), "file:///x/!$&'()*+,-.:=@_~");
    EXPECT_EQ(thumbnailFileUri(std::string("/x/\xFF\x01", 5)), "file:///x/%FF%01");
}

QByteArray pngWithText(const QString& key, const QString& value) {
    QImage image = filled(4, 4, Qt::red);
    image.setText(key, value);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

std::span<const std::uint8_t> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

TEST(FilePreviewGeneratorTests, PngTextsAreReadPlainOrCompressedWithinBounds) {
    // Qt writes short texts plainly and long ones compressed.
    for (const QString& value : {QStringLiteral("file:///a"), QStringLiteral("file:///") + QString(300, 'x')}) {
        auto texts = pngTextChunks(bytesOf(pngWithText(QStringLiteral("Thumb::URI"), value)));
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(texts->at("Thumb::URI"), value.toStdString());
    }
    // A compressed text that inflates beyond any thumbnail's is refused, not inflated.
    EXPECT_FALSE(pngTextChunks(bytesOf(pngWithText(QStringLiteral("Thumb::URI"), QString(200'000, 'x')))));

    const QByteArray png = pngWithText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///a"));
    std::vector<std::uint8_t> lying(bytesOf(png).begin(), bytesOf(png).begin() + 33 + 12);
    lying[33] = 0x7F;  // the first chunk after the header claims two gigabytes
    EXPECT_FALSE(pngTextChunks(lying).has_value());
    EXPECT_FALSE(pngTextChunks(bytesOf(png).first(20)).has_value());
    EXPECT_FALSE(pngTextChunks(std::span<const std::uint8_t>()).has_value());
}

TEST(FilePreviewGeneratorTests, APngsSizeIsReadFromItsHeaderAlone) {
    const QByteArray png = pngWithText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///a"));
    EXPECT_EQ(pngImageSize(bytesOf(png)), std::make_pair(std::uint32_t{4}, std::uint32_t{4}));
    std::vector<std::uint8_t> claiming(bytesOf(png).begin(), bytesOf(png).begin() + 24);
    claiming[17] = 0x2A;  // width 0x2A0004, nothing after the header
    claiming[21] = 0xF8;  // height 0xF80004
    EXPECT_EQ(pngImageSize(claiming), std::make_pair(std::uint32_t{0x2A0004}, std::uint32_t{0xF80004}));
    EXPECT_FALSE(pngImageSize(bytesOf(png).first(23)).has_value());
    auto otherChunk = claiming;
    otherChunk[12] = 'i';
    EXPECT_FALSE(pngImageSize(otherChunk).has_value());
    EXPECT_FALSE(pngImageSize(bytesOf(QByteArray("GIF89a and more bytes than a PNG header"))).has_value());
}

}  // namespace
}  // namespace quorin
