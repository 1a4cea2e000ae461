#pragma once
// The images that ship in the detection workflow module's bundle, "Images/<name>.png", among them
// the generic document image shown wherever an item has no image of its own.

#include <string_view>

#include <QImage>
#include <QString>
#include <QUrl>

namespace quorin {

// Where the named image lies in the module's bundle (a resource path while the bundle is compiled in).
QString workflowImagePath(std::string_view name);
// The same place as a URL: "qrc:" for the compiled-in bundle, "file:" for a bundle on disk.
QUrl workflowImageURL(std::string_view name);

// The URL of "GenericDocumentIcon".
QUrl missingIconURL();
// "GenericDocumentIcon", read on first use; the same image from then on. Thread-safe.
const QImage& missingIcon();

}  // namespace quorin
