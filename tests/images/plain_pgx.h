// A plain PGX reader for the tests, written from the format alone and sharing nothing with
// the program's loader: "PG", the byte order ("ML" most significant byte first, "LM"
// least), an optional sign ('-': each byte or word a two's complement number, as OpenJPEG
// writes them), the depth, width and height on the first line, then one byte a sample up
// to 8 bits and two above. A file that holds another number of bytes is not read.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace plain_pgx {

struct Image {
  bool ok = false;
  std::string header;  // the first line with its line feed
  bool is_signed = false;
  int depth = 0, width = 0, height = 0;
  std::vector<int> values;  // as the file means them, signed ones with their sign
};

inline Image read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Image image;
  const std::size_t line_end = bytes.find('\n');
  if (bytes.rfind("PG", 0) != 0 || line_end == std::string::npos) return image;
  image.header = bytes.substr(0, line_end + 1);
  std::istringstream fields(bytes.substr(2, line_end - 2));
  std::string order;
  fields >> order >> std::ws;
  if (order != "ML" && order != "LM") return image;
  if (fields.peek() == '+' || fields.peek() == '-') image.is_signed = fields.get() == '-';
  fields >> image.depth >> image.width >> image.height;
  if (!fields || image.depth < 1 || image.depth > 16 || image.width < 1 || image.height < 1) return image;
  const std::size_t size = image.depth > 8 ? 2 : 1;
  const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
  const std::string data = bytes.substr(line_end + 1);
  if (data.size() != count * size) return image;
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = [&](std::size_t k) { return int(static_cast<unsigned char>(data[i * size + k])); };
    int v = size == 1 ? byte(0) : order == "ML" ? byte(0) << 8 | byte(1) : byte(1) << 8 | byte(0);
    if (image.is_signed && v >= 1 << (8 * size - 1)) v -= 1 << (8 * size);
    image.values.push_back(v);
  }
  image.ok = true;
  return image;
}

}  // namespace plain_pgx
