// Lists of pixel indices gathered by blocks of rows on the transform threads.
#pragma once

#include <algorithm>
#include <vector>

#include "transforms/transform_threads.h"

// work(first, last, list) over rows first_row .. last_row cut into blocks of 32
// rows, run on the transform threads, each block noting pixels in a list of its
// own; the lists are joined in block order into `joined`, which is the order one
// pass down the rows would note them in. `lists` is scratch kept by the caller.
template <typename Work>
void collect_by_rows(int first_row, int last_row, std::vector<std::vector<int>>& lists, std::vector<int>& joined,
                     Work work) {
  constexpr int rows_per_block = 32;
  const int rows = last_row - first_row + 1;
  const int blocks = rows > 0 ? (rows + rows_per_block - 1) / rows_per_block : 0;
  if (int(lists.size()) < blocks) lists.resize(std::size_t(blocks));
  parallel_for(blocks, [&](int b) {
    std::vector<int>& list = lists[std::size_t(b)];
    list.clear();
    const int y0 = first_row + b * rows_per_block;
    work(y0, std::min(last_row, y0 + rows_per_block - 1), list);
  });
  joined.clear();
  for (int b = 0; b < blocks; ++b)
    joined.insert(joined.end(), lists[std::size_t(b)].begin(), lists[std::size_t(b)].end());
}
