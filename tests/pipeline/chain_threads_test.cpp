// The Run chain gives the same slice bit for bit whatever the transform
// thread cap: the threads share out lines and pieces, never change the sums.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/headless_gtest.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/run_presets.h"
#include "tests/pipeline/slice_buffers.h"
#include "transforms/transform_threads.h"

namespace {

struct Slice_Result {
  std::vector<float> work;
  std::vector<std::uint8_t> output, mask;
};

// The five variants in Run-chain order on one slice, each variant's result kept.
std::vector<Slice_Result> run_chain(const ct_phantom::Phantom& p, int thread_limit) {
  set_transform_thread_limit(thread_limit);
  reset_processing_options();
  std::vector<std::uint8_t> view(p.pixels.size());
  for (std::size_t i = 0; i < view.size(); ++i) view[i] = std::uint8_t(p.pixels[i] >> 4);
  std::vector<Slice_Result> results;
  {
    Slice_Buffers b(p);
    for (int step = 0; step < 5; ++step) {
      run_presets::apply(step, true);
      std::copy(p.pixels.begin(), p.pixels.end(), b.work().begin());
      std::fill(b.output().begin(), b.output().end(), 0);
      platform::headless::Session session;
      EXPECT_EQ(process_image({}, std::uint16_t(p.height), view.data(), b.source(), 0, 1), 1) << Run_Report.text;
      const std::uint8_t* mask = Pipeline_Buffers.roi_mask;
      results.push_back({b.work(), b.output(),
                         mask ? std::vector<std::uint8_t>(mask, mask + p.pixels.size()) : std::vector<std::uint8_t>{}});
    }
  }
  Pipeline_Buffers.slice_cache.release_all();
  reset_processing_options();
  set_transform_thread_limit(0);
  return results;
}

TEST(ChainThreads, EveryPresetGivesTheSameSliceWhateverTheThreadCount) {
  ct_phantom::Options o;
  o.size = 256;
  o.lesion_hu = 31.0;
  const auto p = ct_phantom::make(o);
  const auto one = run_chain(p, 1);
  // Every core, and three threads so that the pieces are shared out even on a
  // machine with fewer cores.
  for (int limit : {0, 3}) {
    const auto many = run_chain(p, limit);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t step = 0; step < one.size(); ++step) {
      SCOPED_TRACE(testing::Message() << run_presets::names[step] << ", thread limit " << limit);
      EXPECT_TRUE(many[step].work == one[step].work);
      EXPECT_TRUE(many[step].output == one[step].output);
      EXPECT_TRUE(many[step].mask == one[step].mask);
    }
  }
}

}  // namespace
