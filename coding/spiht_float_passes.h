// The set-partitioning passes of the two float SPIHT coders (raw bits and
// arithmetic coding), for the encoder and its mirror the decoder: one list of
// 2 x 2 groups, a list of significant coefficients with per-pass marks, and
// the decoder's per-pass reconstruction offsets. The tables grow with the
// passes, so every pass the loop allows has its entries.
#pragma once

#include <vector>

#include "coding/spiht_tree.h"

class Bit_Encoder;
class Bit_Decoder;
class Encoder;
class Decoder;
class Image_BW;

struct Spiht_Float_Io {
  // Raw bits: one of these two; arithmetic coding: one of the next two and the models.
  Bit_Encoder* bit_out = nullptr;
  Bit_Decoder* bit_in = nullptr;
  Encoder* out = nullptr;
  Decoder* in = nullptr;
  Spiht_Models* models = nullptr;
};

class Spiht_Float_Passes final {
 public:
  // maxima: the encoder's descendant maxima (null for a decoder).
  Spiht_Float_Passes(const Spiht_Float_Io& io, Image_BW& image, Image_BW* maxima, const Spiht_Geometry& geometry,
                     int budget, int smoothing);

  // Raw coder: planes down to -32, sorting threshold raised by factor1 per pass.
  void run_raw(int top_plane, float first_threshold, float rate, float factor1);
  // Arithmetic coder: n + 2 passes from 2^n.
  void run_arithmetic(int top_plane);

 private:
  bool encoding() const { return encoding_; }
  bool arithmetic() const { return arithmetic_; }
  int bytes() const;
  bool over_budget();
  int bit(int value);  // writes value or reads a bit
  // Offset of member i of the group at (x, y) in the image's samples.
  int position(int x, int y, int member) const { return x * g_.ph + y + member_offset_[member]; }

  void sorting_pass();
  void refinement_pass(float threshold);
  template <class Coder>
  void refine_encoded(Coder& coder, float t);
  template <class Coder>
  void refine_decoded(Coder& coder, float t);
  void member_test(int node);
  void descendant_test(int node);
  void raw_member_test(int node);
  void raw_descendant_test(int node);
  void pattern_member_test(int node);
  void pattern_descendant_test(int node);
  void make_significant(int node, int member, int negative);
  void add_child(int node, int member);

  Spiht_Float_Io io_;
  bool encoding_;
  bool arithmetic_;
  Image_BW& image_;
  float* samples_;  // the image's samples, column by column
  Image_BW* maxima_;
  int member_offset_[4];  // member offsets in the image
  int maxima_offset_[4];  // and in the maxima
  Spiht_Geometry g_;
  int budget_;
  int smoothing_;
  bool done_ = false;

  Spiht_Group_List list_;
  std::vector<int> lsp_;       // sample offsets x * ph + y, in insertion order
  std::vector<int> marks_;     // LSP size at the start of each refinement pass
  std::vector<float> offset_;  // decoder: reconstruction offset of each sorting pass
  int pass_ = 0;
  float sort_threshold_ = 0;
  float new_value_ = 0;  // decoder: magnitude of a coefficient found in this pass
  double refine_a_ = 0;  // decoder: A of the refinement offsets
};
