// Fuzzes the TGA reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeTga)
