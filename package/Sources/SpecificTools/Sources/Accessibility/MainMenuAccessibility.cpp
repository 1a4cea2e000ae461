/*
 * Builds the main menu's identifier tree and keeps the shared one in an atomic shared pointer,
 * which instance() loads and setInstance() swaps. A reader owns a reference to the tree it loaded,
 * so that tree outlives a replacement.
 */
#include "SpecificTools/Sources/Accessibility/MainMenuAccessibility.h"

#include <atomic>

#include "base/Sources/StringExtensions.h"
#include "base/Sources/TZAssertions.h"

namespace quorin {

namespace {

std::atomic<std::shared_ptr<const MainMenuAccessibility>>& sharedTree() {
    // A function-local static: built by the first caller while any other first caller waits.
    static std::atomic<std::shared_ptr<const MainMenuAccessibility>> tree{
        std::make_shared<const MainMenuAccessibility>(MainMenuAccessibility::kSharedBaseIdentifier)};
    return tree;
}

}  // namespace

// The base class is initialized first, since identifier() reads its stored text: "main-menu" gives
// scan_ the base "main-menu.scan".
MainMenuAccessibility::MainMenuAccessibility(std::string baseIdentifier)
    : AccessibilityNode(std::move(baseIdentifier)),
      quorin_(identifier("quorin")),
      scan_(identifier("scan")),
      edit_(identifier("edit")),
      view_(identifier("view")),
      go_(identifier("go")),
      duplicates_(identifier("duplicates")),
      window_(identifier("window")),
      help_(identifier("help")),
      debug_(identifier("debug")) {}

std::shared_ptr<const MainMenuAccessibility> MainMenuAccessibility::instance() { return sharedTree().load(); }

void MainMenuAccessibility::setInstance(std::shared_ptr<const MainMenuAccessibility> tree) {
    // Checked before the store, so that instance() never returns null.
    TZParameterAssert(tree != nullptr);
    sharedTree().store(std::move(tree));
}

}  // namespace quorin
