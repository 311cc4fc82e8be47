/*
 * Starts the JPEG-LS decoder, named "jpeglsd" in its messages.
 */
#include "experiments/tools/common/jpegls_tool.h"

int main(int argc, char** argv) { return jpegls_decode_main(argc, argv, "jpeglsd"); }
