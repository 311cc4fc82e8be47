// Reading the texts the codec dialogs' edits hold, as their OK tests do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A real number typed into an edit read into a buffer of max_chars characters:
// empty when the text is empty or only blanks (refused); `current` when it holds
// no number; else the number at its start ("0.7x" reads 0.7).
std::optional<float> read_real_text(std::string_view text, std::size_t max_chars, float current);

// The text cut as a buffer of max_chars characters would hold it.
std::string cut_text(std::string_view text, std::size_t max_chars);

// Whether the tests 0 < rate <= 16 of the SPIHT and JPEG 2000 rates pass.
bool bit_rate_in_range(float rate);

// The number shown in an edit with "%f".
std::string real_text(double value);
