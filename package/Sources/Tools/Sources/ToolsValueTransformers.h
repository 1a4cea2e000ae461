#pragma once
// Registers the toolkit's transformers under their runtime names, so bindings and storages can find
// them by name. Call once at start-up (and in tests that look transformers up by name).

namespace quorin {

void registerToolsValueTransformers();

}  // namespace quorin
