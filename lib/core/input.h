// input.h - the input steps that the library's lifecycle and window call.
#pragma once

namespace ferro {

// Starts the keyboard and pads; 0 or -1 (start-up then fails).
int InputStart();
void InputEnd();
// The pad vibration step run by ProcessMessage.
void InputServiceStep();
// The window was activated or switched mode: re-acquire the devices.
void InputReacquire();
// A platform key or pad event reached the window (from ProcessMessage).
void InputHandleEvent(int type, int code, int pad);

}  // namespace ferro
