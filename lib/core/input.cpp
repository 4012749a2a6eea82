// input.cpp - placeholder; replaced by the input module.
#include "core/input.h"

namespace ferro {

int InputStart() { return 0; }
void InputEnd() {}
void InputServiceStep() {}
void InputReacquire() {}
void InputHandleEvent(int, int, int) {}

}  // namespace ferro
