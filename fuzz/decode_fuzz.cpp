// Fuzzes the whole decoder chain.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeImage)
