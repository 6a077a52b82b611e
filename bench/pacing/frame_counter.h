// What the pacing benchmark and the frame counter it puts in front of the game share.
#pragma once

#include <atomic>

// Frames presented, in a file both map.
using FrameCounter = std::atomic<unsigned long long>;
static_assert(FrameCounter::is_always_lock_free);

// The file's path.
inline constexpr char kFrameCounterVariable[] = "PELTER_BENCH_FRAME_COUNTER";
// Set: the driver seems to honour the swap interval and never waits.
inline constexpr char kUnpacedVariable[] = "PELTER_BENCH_UNPACED";
