// Fuzzes the BMP reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeBmp)
