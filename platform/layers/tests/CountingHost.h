#pragma once
// A host that only counts how often its tree asked to be drawn again.

#include "platform/layers/Layer.h"

namespace quorin::layers::fixtures {

class CountingHost final : public LayerHostSink {
public:
    explicit CountingHost(Layer& root) : root_(root) { root_.setHostSink(this); }
    ~CountingHost() { root_.setHostSink(nullptr); }
    void layerTreeNeedsDisplay() override { ++requests; }
    int requests = 0;

private:
    Layer& root_;
};

}  // namespace quorin::layers::fixtures
