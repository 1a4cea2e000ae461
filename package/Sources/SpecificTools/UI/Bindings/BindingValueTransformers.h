#pragma once
// Makes the transformers that bindings of the interface name findable by their names: each name is
// registered for its class, whose instance is made (and registers itself) at the first lookup.

namespace quorin {

void registerBindingValueTransformers();

}  // namespace quorin
