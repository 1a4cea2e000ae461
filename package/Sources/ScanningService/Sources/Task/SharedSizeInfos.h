#pragma once
// SharedSizeInfos: one size info for each size a scan's walk meets, handed to every file of that
// size.
//
// The walk gives each file's size info to the candidates provider, whose queue takes them more
// slowly than the walk gives them: at the walk's end nearly every file's add is still waiting,
// each with an info block of its own, made on a walk thread. The size accumulator keeps one info
// per size anyway (its members share their group's), so the file's own block was freed as its add
// was taken, into the heap of the walk thread that made it, where it stayed resident (nothing
// allocates there once the walk has ended): a 48-byte block per file, 4.6 MiB for 100,000 files of
// 12,400 sizes.
//
// Safe from several threads at once; the infos are split in shares with a lock each, so the walk's
// threads seldom wait for one another. Cost: a look-up per file; an entry per distinct size.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"

namespace quorin {

class SharedSizeInfos {
public:
    // The info of `size`: the one handed out for it before, unless forgotten since.
    std::shared_ptr<const SizeEquivalenceInfo> infoOf(std::int64_t size);
    // Forgets every info (those handed out stay valid): the walk has ended, and its files' groups
    // keep the infos they need.
    void forgetAll();

private:
    static constexpr std::size_t kShareCount = 16;
    struct Share {
        std::mutex mutex;
        std::unordered_map<std::int64_t, std::shared_ptr<const SizeEquivalenceInfo>> infos;
    };
    std::array<Share, kShareCount> shares_;
};

}  // namespace quorin
