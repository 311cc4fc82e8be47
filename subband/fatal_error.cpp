/*
 * One process-wide hook runs before each fatal end; report_fatal and require_memory call it first,
 * then write their texts to standard error, flush and exit with fatal_exit_code.
 */
#include "subband/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace {
Fatal_Hook fatal_hook = nullptr;
}  // namespace

void run_fatal_hook(const char* message) {
  // A null message reaches the hook as an empty string, so a hook never receives null.
  if (fatal_hook) fatal_hook(message ? message : "");
}

Fatal_Hook set_fatal_hook(Fatal_Hook hook) {
  Fatal_Hook previous = fatal_hook;
  fatal_hook = hook;
  return previous;
}

void report_fatal(const char* message) {
  run_fatal_hook(message);
  std::fprintf(stderr, "\n -> Fatal error: %s\n", message ? message : "");
  std::fflush(stderr);
  std::exit(fatal_exit_code);
}

void require_memory(const void* pointer, const char* origin) {
  if (pointer) return;
  run_fatal_hook(origin);
  std::fputs("\n\n\a -> Error: insufficient memory.", stderr);
  if (origin) std::fprintf(stderr, "\nOrigin = %s\n", origin);
  std::fputs("\n Execution terminated!\n", stderr);
  std::fflush(stderr);
  std::exit(fatal_exit_code);
}
