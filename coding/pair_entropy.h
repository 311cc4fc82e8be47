// Two small tools: the first-order conditional entropy of a file from its byte-pair counts,
// and `Word_Table`, an extendible hash table numbering distinct length-prefixed words within
// the memory limit of the shift-add compressor's account.
#pragma once

#include <cstdint>
#include <cstdio>

// Bits per byte of the rest of the file given the byte before (the first byte follows 0).
// An empty rest gives 0. The table is released at the end.
float pair_entropy(std::FILE* in);
// The same, keeping the pair count of earlier calls and the table.
float pair_entropy_counted(std::FILE* in);

// The pair table (a pair is its first byte in the low 8 bits, the second in the high 8).
void pair_table_add(std::uint16_t pair);
std::int32_t pair_table_take(std::uint16_t pair);  // 0 when absent; the pair is removed
double pair_table_entropy();
std::uint32_t pair_hash(std::uint16_t pair);

// A word is one length byte (0..255) followed by that many characters.
int word_hash(int length, const std::uint8_t* characters);

struct Word_Table;
Word_Table* word_table_create();                                     // null when the account refuses
int word_table_lookup(const std::uint8_t* word, Word_Table* table);  // the next number when absent
int word_table_add(const std::uint8_t* word, Word_Table* table);     // -1 when the account refuses
const std::uint8_t* word_table_get(Word_Table* table, int number, int* length);
void word_table_free(Word_Table* table);
