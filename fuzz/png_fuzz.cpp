// Fuzzes the PNG reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodePng)
