// Fuzzes the BGRA reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeBgra)
