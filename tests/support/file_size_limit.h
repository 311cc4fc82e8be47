// A full disk that bites whoever runs the tests, root included: from the call on, a write
// past `bytes` into any file fails with EFBIG instead of ending the process with SIGXFSZ.
// Call it only in a death test's child: the limit ends with that process.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_support {

inline bool limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace test_support
