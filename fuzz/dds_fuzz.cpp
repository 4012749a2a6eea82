// Fuzzes the DDS reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeDds)
