// pads_headless.cpp - scripted pad events (placeholder; the input module
// completes it).
#include "platform/headless.h"

namespace ferro::headless {

void PushPadButton(int, int, bool) {}
void PushPadDirection(int, PadDirection, bool) {}

}  // namespace ferro::headless
