/*
 * Runs vm8_compress_main on the command line and returns its status.
 */
#include "experiments/tools/common/jpeg2000_tool.h"

int main(int argc, char** argv) { return vm8_compress_main(argc, argv); }
