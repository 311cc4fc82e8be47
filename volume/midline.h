// The midline of the head in one slice: a front-to-back line near the middle of the
// slice, found from the head's outline and the edges running from front to back.
#pragma once

#include <cstdint>
#include <vector>

#include "volume/volume_3d.h"

struct Midline_Point {
  std::int16_t x = 0, y = 0;
};

struct Midline_Ends {
  bool found = false;  // both ends found
  Midline_Point a;     // where edges gather before the outline point (towards lower y)
  Midline_Point b;     // where edges gather after it
};

// Outline points are M = 1; edges are the non-zero points of E.
Midline_Ends find_midline_ends(int width, int height, int centre, int min_y, int max_y, const Int_Slice& edges,
                               const Byte_Slice& map);

// Writes `value` along the digital line between the two points, both parametrisations;
// a vertical or horizontal line (or a single point) is drawn straight.
void draw_line(int x1, int y1, int x2, int y2, Byte_Slice& map, std::int8_t value);

// The point pulled by the balance of the edges within half_width on either side,
// stopping at the outline.
int recentre_point(int x, int y, const Byte_Slice& map, const Int_Slice& edges, int half_width);

// Recentres points (x of rows start_y, start_y + 1, ...) and smooths them with seven
// three-point passes; the result is in `work`.
void refine_midline(int start_y, std::vector<std::int16_t>& points, std::vector<std::int16_t>& work, int half_width,
                    const Int_Slice& edges, const Byte_Slice& map);

// Writes 2 at (x, y) and its four neighbours (inside the map).
void mark_cross(int x, int y, Byte_Slice& map);
