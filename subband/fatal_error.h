// The one way the subband images and the coders end on a fatal condition, and
// the check of their fresh allocations. Neither returns an error to a caller:
// the process ends, with a message on the standard error stream and a non-zero
// exit code (a failure must never look like success to whoever started us).
#pragma once

// Exit code of every fatal end of the subband images and coders.
inline constexpr int fatal_exit_code = 1;

// Ends the process: writes "\n -> Fatal error: <message>\n" to the standard
// error stream and exits with fatal_exit_code.
[[noreturn]] void report_fatal(const char* message);

// Returns when pointer is not null; otherwise writes the insufficient-memory
// texts (with the origin when given) to the standard error stream and ends the
// process with fatal_exit_code.
void require_memory(const void* pointer, const char* origin);

// A hook that runs before a fatal end, with the message (or the origin of a
// failed allocation). A hook that returns lets the process end; one that
// throws hands control back to whoever catches (hosts and tests). Returns the
// hook it replaces; null removes it.
using Fatal_Hook = void (*)(const char* message);
Fatal_Hook set_fatal_hook(Fatal_Hook hook);

// Runs the hook for a fatal end that keeps its own texts and exit code (the
// coders' fatal errors); with no hook, or one that returns, the caller ends the
// process as it always did.
void run_fatal_hook(const char* message);

inline int min_int(int a, int b) { return a < b ? a : b; }
inline int max_int(int a, int b) { return b < a ? a : b; }
inline float square_float(float x) { return x * x; }
