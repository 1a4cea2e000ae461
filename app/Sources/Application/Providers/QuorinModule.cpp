/*
 * Takes the identifier from the globals and joins the bundle's root and the manifest's relative
 * path with a slash.
 */
#include "app/Sources/Application/Providers/QuorinModule.h"

#include "SpecificTools/Sources/Globals.h"

namespace quorin {

std::string QuorinModule::identifier() const { return Globals::baseIdentifier(); }

QString QuorinModule::imageManifestFile() const { return bundle().root() + QStringLiteral("/") + QLatin1String(kImageManifestPath); }

}  // namespace quorin
