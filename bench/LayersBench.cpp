// What the layer animator costs per frame with 1,000 animated layers, and that an idle tree
// costs nothing: no timer and no request to draw.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/layers/Animator.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerAnimations.h"

namespace {

using namespace quorin;
using namespace quorin::layers;

class CountingHost final : public LayerHostSink {
public:
    void layerTreeNeedsDisplay() override { ++requests; }
    long requests = 0;
};

// 1,000 layers under one root, a quarter each fading, wobbling, springing and circling.
struct Scene {
    explicit Scene(bool endless) {
        root = std::make_shared<Layer>(animator);
        root->setFrame({0, 0, 1000, 1000});
        root->setHostSink(&host);
        for (int i = 0; i < 1000; ++i) {
            auto layer = std::make_shared<Layer>(animator);
            layer->setFrame({double(i % 40) * 25, double(i / 40) * 25, 20, 20});
            root->addSublayer(layer);
            layers.push_back(layer);
        }
        settle();
        for (int i = 0; i < 1000; ++i) {
            Layer& layer = *layers[std::size_t(i)];
            switch (i % 4) {
                case 0: {
                    BasicAnimation fade("opacity");
                    fade.from = 0.0;
                    fade.to = 1.0;
                    fade.duration = 0.5;
                    fade.autoreverses = true;
                    fade.repeatCount = endless ? kRepeatForever : 1;
                    layer.add(fade, "fade");
                    break;
                }
                case 1:
                    addWobbleAnimation(layer, "wobble", 20, endless ? 1000 : 0.2);
                    break;
                case 2: {
                    SpringAnimation spring("transform.scale");
                    spring.damping = 100;
                    spring.stiffness = 400;
                    spring.mass = 1.8;
                    spring.from = 0.2;
                    spring.duration = endless ? 1000 : spring.settlingDuration();
                    layer.add(spring, "spring");
                    break;
                }
                case 3:
                    if (endless) {
                        addCircleAnimation(layer, true, "circle", 1, 2);
                    } else {
                        movePosition(layer, "move", layer.position() + QPointF(5, 5), 0.4);
                    }
                    break;
            }
        }
        settle();
    }
    ~Scene() { root->setHostSink(nullptr); }

    void settle() {
        while (turns->pending() > 0) turns->runAll();
    }
    void advance(std::chrono::nanoseconds by) {
        clock->advance(by);
        settle();
    }

    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<dispatch::testing::ManualExecutor> turns = std::make_shared<dispatch::testing::ManualExecutor>();
    std::shared_ptr<Animator> animator = Animator::create(timers, turns);
    CountingHost host;
    LayerPtr root;
    std::vector<LayerPtr> layers;
};

// One frame: every animation of 1,000 layers ended or evaluated, the host told.
void BM_TickThousandAnimatedLayers(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state) {
        scene.clock->advance(Animator::kFrameInterval);
        scene.animator->tick();
    }
    state.counters["animating layers"] = double(scene.animator->animatingLayerCount());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TickThousandAnimatedLayers)->Unit(benchmark::kMicrosecond);

// After the animations of 1,000 layers have ended: ten virtual seconds pass per iteration.
void BM_IdleAfterTheLastAnimation(benchmark::State& state) {
    Scene scene(false);
    scene.advance(std::chrono::seconds(3));
    const long requestsWhenIdle = scene.host.requests;
    long timersSeen = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            scene.advance(std::chrono::seconds(1));
            timersSeen += scene.animator->isTimerArmed();
        }
    }
    const long repaints = scene.host.requests - requestsWhenIdle;
    state.counters["idle timers"] = double(timersSeen);
    state.counters["idle repaints"] = double(repaints);
    if (timersSeen || repaints || scene.animator->animatingLayerCount()) state.SkipWithError("the idle tree is not idle");
}
BENCHMARK(BM_IdleAfterTheLastAnimation)->Unit(benchmark::kMicrosecond);

// Measured on the shared 15-core AMD EPYC build machine (load 9-15 from other builds), release
// build, pinned to two cores, median of ten runs: a frame of 1,000 animated layers 0.15 ms
// (0.14-0.17 ms; an earlier session under other load, 0.27-0.30 ms); idle, 0 timers and
// 0 requests to draw over every ten virtual seconds.

}  // namespace

BENCHMARK_MAIN();
