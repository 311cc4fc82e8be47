// Linked into every test executable. Its tests start worker threads (the transform
// threads) that live on from one test to the next, and a child forked from a process with
// threads may hang or crash before it reaches the statement under test. So every death
// test runs its child as a fresh run of the executable, whether the tests run one per
// process (CTest) or all in one.
#include <gtest/gtest.h>

namespace {

class Threadsafe_Death_Tests final : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

::testing::Environment* const threadsafe_death_tests =
    ::testing::AddGlobalTestEnvironment(new Threadsafe_Death_Tests);

}  // namespace
