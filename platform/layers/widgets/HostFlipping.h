#pragma once

namespace quorin::layers {

// Which way y grows in what a host shows: flipped hosts (buttons and flipped views) have y grow
// downwards from the top edge, unflipped ones upwards from the bottom edge.
enum class HostFlipping { Flipped, Unflipped };

}  // namespace quorin::layers
