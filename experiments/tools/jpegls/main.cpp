/*
 * Starts the JPEG-LS encoder, named "jpegls" in its messages.
 */
#include "experiments/tools/common/jpegls_tool.h"

int main(int argc, char** argv) { return jpegls_encode_main(argc, argv, "jpegls"); }
