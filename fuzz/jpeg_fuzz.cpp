// Fuzzes the JPEG reader.
#include "decode_fuzz.h"

FERRO_DECODE_FUZZER(DecodeJpeg)
