// The program's three icons, drawn here as shapes on a 32 x 32 grid: the frame's head
// slice (a skull ring around grey matter with a darker stroke region), the study
// window's stack of slices and the monitor window's screen showing a processed slice.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "resources/resources.h"

namespace resources {
namespace {

constexpr int size = 32;
constexpr std::uint32_t clear = 0x00000000;
constexpr std::uint32_t ink = 0xFF202830;

struct Canvas {
  Icon icon{size, size, std::vector<std::uint32_t>(size* size, clear)};
  void put(int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < size && y < size) icon.argb[static_cast<std::size_t>(y) * size + x] = c;
  }
  void box(int l, int t, int r, int b, std::uint32_t fill, std::uint32_t edge) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) put(x, y, (x == l || y == t || x == r - 1 || y == b - 1) ? edge : fill);
  }
  // A head slice in the box: an elliptic skull, brain inside, a stroke region on the left.
  void slice(int l, int t, int r, int b) {
    const double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0;
    const double ax = (r - l) / 2.0 - 0.5, ay = (b - t) / 2.0 - 0.5;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        const double u = (x - cx) / ax, v = (y - cy) / ay;
        const double d = std::sqrt(u * u + v * v);
        if (d > 1.0) continue;
        std::uint32_t c = 0xFF8A8A8A;  // grey matter
        if (d > 0.78)
          c = 0xFFF4F4F4;  // skull
        else if (std::abs(u) < 0.06 && d < 0.7)
          c = 0xFF5A5A5A;  // midline
        else if (u < -0.2 && u > -0.62 && v > -0.35 && v < 0.3)
          c = 0xFF4A4A4A;  // stroke
        put(x, y, c);
      }
  }
};

Icon frame_icon() {
  Canvas c;
  c.box(0, 0, size, size, 0xFF101418, ink);
  c.slice(3, 2, 29, 30);
  return c.icon;
}

Icon study_icon() {
  Canvas c;
  for (int i = 2; i >= 0; --i) c.box(i * 4, 8 - i * 4, 20 + i * 4, 28 - i * 4 + 4, 0xFF101418, 0xFF9BB7D4);
  c.slice(10, 2, 30, 22);
  return c.icon;
}

Icon monitor_icon() {
  Canvas c;
  c.box(1, 2, 31, 25, 0xFF101418, 0xFF3C4650);
  c.box(2, 3, 30, 24, 0xFF000000, 0xFF000000);
  c.slice(7, 4, 25, 23);
  c.box(13, 25, 19, 28, 0xFF3C4650, 0xFF3C4650);
  c.box(8, 28, 24, 31, 0xFF3C4650, ink);
  return c.icon;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const Icon* icon(std::string_view name) {
  static const std::array<Icon, 3> icons{frame_icon(), study_icon(), monitor_icon()};
  static constexpr std::array<std::string_view, 3> names{"MOJA_IKONA1", "MOJA_IKONA2", "MOJA_IKONA3"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (same_name(names[i], name)) return &icons[i];
  return nullptr;
}

}  // namespace resources
