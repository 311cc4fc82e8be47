// The spatial orientation trees shared by the SPIHT coders: groups of 2 x 2
// coefficients, their depth codes and children, the list of groups, and the
// descendant maxima an encoder computes once before its passes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include "coding/adaptive_arithmetic.h"
#include "subband/fatal_error.h"

// Member i of a group at (x, y) lies at (x + spiht_dx[i], y + spiht_dy[i]).
inline constexpr int spiht_dx[4] = {0, 0, 1, 1};
inline constexpr int spiht_dy[4] = {0, 1, 0, 1};

struct Spiht_Geometry {
  int pw = 0, ph = 0;          // padded sides
  int depth = 0;               // tree depth d
  int root_w = 0, root_h = 0;  // root region W x H

  int root_code() const { return 2 * depth + 2; }
};

// dl(p) = min(trailing zero bits of p, bit length of p - 2) - 1; d = min over both sides.
inline int spiht_side_depth(int p) {
  const auto u = static_cast<unsigned>(p);
  return std::min(std::countr_zero(u), static_cast<int>(std::bit_width(u)) - 2) - 1;
}

inline Spiht_Geometry spiht_geometry(int pw, int ph) {
  Spiht_Geometry g;
  g.pw = pw;
  g.ph = ph;
  g.depth = std::max(0, std::min(spiht_side_depth(pw), spiht_side_depth(ph)));
  g.root_w = pw >> g.depth;
  g.root_h = ph >> g.depth;
  return g;
}

// Depth code D of a state word (bits 8..15).
inline int spiht_code(int state) { return (state >> 8) & 0xFF; }

// State of the child group of member i of a group with code D.
inline int spiht_child_state(int code, int member, bool root) {
  int c = (code - 2) * 256;
  if (code - 2 < 3) c += 0xAA;  // no descendants: all four done
  if (root && member == 3) c -= 256;
  return c;
}

// Position of the child group of member i.
inline void spiht_child_position(const Spiht_Geometry& g, int x, int y, int member, bool root, int& cx, int& cy) {
  if (root) {
    cx = x + spiht_dx[member] * g.root_w;
    cy = y + spiht_dy[member] * g.root_h;
  } else {
    cx = 2 * (x + spiht_dx[member]);
    cy = 2 * (y + spiht_dy[member]);
  }
}

// The list of groups: a singly linked list in one pool (index 0 is the
// sentinel head), appended at the tail, unlinked anywhere. Indexes stay valid
// while the pool grows, so a walk may append.
class Spiht_Group_List final {
 public:
  struct Node {
    int x = 0;
    int y = 0;
    int state = 0;
    int next = -1;
  };

  Spiht_Group_List() { clear(); }

  void clear() {
    nodes_.assign(1, Node{});
    free_.clear();
    tail_ = 0;
  }

  int first() const { return nodes_[0].next; }
  Node& operator[](int i) { return nodes_[i]; }

  int append(int x, int y, int state) {
    int i;
    if (!free_.empty()) {
      i = free_.back();
      free_.pop_back();
    } else {
      try {
        nodes_.emplace_back();
      } catch (const std::bad_alloc&) {
        require_memory(nullptr, "LISP entry");
      }
      i = static_cast<int>(nodes_.size()) - 1;
    }
    nodes_[i] = Node{x, y, state, -1};
    nodes_[tail_].next = i;
    tail_ = i;
    return i;
  }

  // Unlinks the node after `previous`; returns the node that follows.
  int remove_after(int previous) {
    const int i = nodes_[previous].next;
    nodes_[previous].next = nodes_[i].next;
    if (tail_ == i) tail_ = previous;
    free_.push_back(i);
    return nodes_[previous].next;
  }

 private:
  std::vector<Node> nodes_;
  std::vector<int> free_;
  int tail_ = 0;
};

// Puts the root groups of the root region into the list: x outer, y inner,
// member 0's descendants marked done.
inline void spiht_add_roots(Spiht_Group_List& list, const Spiht_Geometry& g) {
  for (int x = 0; x < g.root_w; x += 2)
    for (int y = 0; y < g.root_h; y += 2) list.append(x, y, (g.depth + 1) * 512 + 2);
}

// Descendant maxima: for every member that has descendants, the largest
// value(x, y, level) over all of them, stored through maxima(x, y); a root
// member 0 keeps its own value. Returns the largest value of the whole tree.
// Worked bottom-up, ring by ring from the finest with descendants, so the image
// is swept in order (value is asked once per coefficient, with its group's level).
template <class T, class Value, class Store>
T spiht_descendant_maxima(const Spiht_Geometry& g, Value value, Store maxima) {
  const int d = g.depth, root_w = g.root_w, root_h = g.root_h;
  // The largest of a group's members and all below them.
  auto group_best = [&](int x, int y, int level, bool parents) {
    T best{};
    for (int i = 0; i < 4; ++i) {
      const int mx = x + spiht_dx[i], my = y + spiht_dy[i];
      best = std::max(best, value(mx, my, level));
      if (parents) best = std::max(best, maxima(mx, my));
    }
    return best;
  };
  // Ring s (sides root << s to root << (s + 1)) holds groups of code 2(d - s),
  // 2(d - s) - 1 in its diagonal band; they have descendants while s <= d - 2.
  for (int s = d - 2; s >= 0; --s) {
    const int w = root_w << s, h = root_h << s;
    const bool children_are_parents = s + 1 <= d - 2;
    for (int u = 0; u < 2 * w; ++u)
      for (int v = u < w ? h : 0; v < 2 * h; ++v) {
        const int child_level = d - s - 1 - (u >= w && v >= h ? 1 : 0);
        maxima(u, v) = group_best(2 * u, 2 * v, child_level, children_are_parents);
      }
  }
  // The root groups (code 2d + 2): member i's children form the group at
  // (x, y) + (dx, dy) * root side, in ring 0.
  T top{};
  for (int x = 0; x < root_w; x += 2)
    for (int y = 0; y < root_h; y += 2)
      for (int i = 0; i < 4; ++i) {
        const int mx = x + spiht_dx[i], my = y + spiht_dy[i];
        const T own = value(mx, my, d + 1);
        top = std::max(top, own);
        if (i == 0) {
          maxima(mx, my) = own;
        } else if (d >= 1) {
          const T below = group_best(x + spiht_dx[i] * root_w, y + spiht_dy[i] * root_h, d - (i == 3 ? 1 : 0), d >= 2);
          maxima(mx, my) = below;
          top = std::max(top, below);
        }
      }
  return top;
}

// Context index of the member counts (c0 undone, c1 significant only, c2
// descendants only): numbers the triples with c0 + c1 + c2 <= 4 from -1 for (0, 0, 0).
constexpr int spiht_context(int c0, int c1, int c2) {
  return c2 - c0 * c1 + ((c0 - 18) * c0 + 107) * c0 / 6 - 1 + (11 - c1) * c1 / 2;
}

// Counts of the member states of a state's low byte: state of member i is
// bit 2i + 2 x bit 2i + 1.
constexpr void spiht_member_counts(int low_byte, int& c0, int& c1, int& c2) {
  c0 = c1 = c2 = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = ((low_byte >> (2 * i)) & 1) | (((low_byte >> (2 * i + 1)) & 1) << 1);
    if (v == 0) ++c0;
    if (v == 1) ++c1;
    if (v == 2) ++c2;
  }
}

// Bit of each tested member of a node in its pattern, -1 for members not tested.
// Members whose state has `skip_bit` (1 or 2) set are not tested; untested-state
// members come first, then those whose state has the other bit, counted from c0.
constexpr void spiht_pattern_positions(int low_byte, int skip_bit, int c0, int position[4]) {
  const int late_bit = 3 - skip_bit;
  int early = 0, late = 0;
  for (int i = 0; i < 4; ++i) {
    position[i] = -1;
    if (low_byte & (skip_bit << (2 * i))) continue;
    position[i] = (low_byte & (late_bit << (2 * i))) ? c0 + late++ : early++;
  }
}

// What a pattern test needs of a state's low byte, worked out once for all
// 256: the member counts, the context, each member's bit in the pattern, and
// both ways between a set of members (bit i: member i) and a pattern.
struct Spiht_Node_Pattern {
  int c0 = 0, c1 = 0, c2 = 0;
  int ctx = 0;
  int position[4] = {};
  std::uint8_t pattern_of[16] = {};  // members -> pattern of those tested
  std::uint8_t members_of[16] = {};  // pattern -> members
};

// Bit 2i of the result is bit i of a set of members.
constexpr int spiht_spread_members(int set) {
  return (set & 1) | ((set & 2) << 1) | ((set & 4) << 2) | ((set & 8) << 3);
}

// [0]: the member test (skip bit 1); [1]: the descendant test (skip bit 2).
inline constexpr auto spiht_patterns = [] {
  std::array<std::array<Spiht_Node_Pattern, 256>, 2> table{};
  for (int skip = 1; skip <= 2; ++skip)
    for (int low = 0; low < 256; ++low) {
      Spiht_Node_Pattern& p = table[skip - 1][low];
      spiht_member_counts(low, p.c0, p.c1, p.c2);
      p.ctx = spiht_context(p.c0, p.c1, p.c2);
      spiht_pattern_positions(low, skip, p.c0, p.position);
      for (int set = 0; set < 16; ++set)
        for (int i = 0; i < 4; ++i) {
          if (p.position[i] < 0) continue;
          if (set & (1 << i)) p.pattern_of[set] |= static_cast<std::uint8_t>(1 << p.position[i]);
          if (set & (1 << p.position[i])) p.members_of[set] |= static_cast<std::uint8_t>(1 << i);
        }
    }
  return table;
}();

// The models of the coders that code patterns: group bits G[c0], member
// patterns A[ctx] of 2^(c0 + c2) symbols, descendant patterns B[ctx] of
// 2^(c0 + c1) symbols. set() gives every used model its alphabet (and resets it).
struct Spiht_Models {
  Adaptive_Model g[5];
  Adaptive_Model a[34];
  Adaptive_Model b[34];

  void set() {
    for (auto& m : g) m.set_alphabet(2);
    for (int c0 = 0; c0 <= 4; ++c0)
      for (int c1 = 0; c0 + c1 <= 4; ++c1)
        for (int c2 = 0; c0 + c1 + c2 <= 4; ++c2) {
          const int ctx = spiht_context(c0, c1, c2);
          if (ctx < 0) continue;
          if (c0 + c2 > 0) a[ctx].set_alphabet(1 << (c0 + c2));
          if (c0 + c1 > 0) b[ctx].set_alphabet(1 << (c0 + c1));
        }
  }
};
