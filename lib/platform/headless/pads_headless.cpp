// pads_headless.cpp - virtual pads driven by scripted presses.
//
// A virtual pad has two axes (its cross) and 32 buttons. It is plugged in at
// its first scripted press; the device index of a pad is its place in the
// order of plugging, and its id is its number minus one.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/platform_input.h"

namespace ferro {
namespace {

constexpr int kVirtualPads = 8;

struct VirtualPad {
  bool attached = false;
  bool up = false, down = false, left = false, right = false;
  uint8_t buttons[plat::kPadRawButtons] = {};
};

struct VirtualPads {
  std::mutex mutex;
  bool service = false;
  bool service_available = true;
  VirtualPad pads[kVirtualPads];
  std::vector<int> plugged;  // ids in the order they were plugged in
};
VirtualPads &Pads() {
  static VirtualPads *pads = new VirtualPads;
  return *pads;
}

// The pad of a 1-based number, plugged in if it was not; null for a number
// outside 1..8. The caller holds the mutex.
VirtualPad *Plug(int pad) {
  if (pad < 1 || pad > kVirtualPads) return nullptr;
  VirtualPads &v = Pads();
  VirtualPad &p = v.pads[pad - 1];
  if (!p.attached) {
    p = VirtualPad();
    p.attached = true;
    v.plugged.push_back(pad - 1);
    headless::PushPlatformEvent(plat::EventType::PadAdded, 0, static_cast<int>(v.plugged.size()) - 1);
  }
  return &p;
}

int Axis(bool negative, bool positive) {
  if (negative == positive) return 32768;
  return negative ? 0 : 65535;
}

}  // namespace

namespace plat {

bool PadsStart() {
  std::lock_guard<std::mutex> g(Pads().mutex);
  Pads().service = Pads().service_available;
  return Pads().service;
}

void PadsEnd() {
  VirtualPads &v = Pads();
  std::lock_guard<std::mutex> g(v.mutex);
  v.service = false;
  for (VirtualPad &p : v.pads) p = VirtualPad();
  v.plugged.clear();
}

int PadDeviceCount() {
  std::lock_guard<std::mutex> g(Pads().mutex);
  return static_cast<int>(Pads().plugged.size());
}

int PadOpen(int device_index, PadNames *names) {
  VirtualPads &v = Pads();
  std::lock_guard<std::mutex> g(v.mutex);
  if (device_index < 0 || device_index >= static_cast<int>(v.plugged.size())) return -1;
  const int id = v.plugged[device_index];
  snprintf(names->instance, sizeof names->instance, "Virtual pad %d", id + 1);
  snprintf(names->product, sizeof names->product, "Headless virtual pad");
  return id;
}

void PadClose(int) {}

bool PadRead(int id, PadRaw *raw) {
  VirtualPads &v = Pads();
  std::lock_guard<std::mutex> g(v.mutex);
  if (id < 0 || id >= kVirtualPads || !v.pads[id].attached) return false;
  const VirtualPad &p = v.pads[id];
  memset(raw, 0, sizeof *raw);
  raw->axis_count = 2;
  raw->axes[0] = Axis(p.left, p.right);
  raw->axes[1] = Axis(p.up, p.down);
  raw->button_count = kPadRawButtons;
  memcpy(raw->buttons, p.buttons, sizeof raw->buttons);
  return true;
}

}  // namespace plat

namespace headless {

void PushPadButton(int pad, int button, bool down) {
  std::lock_guard<std::mutex> g(Pads().mutex);
  VirtualPad *p = Plug(pad);
  if (!p || button < 0 || button >= plat::kPadRawButtons) return;
  p->buttons[button] = down ? 1 : 0;
}

void PushPadDirection(int pad, PadDirection dir, bool down) {
  std::lock_guard<std::mutex> g(Pads().mutex);
  VirtualPad *p = Plug(pad);
  if (!p) return;
  switch (dir) {
    case PadDirection::Up: p->up = down; break;
    case PadDirection::Down: p->down = down; break;
    case PadDirection::Left: p->left = down; break;
    case PadDirection::Right: p->right = down; break;
  }
}

void UnplugPad(int pad) {
  VirtualPads &v = Pads();
  std::lock_guard<std::mutex> g(v.mutex);
  if (pad < 1 || pad > kVirtualPads || !v.pads[pad - 1].attached) return;
  v.pads[pad - 1] = VirtualPad();
  v.plugged.erase(std::find(v.plugged.begin(), v.plugged.end(), pad - 1));
  PushPlatformEvent(plat::EventType::PadRemoved, 0, pad - 1);
}

void SetPadServiceAvailable(bool available) {
  std::lock_guard<std::mutex> g(Pads().mutex);
  Pads().service_available = available;
}

}  // namespace headless
}  // namespace ferro
