/*
 * Measures the conditional byte entropy of a stream and keeps a numbering of distinct words. Byte
 * pairs are counted in the global pairs table, one owned record per distinct pair.
 * pair_table_entropy then takes every record out, grouped by first byte, so the table ends empty
 * though its slot vector stays until pair_entropy releases it. The word table is an extendible
 * hash: a directory indexed by low hash bits points to buckets of at most ten entries, split on
 * overflow. Words are copied into chained string blocks and reached by number through a growing
 * array, all allocated through limited_malloc and limited_realloc.
 */
#include "coding/pair_entropy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "coding/bit_context.h"

namespace {

constexpr std::uint32_t table_size = 1000000;

struct Pair_Record {
  std::int32_t count = 0;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

// The pair table lives between the calls of pair_entropy_counted.
struct Pair_Table {
  // Indexed by slot; a null pointer is an empty slot.
  std::vector<std::unique_ptr<Pair_Record>> slots;
  std::uint32_t pair_count = 0;
  std::uint32_t free_slots = table_size;  // slots without a record
};

Pair_Table pairs;

[[noreturn]] void out_of_memory() {
  std::fputs("Brak pamieci!", stdout);
  std::fflush(stdout);
  std::exit(1);
}

// Allocates the slot vector on first use; a failed allocation prints a message and exits with
// status 1.
void ensure_slots() {
  if (!pairs.slots.empty()) return;
  try {
    pairs.slots.resize(table_size);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  pairs.free_slots = table_size;
}

// Linear probing from the hash returns the pair's own slot or the first empty one met on the way.
std::uint32_t find_slot(std::uint16_t pair) {
  std::uint32_t slot = pair_hash(pair);
  for (;;) {
    const auto& record = pairs.slots[slot];
    if (!record || (record->first == (pair & 0xFF) && record->second == (pair >> 8))) return slot;
    slot = (slot + 1) % table_size;
  }
}

float count_pairs(std::FILE* in) {
  ensure_slots();
  // The first byte is paired with 0, so every byte read is counted once, with the previous byte as
  // the pair's low (first) byte.
  int previous = 0;
  for (int c; (c = std::getc(in)) != EOF;) {
    pair_table_add(static_cast<std::uint16_t>(previous | (c << 8)));
    ++pairs.pair_count;
    previous = c;
  }
  if (pairs.pair_count == 0) return 0.0f;
  // The table is emptied by pair_table_entropy, while pair_count is left as it stands for the
  // caller.
  return static_cast<float>(pair_table_entropy() / pairs.pair_count);
}

}  // namespace

// Pairs are below 65536, so the remainder is the pair itself and each pair has a slot of its own.
std::uint32_t pair_hash(std::uint16_t pair) { return pair % table_size; }

void pair_table_add(std::uint16_t pair) {
  ensure_slots();
  const std::uint32_t slot = find_slot(pair);
  auto& record = pairs.slots[slot];
  if (!record) {
    // A full table prints a message and exits with status 0.
    if (pairs.free_slots == 0) {
      std::fputs("Przekroczony rozmiar tablicy!\n", stdout);
      std::fflush(stdout);
      std::exit(0);
    }
    // The record starts at 0 and is counted by the increment below, on the same path as an
    // existing one.
    record.reset(new (std::nothrow)
                     Pair_Record{0, static_cast<std::uint8_t>(pair & 0xFF), static_cast<std::uint8_t>(pair >> 8)});
    if (!record) out_of_memory();
    --pairs.free_slots;
  }
  ++record->count;
}

std::int32_t pair_table_take(std::uint16_t pair) {
  if (pairs.slots.empty()) return 0;
  auto& record = pairs.slots[find_slot(pair)];
  if (!record) return 0;
  const std::int32_t count = record->count;
  record.reset();
  ++pairs.free_slots;
  return count;
}

// Sum over first bytes a of -sum n(a, y) log2(n(a, y) / t(a)), in bits (not yet divided by
// the pair count). Every pair is taken out of the table.
double pair_table_entropy() {
  double sum = 0.0;
  for (std::uint32_t slot = 0; slot < pairs.slots.size(); ++slot) {
    // Taking all 256 pairs that start with a removes them, so later slots with the same first byte
    // are empty and each first byte is summed once.
    if (!pairs.slots[slot]) continue;
    const int a = pairs.slots[slot]->first;
    std::int32_t counts[256];
    std::int64_t t = 0;
    for (int y = 0; y < 256; ++y) {
      counts[y] = pair_table_take(static_cast<std::uint16_t>(a | (y << 8)));
      t += counts[y];
    }
    // Example: a followed twice by x and twice by y gives t = 4 and two terms of 2 ln 0.5, which
    // the final division by -ln 2 turns into 4 bits.
    for (int y = 0; y < 256; ++y)
      if (counts[y] > 0) sum += counts[y] * std::log(static_cast<double>(counts[y]) / static_cast<double>(t));
  }
  return -sum / std::log(2.0);
}

float pair_entropy(std::FILE* in) {
  pairs.pair_count = 0;
  const float entropy = count_pairs(in);
  // Frees the slot memory itself, not just the records, so the next call allocates afresh.
  pairs.slots.clear();
  pairs.slots.shrink_to_fit();
  pairs.free_slots = table_size;
  return entropy;
}

// Each call measures only the pairs it reads, since the last entropy emptied the table, but
// divides by the pair count summed over every call since pair_entropy last reset it.
float pair_entropy_counted(std::FILE* in) { return count_pairs(in); }

// Word table.

int word_hash(int length, const std::uint8_t* characters) {
  std::uint32_t h = 0;  // signed 32-bit arithmetic that wraps
  for (int i = 0; i < length; ++i) h = h * 613u + characters[i];
  // A sum with its top bit set stays negative after %, and hash_of turns it into a large unsigned
  // value whose low bits still pick the bucket.
  const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(length) + h);
  return sum % 1111151;
}

namespace {

constexpr int bucket_entries = 10;
constexpr int string_block_size = 1024;
constexpr int buckets_per_block = 100;

struct Word_Entry {
  const std::uint8_t* word = nullptr;
  int number = 0;
};

struct Bucket {
  // Every entry of the bucket shares the low depth bits of its hash.
  int depth = 0;
  int count = 0;
  Word_Entry entries[bucket_entries];
};

struct String_Block {
  String_Block* next = nullptr;
  int used = 0;
  std::uint8_t characters[string_block_size];
};

struct Bucket_Block {
  Bucket_Block* next = nullptr;
  int used = 0;
  Bucket buckets[buckets_per_block];
};

template <typename T>
T* limited_new() {
  void* memory = limited_malloc(sizeof(T));
  return memory ? new (memory) T : nullptr;
}

}  // namespace

struct Word_Table {
  // The directory has 2^directory_bits slots; a bucket of smaller depth is pointed to by several
  // of them.
  int directory_bits = 0;
  int bucket_count = 0;
  // Words are numbered from 1, and words[number - 1] points to the stored copy.
  int next_number = 1;
  Bucket** directory = nullptr;
  String_Block* string_blocks = nullptr;
  const std::uint8_t** words = nullptr;
  // Slots in words; doubled when next_number exceeds it.
  int capacity = 100;
  Bucket_Block* bucket_blocks = nullptr;
};

namespace {

Bucket* new_bucket(Word_Table* table, int depth) {
  // Buckets are carved from blocks of 100; a new block goes to the list head, where the next
  // bucket is taken.
  if (!table->bucket_blocks || table->bucket_blocks->used == buckets_per_block) {
    auto* block = limited_new<Bucket_Block>();
    if (!block) return nullptr;
    block->next = table->bucket_blocks;
    table->bucket_blocks = block;
  }
  Bucket* bucket = &table->bucket_blocks->buckets[table->bucket_blocks->used++];
  bucket->depth = depth;
  bucket->count = 0;
  ++table->bucket_count;
  return bucket;
}

const std::uint8_t* store_word(Word_Table* table, const std::uint8_t* word) {
  // The size includes the length byte, which is copied with the characters.
  const int size = word[0] + 1;
  String_Block* block = table->string_blocks;
  // A word that would not leave a spare byte in the current block opens a new one, leaving the old
  // block's rest unused; a word of at most 256 bytes always fits a fresh block.
  if (!block || size >= string_block_size - block->used) {
    block = limited_new<String_Block>();
    if (!block) return nullptr;
    block->next = table->string_blocks;
    table->string_blocks = block;
  }
  std::uint8_t* copy = block->characters + block->used;
  std::memcpy(copy, word, static_cast<std::size_t>(size));
  block->used += size;
  return copy;
}

std::uint32_t hash_of(const std::uint8_t* word) { return static_cast<std::uint32_t>(word_hash(word[0], word + 1)); }

Bucket*& bucket_for(Word_Table* table, std::uint32_t hash) {
  return table->directory[hash & ((std::uint32_t{1} << table->directory_bits) - 1)];
}

bool same_word(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// Splits a full bucket one bit deeper; false when the account refuses.
bool split(Word_Table* table, Bucket* bucket, std::uint32_t hash) {
  const int d = bucket->depth;
  // Depth stops at 30 so the shifts below stay within 32 bits.
  if (d >= 30) return false;
  // Doubling copies the first half into the second, so slots i and i + half point to the same
  // bucket as before.
  if (table->directory_bits < d + 1) {
    const std::size_t half = std::size_t{1} << table->directory_bits;
    auto* grown = static_cast<Bucket**>(limited_realloc(table->directory, 2 * half * sizeof(Bucket*)));
    if (!grown) return false;
    std::memcpy(grown + half, grown, half * sizeof(Bucket*));
    table->directory = grown;
    ++table->directory_bits;
  }
  Bucket* fresh = new_bucket(table, d + 1);
  if (!fresh) return false;
  bucket->depth = d + 1;
  int kept = 0;
  for (int i = 0; i < bucket->count; ++i) {
    const Word_Entry entry = bucket->entries[i];
    // Entries whose hash has bit d set move to the fresh bucket; if all ten agree, one side stays
    // full and word_table_add splits again.
    if ((hash_of(entry.word) >> d) & 1u)
      fresh->entries[fresh->count++] = entry;
    else
      bucket->entries[kept++] = entry;
  }
  bucket->count = kept;
  // Example: d = 0 with a one-slot directory grows it to two; pattern is 1, so slot 1 goes to the
  // fresh bucket and slot 0 keeps the old one.
  const std::uint32_t pattern = (hash & ((std::uint32_t{1} << d) - 1)) | (std::uint32_t{1} << d);
  const std::size_t entries = std::size_t{1} << table->directory_bits;
  for (std::size_t i = 0; i < entries; ++i)
    if ((i & ((std::uint32_t{1} << (d + 1)) - 1)) == pattern) table->directory[i] = fresh;
  return true;
}

}  // namespace

Word_Table* word_table_create() {
  auto* table = limited_new<Word_Table>();
  if (!table) return nullptr;
  table->directory = static_cast<Bucket**>(limited_malloc(sizeof(Bucket*)));
  table->words = static_cast<const std::uint8_t**>(limited_malloc(table->capacity * sizeof(std::uint8_t*)));
  // On any failed allocation everything made so far is freed; word_table_free accepts the null
  // pointers left behind.
  Bucket* first = table->directory && table->words ? new_bucket(table, 0) : nullptr;
  if (!first) {
    word_table_free(table);
    return nullptr;
  }
  table->directory[0] = first;
  return table;
}

int word_table_lookup(const std::uint8_t* word, Word_Table* table) {
  const Bucket* bucket = bucket_for(table, hash_of(word));
  for (int i = 0; i < bucket->count; ++i)
    if (same_word(bucket->entries[i].word, word)) return bucket->entries[i].number;
  // This is the number word_table_add would give the word next; nothing is added.
  return table->next_number;
}

// The word is not looked up first, so adding it twice gives it two numbers.
int word_table_add(const std::uint8_t* word, Word_Table* table) {
  const std::uint32_t hash = hash_of(word);
  for (;;) {
    // Each pass asks limited_reserve for 16 first; a negative answer ends the add with -1.
    if (limited_reserve(16) < 0) return -1;
    Bucket* bucket = bucket_for(table, hash);
    if (bucket->count < bucket_entries) {
      // Example: with capacity 100, the 101st word finds next_number 101 and doubles the array to
      // 200.
      if (table->next_number > table->capacity) {
        auto* grown = static_cast<const std::uint8_t**>(
            limited_realloc(table->words, 2 * static_cast<std::size_t>(table->capacity) * sizeof(std::uint8_t*)));
        if (!grown) return -1;
        table->words = grown;
        table->capacity *= 2;
      }
      const std::uint8_t* stored = store_word(table, word);
      if (!stored) return -1;
      const int number = table->next_number++;
      bucket->entries[bucket->count++] = {stored, number};
      table->words[number - 1] = stored;
      return number;
    }
    if (!split(table, bucket, hash)) return -1;
  }
}

const std::uint8_t* word_table_get(Word_Table* table, int number, int* length) {
  // The characters returned follow the length byte, which goes to *length when a pointer is given.
  if (number < 1 || number >= table->next_number) return nullptr;
  const std::uint8_t* word = table->words[number - 1];
  if (length) *length = word[0];
  return word + 1;
}

void word_table_free(Word_Table* table) {
  if (!table) return;
  for (String_Block* b = table->string_blocks; b;) {
    String_Block* next = b->next;
    std::free(b);
    b = next;
  }
  for (Bucket_Block* b = table->bucket_blocks; b;) {
    Bucket_Block* next = b->next;
    std::free(b);
    b = next;
  }
  std::free(table->directory);
  std::free(table->words);
  std::free(table);
}
