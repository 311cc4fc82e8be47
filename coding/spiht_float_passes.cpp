/*
 * Runs the bit-plane passes of the raw-bit and arithmetic float SPIHT coders, with one routine
 * serving both encoder and decoder. A decoder passes false where the encoder passes a decision,
 * and both sides branch on the bit that comes back. A run method clears the group list, seeds it
 * with the roots and, for each plane, sets the sorting threshold and the decoder's reconstruction
 * values. It then does a sorting pass over the list and a refinement pass over earlier LSP
 * entries. done_ is set once the coder's byte count reaches the budget, and it ends the run after
 * the bit that reached it.
 */
#include "coding/spiht_float_passes.h"

#include <bit>
#include <cmath>
#include <new>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "subband/image_bw.h"

Spiht_Float_Passes::Spiht_Float_Passes(const Spiht_Float_Io& io, Image_BW& image, Image_BW* maxima,
                                       const Spiht_Geometry& geometry, int budget, int smoothing)
    : io_(io),
      encoding_(io.bit_out || io.out),
      arithmetic_(io.out || io.in),
      image_(image),
      samples_(image.column(0)),
      maxima_(maxima),
      g_(geometry),
      budget_(budget),
      smoothing_(smoothing) {
  for (int i = 0; i < 4; ++i) {
    // Samples are stored column by column with column height ph, so position() reaches member i of
    // a group with one addition; the maxima image uses its own padded height.
    member_offset_[i] = spiht_dx[i] * g_.ph + spiht_dy[i];
    maxima_offset_[i] = maxima ? spiht_dx[i] * maxima->padded_height + spiht_dy[i] : 0;
  }
  try {
    // Reserves one entry per padded sample; a failed allocation is reported through require_memory
    // rather than thrown on.
    lsp_.reserve(static_cast<std::size_t>(g_.pw) * g_.ph);
  } catch (const std::bad_alloc&) {
    require_memory(nullptr, "LSP");
  }
}

int Spiht_Float_Passes::bytes() const {
  // Counts bytes on the one coder set in io_; when none of the first three is set, the arithmetic
  // decoder is used.
  if (io_.bit_out) return io_.bit_out->bytes_written();
  if (io_.bit_in) return io_.bit_in->bytes_read();
  if (io_.out) return io_.out->bytes_written();
  return io_.in->bytes_read();
}

bool Spiht_Float_Passes::over_budget() {
  // done_ stays true once set, so every later check, and with it the run loops, stops.
  if (bytes() >= budget_) done_ = true;
  return done_;
}

int Spiht_Float_Passes::bit(int value) {
  // Returns the coded bit on the encoder and the read bit on the decoder, so callers branch on the
  // result alike on both sides.
  if (io_.bit_out) return io_.bit_out->put_bit(value);
  if (io_.bit_in) return io_.bit_in->get_bit();
  if (io_.out) return io_.out->code_bit(value);
  return io_.in->decode_bit();
}

void Spiht_Float_Passes::run_raw(int top_plane, float first_threshold, float rate, float factor1) {
  list_.clear();
  spiht_add_roots(list_, g_);
  // This is the decoder's A for the refinement offsets; with smoothing 0 it is 0, and each offset
  // moves to half the step.
  refine_a_ = 0.07 * smoothing_;
  float t = first_threshold;
  // One pass per plane, from top_plane - 1 down to -32, so at most top_plane + 32 passes.
  for (int plane = top_plane - 1; plane >= -32; --plane) {
    // For pass 2, factor1 0.5 and rate 1 the threshold is (2 × 0.5 / 1 + 1) × t = 2t; factor1 0
    // leaves it at t. Refinement still uses t.
    sort_threshold_ = static_cast<float>(((static_cast<double>(pass_) * factor1) / rate + 1.0) * t);
    // The decoder places a new coefficient at the threshold plus this offset: smoothing 0 and
    // threshold 8 give offset 4 and magnitude 12.
    offset_.push_back(static_cast<float>((0.5 - 0.02 * smoothing_) * sort_threshold_));
    new_value_ = offset_.back() + sort_threshold_;
    sorting_pass();
    if (done_) return;
    refinement_pass(t);
    if (done_) return;
    // pass_ counts completed passes and indexes marks_ and offset_, which gain one entry per pass.
    ++pass_;
    t /= 2;
  }
}

void Spiht_Float_Passes::run_arithmetic(int top_plane) {
  list_.clear();
  spiht_add_roots(list_, g_);
  refine_a_ = 0.25 + 0.07 * smoothing_;
  float t = std::ldexp(1.0f, top_plane);
  // Planes run from 2^top_plane down to 2^-2, which makes top_plane + 2 passes.
  for (int plane = top_plane - 1; plane >= -2; --plane) {
    sort_threshold_ = t;
    // With t = 8 and smoothing 0 the offset is 3.04, so new coefficients decode to 11.04.
    offset_.push_back(static_cast<float>((0.38 - 0.02 * smoothing_) * t));
    new_value_ = offset_.back() + t;
    sorting_pass();
    if (done_) return;
    refinement_pass(t);
    if (done_) return;
    ++pass_;
    t /= 2;
  }
}

void Spiht_Float_Passes::sorting_pass() {
  for (int node = list_.first(); node != -1; node = list_[node].next) {
    // Bits 0, 2, 4 and 6 mark significant members; a group with all four set has no member left to
    // test.
    if ((list_[node].state & 0x55) == 0x55) continue;
    member_test(node);
    if (over_budget()) return;
  }
  int previous = 0;
  // Child groups that descendant tests append are reached by this loop in the same pass.
  for (int node = list_.first(); node != -1;) {
    // Odd bits mark members whose descendants were found significant; only groups with one of
    // these bits still clear are tested.
    if ((list_[node].state & 0xAA) != 0xAA) {
      descendant_test(node);
      if (over_budget()) return;
    }
    // With all eight bits set a group has nothing left to code and leaves the list; remove_after
    // gives the next node, and previous stays where it was.
    if ((list_[node].state & 0xFF) == 0xFF) {
      node = list_.remove_after(previous);
    } else {
      previous = node;
      node = list_[node].next;
    }
  }
}

namespace {

// The refinement loops call their coder directly.
int put(Bit_Encoder& out, int bit) { return out.put_bit(bit); }
int put(Encoder& out, int bit) { return out.code_bit(bit); }
int take(Bit_Decoder& in) { return in.get_bit(); }
int take(Decoder& in) { return in.decode_bit(); }
int bytes_of(const Bit_Encoder& out) { return out.bytes_written(); }
int bytes_of(const Encoder& out) { return out.bytes_written(); }
int bytes_of(const Bit_Decoder& in) { return in.bytes_read(); }
int bytes_of(const Decoder& in) { return in.bytes_read(); }

}  // namespace

void Spiht_Float_Passes::refinement_pass(float t) {
  // Records the LSP size after this pass's sorting, which is the end of the entries found in pass
  // pass_.
  marks_.push_back(static_cast<int>(lsp_.size()));
  // In the first pass there are no earlier entries to refine.
  if (pass_ == 0) return;
  if (io_.bit_out)
    refine_encoded(*io_.bit_out, t);
  else if (io_.out)
    refine_encoded(*io_.out, t);
  else if (io_.bit_in)
    refine_decoded(*io_.bit_in, t);
  else
    refine_decoded(*io_.in, t);
}

template <class Coder>
void Spiht_Float_Passes::refine_encoded(Coder& coder, float t) {
  // Only entries found in earlier passes are refined, namely those before marks_[pass_ - 1].
  const int end = marks_[pass_ - 1];
  for (int j = 0; j < end; ++j) {
    // On the encoder the sample holds the residual above the thresholds already coded, so each bit
    // says whether it reaches t, and a 1 takes t off.
    float& r = samples_[lsp_[j]];
    if (put(coder, r >= t)) r -= t;
    // The decoder makes the same check after each bit.
    if (bytes_of(coder) >= budget_) {
      done_ = true;
      return;
    }
  }
}

template <class Coder>
void Spiht_Float_Passes::refine_decoded(Coder& coder, float t) {
  int start = 0;
  for (int i = 0; i < pass_; ++i) {
    // Entries from pass i move by (0.5 - A / q²) × t, with q = pass_ + 1 - i.
    const float q = static_cast<float>(pass_ + 1 - i);
    // Arithmetic coder, smoothing 0: a coefficient found at t = 8 decodes to 11.04 with offset
    // 3.04. In pass 1 at t = 4, q = 2, moved = 1.75, down = -1.29 and up = 2.71, giving 13.75 (8 +
    // 4 + 1.75) for a 1 and 9.75 for a 0.
    const float moved = static_cast<float>((0.5 - refine_a_ / static_cast<double>(q * q)) * t);
    const float down = moved - offset_[i];
    const float up = down + t;
    // All entries of pass i share one offset, so it is updated once, before their bits.
    offset_[i] = moved;
    for (int j = start; j < marks_[i]; ++j) {
      const float delta = take(coder) ? up : down;
      float& v = samples_[lsp_[j]];
      // delta changes the magnitude, away from zero for either sign.
      if (v > 0)
        v += delta;
      else
        v -= delta;
      if (bytes_of(coder) >= budget_) {
        done_ = true;
        return;
      }
    }
    // The entries of pass i run from marks_[i - 1] to marks_[i].
    start = marks_[i];
  }
}

void Spiht_Float_Passes::member_test(int node) {
  // arithmetic_ is set for io.out or io.in, so the raw tests serve bit_out and bit_in.
  if (arithmetic())
    pattern_member_test(node);
  else
    raw_member_test(node);
}

void Spiht_Float_Passes::descendant_test(int node) {
  if (arithmetic())
    pattern_descendant_test(node);
  else
    raw_descendant_test(node);
}

// The member joins the LSP; the encoder keeps its magnitude above the
// threshold, the decoder sets its first reconstruction.
void Spiht_Float_Passes::make_significant(int node, int member, int negative) {
  const auto& n = list_[node];
  const int at = position(n.x, n.y, member);
  lsp_.push_back(at);
  float& v = samples_[at];
  // The encoder keeps only the magnitude above the sorting threshold, because the sign has already
  // been coded.
  if (encoding())
    v = std::fabs(v) - sort_threshold_;
  else
    v = negative ? -new_value_ : new_value_;
}

void Spiht_Float_Passes::add_child(int node, int member) {
  // The node is copied rather than referenced, because append may move the list's nodes.
  const auto n = list_[node];
  const bool root = spiht_code(n.state) == g_.root_code();
  int cx, cy;
  spiht_child_position(g_, n.x, n.y, member, root, cx, cy);
  const int child = list_.append(cx, cy, spiht_child_state(spiht_code(n.state), member, root));
  // The child's members are tested at once, in the pass that found the child.
  member_test(child);
}

void Spiht_Float_Passes::raw_member_test(int node) {
  for (int i = 0; i < 4; ++i) {
    if (list_[node].state & (1 << (2 * i))) continue;
    const auto& n = list_[node];
    const float v = samples_[position(n.x, n.y, i)];
    // The encoder codes |v| >= threshold; the decoder passes 0 and gets the bit it reads.
    if (!bit(encoding() && std::fabs(v) >= sort_threshold_)) continue;
    list_[node].state |= 1 << (2 * i);
    // The sign bit is 1 for negative.
    const int negative = bit(encoding() && v < 0);
    make_significant(node, i, negative);
  }
}

void Spiht_Float_Passes::raw_descendant_test(int node) {
  const int low = list_[node].state & 0xFF;
  bool significant[4] = {};
  bool any = false;
  if (encoding()) {
    const auto& n = list_[node];
    // Maxima are indexed by group position, and maxima_offset_ picks each member's descendant
    // maximum.
    const float* m = &maxima_->at(n.x, n.y);
    for (int i = 0; i < 4; ++i)
      if (!(low & (2 << (2 * i)))) {
        significant[i] = m[maxima_offset_[i]] >= sort_threshold_;
        any = any || significant[i];
      }
  }
  // A group with no descendants found yet first codes one bit; a 1 means none are significant and
  // ends the test.
  if ((low & 0xAA) == 0 && bit(encoding() && !any)) return;
  for (int i = 0; i < 4; ++i) {
    if (low & (2 << (2 * i))) continue;
    // Each untested member then gets its own bit.
    if (!bit(significant[i])) continue;
    list_[node].state |= 2 << (2 * i);
    add_child(node, i);
  }
}

void Spiht_Float_Passes::pattern_member_test(int node) {
  auto& n = list_[node];
  const Spiht_Node_Pattern& t = spiht_patterns[0][n.state & 0xFF];
  Adaptive_Model& model = io_.models->a[t.ctx];
  // Bit of each tested member in the pattern: state-0 members first, then state-2 members.
  const float* group = samples_ + position(n.x, n.y, 0);
  int pattern;
  if (encoding()) {
    int above = 0;
    // The mask covers all four members; pattern_of turns it into this state's symbol, and
    // members_of turns a symbol back into the newly significant members.
    for (int i = 0; i < 4; ++i) above |= (std::fabs(group[member_offset_[i]]) >= sort_threshold_) << i;
    pattern = t.pattern_of[above];
    io_.out->code_symbol(pattern, model);
  } else {
    pattern = io_.in->decode_symbol(model);
  }
  const int found = t.members_of[pattern & 15];
  if (found == 0) return;
  n.state |= spiht_spread_members(found);
  // There is one sign bit per new member, packed in member order: members 1 and 3 found, with
  // member 1 negative, give count 2 and signs 1.
  const int count = std::popcount(static_cast<unsigned>(found));
  int signs = 0;
  if (encoding()) {
    // No side effect inside a shift: the sanitizer build's shift checks evaluate it twice.
    int k = 0;
    for (int i = 0; i < 4; ++i) {
      if (!(found & (1 << i))) continue;
      if (group[member_offset_[i]] < 0) signs |= 1 << k;
      ++k;
    }
    io_.out->code_bits(count, signs);
  } else {
    signs = io_.in->decode_bits(count);
  }
  // The order matches the packing, so bit k is the sign of the k-th found member.
  for (int i = 0, k = 0; i < 4; ++i) {
    if (!(found & (1 << i))) continue;
    make_significant(node, i, (signs >> k) & 1);
    ++k;
  }
}

void Spiht_Float_Passes::pattern_descendant_test(int node) {
  const auto& n = list_[node];
  const int low = n.state & 0xFF;
  const Spiht_Node_Pattern& t = spiht_patterns[1][low];
  int pattern = 0;
  if (encoding()) {
    const float* m = &maxima_->at(n.x, n.y);
    int above = 0;
    for (int i = 0; i < 4; ++i) above |= (m[maxima_offset_[i]] >= sort_threshold_) << i;
    pattern = t.pattern_of[above];
  }
  // As in the raw test, a group with no descendants found yet first codes whether none are
  // significant, here as a symbol of the g model chosen by t.c0.
  if ((low & 0xAA) == 0) {
    Adaptive_Model& group = io_.models->g[t.c0];
    int none;
    if (encoding()) {
      none = pattern == 0;
      io_.out->code_symbol(none, group);
    } else {
      none = io_.in->decode_symbol(group);
    }
    if (none) return;
  }
  if (encoding())
    io_.out->code_symbol(pattern, io_.models->b[t.ctx]);
  else
    pattern = io_.in->decode_symbol(io_.models->b[t.ctx]);
  const int found = t.members_of[pattern & 15];
  // Shifted into the odd bits, which hold the descendant marks.
  list_[node].state |= spiht_spread_members(found) << 1;
  // add_child appends to the list, which may move its nodes.
  for (int i = 0; i < 4; ++i)
    if (found & (1 << i)) add_child(node, i);
}
