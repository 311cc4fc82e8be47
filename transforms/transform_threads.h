// Threads that the transforms split their independent pieces over (wedges,
// bands, blocks of rows). How the work is cut never depends on the number of
// threads, so results are the same bit for bit whatever the cap.
#pragma once

#include <cstddef>
#include <functional>

// Caps the threads the transforms use: 1 keeps every piece on the calling
// thread, 0 or less means one per core (the default).
void set_transform_thread_limit(int threads);
// The cap in force, at least 1.
int transform_thread_limit();

// Runs work(k) for k = 0 .. count - 1 on up to transform_thread_limit() threads,
// the caller among them, and returns once every piece is done. A call made from
// inside a piece runs its pieces on that thread. The first exception a piece
// throws is thrown again here once the others have finished.
void parallel_for(int count, const std::function<void(int)>& work);

// work(first, end) over [0, count) cut into pieces of `block` items (the last
// shorter), through parallel_for: the cut depends on block alone.
void parallel_blocks(std::size_t count, std::size_t block,
                     const std::function<void(std::size_t first, std::size_t end)>& work);
