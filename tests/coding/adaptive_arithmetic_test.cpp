/*
 * Tests the adaptive arithmetic Encoder, Decoder and Adaptive_Model. They cover the exact bytes of
 * an empty stream, model halving and reordering, round trips of mixed symbols, raw bits and single
 * bits, and truncation of wide values. They also check compression against empirical entropy,
 * counted temporary files, truncated and corrupt input, and each fatal message. Encoding and
 * decoding are driven by one shared item list over models that start from the same alphabets, so
 * both sides adapt in step.
 */
#include "coding/adaptive_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "subband/fatal_error.h"
#include "tests/support/test_support.h"

namespace {

// A missing file reads as an empty vector.
std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Even an empty stream has its 'o' magic byte and one closing byte.
TEST(AdaptiveArithmetic, EmptyFileIsMagicAndTerminationByte) {
  test_support::Temp_Dir dir;
  Encoder encoder;
  encoder.open(dir.file("e.o").c_str());
  encoder.close();
  EXPECT_EQ(encoder.bytes_written(), 2);
  EXPECT_EQ(file_bytes(dir.file("e.o")), (std::vector<unsigned char>{0x6F, 0x02}));
}

// update takes a model index. After 124 updates, index 1 holds 125 of a total 128. The next update
// halves 125 to 63 (the others stay 1) and then counts it, giving 64 and a total of 67.
TEST(AdaptiveArithmetic, ModelHalvesAtItsLimitAndMovesSymbolsForward) {
  Adaptive_Model model;
  model.set_alphabet(4);
  EXPECT_EQ(model.max_frequency, 128);
  EXPECT_EQ(model.cum_freq[0], 4);
  for (int i = 0; i < 124; ++i) model.update(1);
  EXPECT_EQ(model.cum_freq[0], 128);
  model.update(1);  // halves (rounding up), then counts
  EXPECT_EQ(model.freq[1], 64);
  EXPECT_EQ(model.freq[2], 1);
  EXPECT_EQ(model.cum_freq[0], 67);

  model.set_alphabet(4);  // same size: counts back to 1
  EXPECT_EQ(model.cum_freq[0], 4);
  model.update(3);  // equal to its lower neighbours: swapped with index 1
  // Index 3 held symbol 2 and index 1 held symbol 0; after the swap the count lands on index 1, so
  // freq[1] is 2 and the total is 5.
  EXPECT_EQ(model.index_to_symbol[1], 2);
  EXPECT_EQ(model.index_to_symbol[3], 0);
  EXPECT_EQ(model.symbol_to_index[2], 1);
  EXPECT_EQ(model.symbol_to_index[0], 3);
  EXPECT_EQ(model.freq[1], 2);
  EXPECT_EQ(model.cum_freq[0], 5);

  Adaptive_Model large;
  large.set_alphabet(1024);
  // The frequency limit grows with the alphabet: 128 for 4 symbols, 16383 for 1024.
  EXPECT_EQ(large.max_frequency, 16383);
}

// One coded item. For bits items the model field is the bit width; for single bits it is unused.
struct Item {
  enum Kind { symbol, bits, bit } kind;
  int model;  // symbol: model index; bits: width
  int value;
};

// Separate model vectors are needed for the two directions, because coding adapts the models it is
// given.
void encode_items(const std::string& path, std::vector<Adaptive_Model>& models, const std::vector<Item>& items) {
  Encoder encoder;
  encoder.open(path.c_str());
  for (const Item& item : items) {
    if (item.kind == Item::symbol) encoder.code_symbol(item.value, models[item.model]);
    if (item.kind == Item::bits) encoder.code_bits(item.model, item.value);
    if (item.kind == Item::bit) encoder.code_bit(item.value);
  }
  encoder.close();
}

std::vector<int> decode_items(const std::string& path, std::vector<Adaptive_Model>& models,
                              const std::vector<Item>& items) {
  Decoder decoder;
  decoder.open(path.c_str());
  std::vector<int> values;
  for (const Item& item : items) {
    if (item.kind == Item::symbol) values.push_back(decoder.decode_symbol(models[item.model]));
    if (item.kind == Item::bits) values.push_back(decoder.decode_bits(item.model));
    if (item.kind == Item::bit) values.push_back(decoder.decode_bit());
  }
  decoder.close();
  return values;
}

std::vector<Adaptive_Model> fresh_models(const std::vector<int>& sizes) {
  std::vector<Adaptive_Model> models(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) models[i].set_alphabet(sizes[i]);
  return models;
}

// Six kinds are drawn evenly: symbol values are capped inside each alphabet (2, 16, 1024, 7), and
// raw bits have widths 1..14 with values below 2^width.
TEST(AdaptiveArithmetic, MixedStreamsRoundTrip) {
  test_support::Temp_Dir dir;
  const std::vector<int> sizes = {2, 16, 1024, 7};
  std::mt19937 random(11);
  std::vector<Item> items;
  std::geometric_distribution<int> skew(0.3);
  for (int i = 0; i < 60000; ++i) {
    switch (random() % 6) {
      case 0: items.push_back({Item::symbol, 0, skew(random) > 3 ? 1 : 0}); break;
      case 1: items.push_back({Item::symbol, 1, std::min(15, skew(random))}); break;
      case 2: items.push_back({Item::symbol, 2, static_cast<int>(random() % 1024)}); break;
      case 3: items.push_back({Item::symbol, 3, std::min(6, skew(random))}); break;
      case 4: {
        const int n = 1 + static_cast<int>(random() % 14);
        // 1u keeps the shift unsigned; with n at most 14 the value fits an int.
        items.push_back({Item::bits, n, static_cast<int>(random() % (1u << n))});
        break;
      }
      default: items.push_back({Item::bit, 0, static_cast<int>(random() % 2)});
    }
  }
  std::vector<Adaptive_Model> encoder_models = fresh_models(sizes), decoder_models = fresh_models(sizes);
  encode_items(dir.file("m.o"), encoder_models, items);
  const std::vector<int> decoded = decode_items(dir.file("m.o"), decoder_models, items);
  ASSERT_EQ(decoded.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(decoded[i], items[i].value) << "item " << i;

  // The same sequence from reset models gives the same bytes.
  std::vector<Adaptive_Model> again = fresh_models(sizes);
  encode_items(dir.file("m2.o"), again, items);
  EXPECT_EQ(file_bytes(dir.file("m.o")), file_bytes(dir.file("m2.o")));
}

TEST(AdaptiveArithmetic, ValueWiderThanItsBitsIsTakenModulo) {
  test_support::Temp_Dir dir;
  Encoder encoder;
  encoder.open(dir.file("v.o").c_str());
  // Only the low 4 bits of 0x5B, that is 0xB, are coded.
  encoder.code_bits(4, 0x5B);
  encoder.close();
  Decoder decoder;
  decoder.open(dir.file("v.o").c_str());
  EXPECT_EQ(decoder.decode_bits(4), 0xB);
  decoder.close();
}

// Adaptive arithmetic coding of a memoryless source comes within a few percent
// of the source's empirical entropy (Witten, Neal and Cleary 1987).
TEST(AdaptiveArithmetic, SkewedStreamNearItsEntropy) {
  test_support::Temp_Dir dir;
  std::mt19937 random(5);
  std::geometric_distribution<int> skew(0.25);
  const int count = 200000;
  std::vector<Item> items;
  std::map<int, int> histogram;
  for (int i = 0; i < count; ++i) {
    const int s = std::min(255, skew(random));
    items.push_back({Item::symbol, 0, s});
    ++histogram[s];
  }
  double entropy_bits = 0;
  // The empirical entropy in bits is the sum of -n*log2(n/count) over the observed symbols.
  for (const auto& [symbol, n] : histogram) entropy_bits -= n * std::log2(static_cast<double>(n) / count);
  std::vector<Adaptive_Model> models = fresh_models({256});
  encode_items(dir.file("s.o"), models, items);
  const double coded_bits = 8.0 * static_cast<double>(std::filesystem::file_size(dir.file("s.o")));
  EXPECT_LT(coded_bits, entropy_bits * 1.03);
  EXPECT_GT(coded_bits, entropy_bits * 0.99);

  // A uniform stream costs its full width.
  std::vector<Item> uniform;
  for (int i = 0; i < count; ++i) uniform.push_back({Item::symbol, 0, static_cast<int>(random() % 256)});
  models = fresh_models({256});
  encode_items(dir.file("u.o"), models, uniform);
  const double uniform_bits = 8.0 * static_cast<double>(std::filesystem::file_size(dir.file("u.o")));
  EXPECT_GT(uniform_bits, 8.0 * count * 0.99);
  EXPECT_LT(uniform_bits, 8.0 * count * 1.03);
  std::vector<Adaptive_Model> decoder_models = fresh_models({256});
  const std::vector<int> decoded = decode_items(dir.file("u.o"), decoder_models, uniform);
  for (int i = 0; i < count; ++i) ASSERT_EQ(decoded[i], uniform[i].value);
}

TEST(AdaptiveArithmetic, CountedFileClosesItselfAfterItsItems) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("c.s");
  Encoder encoder;
  encoder.open_temporary();
  // Raw bits count as items: five calls give a stored count of five.
  for (int i = 0; i < 5; ++i) encoder.code_bits(3, i);
  encoder.close_to_file(path.c_str());
  const std::vector<unsigned char> bytes = file_bytes(path);
  ASSERT_GE(bytes.size(), 5u);
  // A counted file starts with 'S' and a four-byte item count, high byte first.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 5),
            (std::vector<unsigned char>{'S', 0, 0, 0, 5}));
  Decoder decoder;
  decoder.open(path.c_str());
  EXPECT_EQ(decoder.symbol_limit, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(decoder.decode_bits(3), i);
  // The decoder closes itself after its fifth item, so a sixth read is fatal.
  EXPECT_TRUE(decoder.is_closed());
  EXPECT_EXIT(decoder.decode_bit(), ::testing::ExitedWithCode(fatal_exit_code), "< Decoder > file already closed");
}

// A truncated file yields 1 bits for 14 missing bytes; the 15th read is fatal.
TEST(AdaptiveArithmetic, TruncatedFileIsFatalAfterFourteenMissingBytes) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("t.o");
  write_bytes(path, {'o'});
  Decoder decoder;
  decoder.open(path.c_str());  // reads 2 missing bytes already
  EXPECT_EQ(decoder.bytes_read(), 3);
  // While missing bytes remain, the decoder keeps returning 1 bits; the 64 further reads run into
  // the fatal end of file.
  for (int i = 0; i < 8 * 12 - 2; ++i) ASSERT_EQ(decoder.decode_bit(), 1);
  EXPECT_EXIT(
      {
        for (int i = 0; i < 64; ++i) decoder.decode_bit();
      },
      ::testing::ExitedWithCode(fatal_exit_code), "< Decoder > end of file reached");
}

// Random bodies behind a valid magic byte must end in one of the two fatal messages; reaching
// std::exit(0) instead fails the exit-code check.
TEST(AdaptiveArithmetic, CorruptStreamsNeverReadPastTheFile) {
  test_support::Temp_Dir dir;
  std::mt19937 random(21);
  const std::string path = dir.file("x.o");
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<unsigned char> bytes = {'o'};
    for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<unsigned char>(random()));
    write_bytes(path, bytes);
    EXPECT_EXIT(
        {
          Adaptive_Model model;
          model.set_alphabet(37);
          Decoder decoder;
          decoder.open(path.c_str());
          for (int i = 0; i < 100000; ++i) decoder.decode_symbol(model);
          std::exit(0);
        },
        ::testing::ExitedWithCode(fatal_exit_code), "< Decoder > end of file reached|invalid < Decoder > file");
  }
}

TEST(AdaptiveArithmetic, FaultsAreFatalWithTheirMessages) {
  test_support::Temp_Dir dir;
  const std::string good = dir.file("g.o");
  {
    Encoder e;
    e.open(good.c_str());
    e.close();
  }
  // 'n' is not a valid magic byte, and short.s has the counted magic but too few bytes for its
  // count.
  write_bytes(dir.file("bad.o"), {'n', 0, 0});
  write_bytes(dir.file("short.s"), {'S', 0, 1});
  // The path lies in a folder that does not exist, so opening it fails for both directions.
  const std::string missing = dir.file("missing/none.o");
  struct Case {
    const char* message;
    std::function<void()> action;
  };
  const std::vector<Case> cases = {
      {"invalid number of < Adaptive_Model > symbols", [] { Adaptive_Model m; m.set_alphabet(1); }},
      {"invalid number of < Adaptive_Model > symbols", [] { Adaptive_Model m; m.set_alphabet(1025); }},
      {"< Encoder > file already open", [&] { Encoder e; e.open(dir.file("a.o").c_str()); e.open(dir.file("b.o").c_str()); }},
      {"< Encoder > cannot write to file", [&] { Encoder e; e.open(missing.c_str()); }},
      {"< Encoder > file already closed", [&] { Encoder e; e.open(dir.file("a.o").c_str()); e.stop(); e.stop(); }},
      {"< Encoder > invalid command to close file", [] { Encoder e; e.open_temporary(); e.close(); }},
      {"< Encoder > invalid close file function", [&] { Encoder e; e.open(dir.file("a.o").c_str()); e.close_to_file(dir.file("b.o").c_str()); }},
      {"< Decoder > file already open", [&] { Decoder d; d.open(good.c_str()); d.open(good.c_str()); }},
      {"< Decoder > cannot read from file", [&] { Decoder d; d.open(missing.c_str()); }},
      {"< Decoder > cannot read from file", [&] { Decoder d; d.open(dir.file("short.s").c_str()); }},
      {"invalid < Decoder > file", [&] { Decoder d; d.open(dir.file("bad.o").c_str()); }},
      {"< Decoder > file already closed", [&] { Decoder d; d.open(good.c_str()); d.close(); d.close(); }},
  };
  // Each action runs in a death test, so every case must end the process with fatal_exit_code and
  // its own message.
  for (const Case& c : cases)
    EXPECT_EXIT(c.action(), ::testing::ExitedWithCode(fatal_exit_code), c.message) << c.message;
}

}  // namespace
