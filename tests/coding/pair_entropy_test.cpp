/*
 * Tests the pair-entropy measure, the pair table and the word table by running known inputs
 * through them and checking hand-computed results. Each entropy check writes its bytes to a
 * temporary file, rewinds it and measures it with the plain or the counted form. The counted form
 * carries a pair count from one call to the next, so the order of calls in the repeated-call test
 * decides its expected values. The word-table tests save and restore the global settings and
 * memory records around each test, setting the megabyte limit before each table is created.
 */
#include "coding/pair_entropy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coding/bit_context.h"
#include "tests/coding/coding_samples.h"

namespace {

using coding_samples::Bytes;

float entropy_of(const Bytes& bytes, bool counted = false) {
  std::FILE* file = std::tmpfile();
  // Empty input skips the write, so no write is issued for a zero-length buffer.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  // After writing, the position sits at the end; without the rewind the measure would see no
  // bytes.
  std::rewind(file);
  const float h = counted ? pair_entropy_counted(file) : pair_entropy(file);
  std::fclose(file);
  return h;
}

Bytes repeated(const std::string& unit, int times) {
  Bytes bytes;
  for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

TEST(PairEntropy, MatchesHandComputedValues) {
  struct Case {
    const char* what;
    Bytes input;
    double bits_per_byte;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0.0},
      {"one byte", {'x'}, 0.0},
      {"abab: every byte fixes the next", repeated("ab", 50), 0.0},
      {"a b a c: after a, b or c once each", coding_samples::text_bytes("abac"), 0.5},
      {"a a b b", coding_samples::text_bytes("aabb"), 0.5},
      // After a: a twice, b once per block (50 and 25 of 75), the rest determined:
      // 75 * H(1/3) / 100 pairs.
      {"aaab x 25", repeated("aaab", 25), 0.6887218755408672},
  };
  // The measure returns a float, so results are compared within 1e-6 rather than exactly.
  for (const auto& c : cases) EXPECT_NEAR(entropy_of(c.input), c.bits_per_byte, 1e-6) << c.what;
}

TEST(PairEntropy, RandomBytesComeNearEightBitsOnLargeFiles) {
  // One megabyte of seeded random bytes; 8 bits per byte is the ceiling, and the pair estimate
  // lands just below it.
  const float h = entropy_of(coding_samples::random_bytes(1 << 20, 3));
  EXPECT_GT(h, 7.8f);
  EXPECT_LT(h, 8.0f);
}

TEST(PairEntropy, RepeatedCallsKeepWorking) {
  // Every one of the 65536 pairs: enough calls of the full table to pass a million slots.
  Bytes all_pairs;
  // Builds 131072 bytes in which each (a, b) pair sits at an even offset.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      all_pairs.push_back(static_cast<std::uint8_t>(a));
      all_pairs.push_back(static_cast<std::uint8_t>(b));
    }
  // 18 calls over 65536 pairs make 1179648 table updates, past 1048576.
  for (int call = 0; call < 18; ++call) EXPECT_GT(entropy_of(all_pairs), 0.0f) << call;
  const Bytes abac = coding_samples::text_bytes("abac");
  EXPECT_NEAR(entropy_of(abac), 0.5, 1e-6);
  // The counted form keeps the pair count of the calls before: 2 bits over 4 + 4 pairs,
  // then over 12.
  EXPECT_NEAR(entropy_of(abac, true), 0.25, 1e-6);
  EXPECT_NEAR(entropy_of(abac, true), 2.0 / 12, 1e-6);
  EXPECT_NEAR(entropy_of(abac), 0.5, 1e-6);
}

TEST(PairEntropy, PairTableCountsAndTakes) {
  // Adding one key twice and taking it twice shows that a take returns the count and leaves the
  // slot at zero.
  pair_table_add(0x6261);
  pair_table_add(0x6261);
  EXPECT_EQ(pair_hash(0x6261), 0x6261u);
  EXPECT_EQ(pair_table_take(0x6261), 2);
  EXPECT_EQ(pair_table_take(0x6261), 0);
}

TEST(WordTable, HashesAsComputedOnce) {
  struct Case {
    std::string word;
    int hash;
  };
  const std::vector<Case> cases = {
      {"ab", 59561}, {"kestrova", -173337}, {"hello world", -446925}, {"zzzzzzzzzzzz", -1094059}, {"", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(word_hash(static_cast<int>(c.word.size()), reinterpret_cast<const std::uint8_t*>(c.word.data())), c.hash)
        << c.word;
}

class WordTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings = Sac_Settings;
    saved_memory = Sac_Memory;
    // Each test starts from a zeroed memory record; TearDown puts back the saved one.
    Sac_Memory = {};
  }
  void TearDown() override {
    Sac_Settings = saved_settings;
    Sac_Memory = saved_memory;
  }
  static Bytes word(const std::string& text) {
    // Words are length-prefixed: the first byte holds the length, so the text must stay under 256
    // bytes.
    Bytes w{static_cast<std::uint8_t>(text.size())};
    w.insert(w.end(), text.begin(), text.end());
    return w;
  }
  Sac_Settings_Record saved_settings;
  Sac_Memory_Record saved_memory;
};

using WordTableTest = WordTableFixture;

TEST_F(WordTableTest, NumbersDistinctWordsInOrder) {
  Sac_Settings.memory_limit_mb = 16;
  Word_Table* table = word_table_create();
  ASSERT_NE(table, nullptr);
  std::vector<Bytes> words;
  // Since 7919 and 100003 share no factor, i * 7919 % 100003 differs for each i below 100003, so
  // all 3000 words are distinct; i = 1 gives "word7919".
  for (int i = 0; i < 3000; ++i) words.push_back(word("word" + std::to_string(i * 7919 % 100003)));
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Looking up an absent word returns the number the next add will assign.
    ASSERT_EQ(word_table_lookup(words[i].data(), table), static_cast<int>(i + 1)) << "absent: the next number";
    ASSERT_EQ(word_table_add(words[i].data(), table), static_cast<int>(i + 1));
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(word_table_lookup(words[i].data(), table), static_cast<int>(i + 1));
    int length = 0;
    const std::uint8_t* characters = word_table_get(table, static_cast<int>(i + 1), &length);
    ASSERT_NE(characters, nullptr);
    // The returned pointer is past the length byte, so starting one byte earlier rebuilds the
    // whole prefixed word.
    EXPECT_EQ(Bytes(characters - 1, characters + length), words[i]);
  }
  const Bytes empty = word("");
  // The zero-length word is still stored and numbered, here 3001.
  EXPECT_EQ(word_table_add(empty.data(), table), 3001);
  EXPECT_EQ(word_table_lookup(empty.data(), table), 3001);
  word_table_free(table);
}

TEST_F(WordTableTest, RefusalsKeepTheTableUsable) {
  Sac_Settings.memory_limit_mb = 1;
  Word_Table* table = word_table_create();
  ASSERT_NE(table, nullptr);
  int added = 0;
  for (int i = 0; i < 200000; ++i) {
    const Bytes w = word("a fairly long word to fill the string blocks " + std::to_string(i));
    const int number = word_table_add(w.data(), table);
    // A negative number means the limit refused the word; the loop stops at the first refusal.
    if (number < 0) break;
    EXPECT_EQ(number, i + 1);
    ++added;
  }
  EXPECT_GT(added, 1000);
  EXPECT_LT(added, 200000) << "the 1 MB limit refuses at last";
  const Bytes first = word("a fairly long word to fill the string blocks 0");
  // Words added before the refusal are still found with their numbers.
  EXPECT_EQ(word_table_lookup(first.data(), table), 1);
  word_table_free(table);
}

}  // namespace
