/*
 * Parses and formats the numbers in the codec dialogs' edits with the C library: the text is cut
 * to the edit's buffer, read with sscanf "%f" and shown back with snprintf "%f".
 */
#include "experiments/codec_dialog_text.h"

#include <cstdio>

std::string cut_text(std::string_view text, std::size_t max_chars) { return std::string(text.substr(0, max_chars)); }

std::optional<float> read_real_text(std::string_view text, std::size_t max_chars, float current) {
  const std::string cut = cut_text(text, max_chars);
  float value = current;
  const int read = std::sscanf(cut.c_str(), "%f", &value);
  if (read == EOF) return std::nullopt;  // nothing but blanks
  return read == 1 ? value : current;
}

bool bit_rate_in_range(float rate) { return rate > 0.0f && rate <= 16.0f; }

std::string real_text(double value) {
  char text[64];
  // 0.5 shows as 0.500000.
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}
