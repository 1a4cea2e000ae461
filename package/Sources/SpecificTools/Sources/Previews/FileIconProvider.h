#pragma once
// Where file-type icons come from. The application draws them from the desktop's icon theme;
// modules below the window layer only ever see the resulting QImage. Implementations must be
// safe to call from any thread at once.

#include <QImage>
#include <QMimeType>

namespace quorin {

class FileIconProvider {
public:
    virtual ~FileIconProvider() = default;
    // The icon of files of `type`, at most `pixelSize` pixels on its longer side; never null.
    virtual QImage icon(const QMimeType& type, int pixelSize) const = 0;
};

}  // namespace quorin
