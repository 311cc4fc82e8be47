// The integer SPIHT coder: coefficients weighted by their level, refined by
// their exact bits, and below bit plane 3 the low bits of the finest bands
// coded band by band with small context models. Lossless when the budget
// allows. A second pair codes a pyramid the caller placed in the work image.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "coding/adaptive_arithmetic.h"
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "coding/spiht_tree.h"
#include "experiments/codec_state.h"
#include "subband/integer_image_bw.h"

namespace {

// One coder's state between calls: the images of both sides, the encoder's descendant maxima in
// values, both file ends and both model sets.
struct Int_Coder {
  Integer_Image_BW encoder_image, values, decoder_image;
  Encoder out;
  Decoder in;
  Spiht_Models encoder_models, decoder_models;
};

// The plain coder and the precomputed copy keep objects of their own.
Int_Coder& plain_coder() {
  // A function-local static, so this object and its files and models outlive each call; encode and
  // decode therefore reset the models on every run.
  static Int_Coder coder;
  return coder;
}
Int_Coder& precomputed_coder() {
  static Int_Coder coder;
  return coder;
}

// The negation is done in long long so that INT_MIN has a magnitude.
inline long long magnitude(int v) { return v < 0 ? -static_cast<long long>(v) : v; }
// Bits needed for |v|: 0 for 0, and 4 for 13 or -13.
inline int bit_length(int v) { return static_cast<int>(std::bit_width(static_cast<unsigned long long>(magnitude(v)))); }

// Serves both directions, with only out or only in set. The encoder picks each symbol from the
// true data and the decoder decodes it with the same model into image, so both walk the same list
// and adapt the same models in step.
class Int_Passes final {
 public:
  Int_Passes(Encoder* out, Decoder* in, Spiht_Models& models, Integer_Image_BW& image, Integer_Image_BW* values,
             const Spiht_Geometry& g, int budget, float f)
      : out_(out), in_(in), models_(models), image_(image), values_(values), g_(g), budget_(budget), f_(f) {}

  // p drops before each use: a top_plane of 10 runs the passes at planes 9 down to 3 and
  // final_stage at 2, while a top_plane of 0 leaves p at -1 and codes nothing.
  void run(int top_plane) {
    list_.clear();
    spiht_add_roots(list_, g_);
    int p = top_plane;
    for (;;) {
      --p;
      if (p < 3) break;
      sorting_pass(p);
      if (done_) return;
      refinement_pass(p);
      if (done_) return;
    }
    if (p >= 0) final_stage(p);
  }

 private:
  bool encoding() const { return out_ != nullptr; }
  int bytes() const { return out_ ? out_->bytes_written() : in_->bytes_read(); }
  // done_ latches, so every later check also ends the coding.
  bool over_budget() {
    if (bytes() >= budget_) done_ = true;
    return done_;
  }
  int code_symbol(int symbol, Adaptive_Model& model) {
    if (out_) {
      out_->code_symbol(symbol, model);
      return symbol;
    }
    return in_->decode_symbol(model);
  }
  int& coefficient(int node, int member) {
    const auto& n = list_[node];
    return image_.at(n.x + spiht_dx[member], n.y + spiht_dy[member]);
  }

  // All member tests come before any descendant test. The second walk also reaches the groups
  // appended at the tail, so a tree that splits is followed down in this same pass.
  void sorting_pass(int p) {
    for (int node = list_.first(); node != -1; node = list_[node].next) {
      if ((list_[node].state & 0x55) == 0x55) continue;
      member_test(node, p);
      if (over_budget()) return;
    }
    for (int node = list_.first(); node != -1; node = list_[node].next) {
      if ((list_[node].state & 0xAA) == 0xAA) continue;
      descendant_test(node, p);
      if (over_budget()) return;
    }
  }

  void member_test(int node, int p) {
    const int level = spiht_code(list_[node].state) >> 1;
    if (p < level) {  // every bit of these coefficients is known
      // The members are marked significant without coding: sorting then skips the node, and
      // refinement gives these members threshold 0, which leaves their values as they are.
      list_[node].state |= 0x55;
      return;
    }
    // A member at level L is significant at plane p when |c| >= 2^(p-L); p 5 and level 2 give 8.
    const int thr = 1 << (p - level);
    const Spiht_Node_Pattern& t = spiht_patterns[0][list_[node].state & 0xFF];
    const int* position = t.position;
    int pattern = 0;
    if (encoding())
      for (int i = 0; i < 4; ++i)
        if (position[i] >= 0 && magnitude(coefficient(node, i)) >= thr) pattern |= 1 << position[i];
    pattern = code_symbol(pattern, models_.a[t.ctx]);
    int count = 0, signs = 0;
    for (int i = 0; i < 4; ++i) {
      if (position[i] < 0 || !(pattern & (1 << position[i]))) continue;
      // The pending bit 16 + 2i, not bit 2i, keeps this pass's refinement off the members it has
      // just found.
      list_[node].state |= 1 << (16 + 2 * i);
      if (encoding() && coefficient(node, i) < 0) signs |= 1 << count;
      ++count;
    }
    if (count == 0) return;
    if (encoding()) {
      out_->code_bits(count, signs);
      return;
    }
    signs = in_->decode_bits(count);
    // A magnitude found at thr lies in [thr, 2 thr - 1], and r is its midpoint rounded down: 11
    // for thr 8, and 1 for thr 1.
    const int r = thr >= 2 ? thr + thr / 2 - 1 : 1;
    int k = 0;
    for (int i = 0; i < 4; ++i) {
      if (position[i] < 0 || !(pattern & (1 << position[i]))) continue;
      coefficient(node, i) = ((signs >> k++) & 1) ? -r : r;
    }
  }

  void descendant_test(int node, int p) {
    const int state = list_[node].state;
    const int low = (state | (state >> 16)) & 0xFF;  // members found in this pass count as significant
    const Spiht_Node_Pattern& t = spiht_patterns[1][low];
    const int* position = t.position;
    int pattern = 0;
    if (encoding()) {
      const auto& n = list_[node];
      for (int i = 0; i < 4; ++i)
        if (position[i] >= 0 && values_->at(n.x + spiht_dx[i], n.y + spiht_dy[i]) > p) pattern |= 1 << position[i];
    }
    // While no member's descendants are significant, one bit in g[c0] first says whether the
    // pattern is empty; a 1 ends the test on both sides.
    if ((low & 0xAA) == 0 && code_symbol(pattern == 0, models_.g[t.c0])) return;
    pattern = code_symbol(pattern, models_.b[t.ctx]);
    for (int i = 0; i < 4; ++i)
      if (position[i] >= 0 && (pattern & (1 << position[i]))) list_[node].state |= 2 << (2 * i);
    for (int i = 0; i < 4; ++i) {
      if (position[i] < 0 || !(pattern & (1 << position[i]))) continue;
      // A copy, because append may grow the pool and move the node.
      const auto n = list_[node];
      const int code = spiht_code(n.state);
      const bool root = code == g_.root_code();
      int cx, cy;
      spiht_child_position(g_, n.x, n.y, i, root, cx, cy);
      const int child = list_.append(cx, cy, spiht_child_state(code, i, root));
      member_test(child, p);
    }
  }

  void refinement_pass(int p) {
    int previous = 0;
    for (int node = list_.first(); node != -1;) {
      if (over_budget()) return;
      int& state = list_[node].state;
      const int level = spiht_code(state) >> 1;
      const int thr = p < level ? 0 : 1 << (p - level);
      if (thr) {
        for (int i = 0; i < 4; ++i) {
          if (!(state & (1 << (2 * i)))) continue;
          int& c = coefficient(node, i);
          if (encoding()) {
            out_->code_bit((magnitude(c) & thr) != 0);
          } else {
            const int bit = in_->decode_bit();
            // Each bit moves the value to the midpoint of the chosen half: at thr 4, an 11 for [8,
            // 15] becomes 13 on a 1 or 9 on a 0; at thr 1 the bit is simply added.
            const int delta = thr >= 2 ? (bit ? thr / 2 : -(thr / 2)) : bit;
            c = c > 0 ? c + delta : c - delta;
          }
        }
      }
      // Merged only after the refinement above, so members found in this pass are refined from the
      // next pass on.
      state = (state | ((state >> 16) & 0xFF)) & 0xFFFF;
      // With thr at most 1 the members have no bits left, and with all descendant bits set no tree
      // is left to split, so the node is unlinked.
      if (thr <= 1 && (state & 0xAA) == 0xAA) {
        node = list_.remove_after(previous);
      } else {
        previous = node;
        node = list_[node].next;
      }
    }
  }

  // Codes the bands whole, coarse to fine. Each scale's two side bands sit at level level12 and
  // its diagonal band one level lower; a band is coded only if its level is at most p, with a
  // equal to p minus that level.
  void final_stage(int p) {
    std::printf("\n  Switching coding method at rate%5.2f bits/pixel.\n\n", static_cast<double>(bytes() * f_));
    std::fflush(stdout);
    int w = g_.root_w, h = g_.root_h, level = g_.depth;
    for (int scale = 0; scale < g_.depth; ++scale) {
      const int level12 = level;
      --level;
      if (level12 <= p && !code_band(0, h, w, h, p - level12)) return;
      if (level12 <= p && !code_band(w, 0, w, h, p - level12)) return;
      if (level <= p && !code_band(w, h, w, h, p - level)) return;
      w *= 2;
      h *= 2;
    }
  }

  // One band in one sweep; false when the budget ended the coding.
  bool code_band(int x0, int y0, int bw, int bh, int a) {
    // thr is the threshold of plane p + 1, the last plane the passes coded; it is 4 for an a of 1.
    // Smaller magnitudes are coded whole, larger ones by their low a + 1 bits.
    const int thr = 1 << (a + 1);
    Adaptive_Model p_models[5], q_models[5];
    for (auto& m : p_models) m.set_alphabet(2 * thr - 1);
    for (auto& m : q_models) m.set_alphabet(thr);
    int ctx = 0, previous = 0, current = 0;
    for (int cx = 0; cx < bw; ++cx) {
      for (int k = 0; k < bh; ++k) {
        // Even columns run upward and odd ones downward, so consecutive coefficients are
        // neighbours.
        const int cy = (cx % 2 == 0) ? bh - 1 - k : k;
        int& v = image_.at(x0 + cx, y0 + cy);
        if (encoding()) {
          // With thr 4, values -3 to 3 become symbols 0 to 6.
          if (magnitude(v) < thr)
            out_->code_symbol(v + thr - 1, p_models[ctx]);
          else
            out_->code_symbol(static_cast<int>(magnitude(v) % thr), q_models[ctx]);
        } else if (magnitude(v) < thr) {
          v = in_->decode_symbol(p_models[ctx]) - (thr - 1);
        } else {
          const int m = in_->decode_symbol(q_models[ctx]);
          // The decoder holds the value with its low bits cleared plus thr/2 - 1. For 14 at thr 4
          // it holds 13, m is 2, and 13 + 2 - 1 gives 14.
          v = v > 0 ? v + m - (thr / 2 - 1) : v - m + (thr / 2 - 1);
        }
        if (over_budget()) return false;
        previous = current;
        current = bit_length(v);
        // The context is the mean bit length of the last two coefficients, capped at 4.
        ctx = std::min(4, (current + previous) >> 1);
      }
    }
    return true;
  }

  Encoder* out_;
  Decoder* in_;
  Spiht_Models& models_;
  Integer_Image_BW& image_;
  Integer_Image_BW* values_;
  Spiht_Geometry g_;
  int budget_;
  float f_;
  bool done_ = false;
  Spiht_Group_List list_;
};

float rate_factor(int width, int height) { return static_cast<float>(8.0 / (static_cast<double>(width) * height)); }

int encode(Int_Coder& c, std::uint16_t rows, int eight_bit) {
  const Spiht_Encoding run = spiht_encoding(rows, eight_bit, true);
  const std::string name = Codec_Buffers.input_path;
  c.encoder_image.read(run.width, run.height, name.c_str(), run.bytes);
  c.encoder_image.transform(0);
  const auto [pw, ph] = c.encoder_image.padded_size();
  const Spiht_Geometry g = spiht_geometry(pw, ph);
  c.values.reset(pw / 2, ph / 2);
  // Each value is a bit length plus a level, so top is the first plane above all weighted
  // magnitudes. Later, values(x, y) > p tells the descendant test which trees are significant.
  const int top = spiht_descendant_maxima<int>(
      g, [&](int x, int y, int level) { return bit_length(c.encoder_image.at(x, y)) + level; },
      [&](int x, int y) -> int& { return c.values.at(x, y); });
  Spiht_File_Header header;
  header.width = run.width;
  header.height = run.height;
  // Capped at 31, so that 1 << (p - level) stays within int.
  header.top_plane = std::min(top, 31);
  header.bytes = run.bytes;
  header.mean_shift = c.encoder_image.get_mean_shift();
  header.mean = c.encoder_image.get_mean();
  c.encoder_models.set();
  c.out.open(spiht_file_name);
  write_spiht_header(c.out, header, Spiht_Mean_Field::signed_mean);
  Int_Passes passes(&c.out, nullptr, c.encoder_models, c.encoder_image, &c.values, g, run.budget,
                    rate_factor(run.width, run.height));
  passes.run(header.top_plane);
  c.out.close();
  return 1;
}

void decode(Int_Coder& c) {
  const float rate = spiht_decoding_rate(true);
  c.decoder_models.set();
  // A run that a host cut short (a caught fatal end) may have left its file open.
  if (!c.in.is_closed()) c.in.close();
  c.in.open(spiht_file_name);
  const Spiht_File_Header header = read_spiht_header(c.in, Spiht_Mean_Field::signed_mean);
  require_header_of_image(header);
  const int budget = spiht_byte_budget(rate, header.width, header.height);
  c.decoder_image.reset_with_header(header.width, header.height, header.bytes, header.mean, header.mean_shift,
                                    header.smoothing);
  const auto [pw, ph] = c.decoder_image.padded_size();
  Int_Passes passes(nullptr, &c.in, c.decoder_models, c.decoder_image, nullptr, spiht_geometry(pw, ph), budget,
                    rate_factor(header.width, header.height));
  passes.run(header.top_plane);
  c.in.close();
  c.decoder_image.recover();
}

}  // namespace

int spiht_encode_int(std::uint16_t rows, int eight_bit) { return encode(plain_coder(), rows, eight_bit); }

// Compared with the input only when compare_after_decoding is 1; mse_out is written only if it is
// given.
int spiht_decode_int(float* mse_out, std::uint16_t* max_error_out) {
  Int_Coder& c = plain_coder();
  decode(c);
  if (Codec_Buffers.compare_after_decoding == 1) {
    const std::string name = Codec_Buffers.input_path;
    const float mse = c.decoder_image.compare(name.c_str(), max_error_out);
    if (mse_out) *mse_out = mse;
  }
  return 0;
}

int spiht_encode_int_precomputed(std::uint16_t rows, int eight_bit) {
  Codec_Buffers.precomputed = 1;
  Codec_Buffers.precomputed_coder_ran = 1;
  return encode(precomputed_coder(), rows, eight_bit);
}

int spiht_decode_int_precomputed() {
  decode(precomputed_coder());
  return 0;
}
