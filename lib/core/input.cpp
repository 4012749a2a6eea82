// input.cpp - the keyboard and up to 8 joypads.
//
// Keys arrive as events from the window and are kept in a live state; a
// read copies it into the state the caller sees, at most once per
// millisecond unless new key events came in. Pads are polled through the
// platform, again at most once per millisecond each. Pads keep their number
// for the whole run: one that is unplugged reads as released, and one that
// is plugged in takes the first free number.
#include "core/input.h"

#include <cstring>

#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "ferro.h"
#include "platform/platform.h"

namespace ferro {
namespace {

struct JoypadRecord {
  bool connected = false;
  int device = -1;  // the platform's pad id
  plat::PadNames names = {};
  PadState state = {};
  bool refreshed = false;
  uint32_t last_refresh = 0;
  double vibration_strength = 0.25;  // no public operation drives vibration
};

struct InputState {
  bool started = false;
  bool fallback = false;  // no pad service: keyboard only
  uint8_t keys[256] = {};       // what reads see (bit 7 = down)
  uint8_t live_keys[256] = {};  // follows the key events
  bool key_event_pending = false;
  uint32_t key_last_refresh = 0;
  JoypadRecord pads[kMaxPads];
  int pad_count = 0;  // pad numbers handed out so far (0..8)
};
InputState g_input;

void ClearPadState(PadState *state) {
  memset(state, 0, sizeof *state);
  for (uint32_t &pov : state->povs) pov = kPovCentred;
}

int FindPad(int device) {
  for (int i = 0; i < g_input.pad_count; i++) {
    if (g_input.pads[i].connected && g_input.pads[i].device == device) return i;
  }
  return -1;
}

// A free number for a new pad: the first one whose pad was unplugged, else
// the next unused one; -1 when all 8 are taken.
int FreePadSlot() {
  for (int i = 0; i < g_input.pad_count; i++) {
    if (!g_input.pads[i].connected) return i;
  }
  return g_input.pad_count < kMaxPads ? g_input.pad_count : -1;
}

void AddPad(int device_index) {
  plat::PadNames names = {};
  const int id = plat::PadOpen(device_index, &names);
  if (id >= 0 && FindPad(id) >= 0) return;  // already known
  WriteLog("入力装置を見つけました\n");
  if (id < 0) {
    WriteLog("入力装置の取得に失敗しました\n");
    return;
  }
  const int slot = FreePadSlot();
  if (slot < 0) {
    plat::PadClose(id);
    return;
  }
  names.instance[sizeof names.instance - 1] = 0;
  names.product[sizeof names.product - 1] = 0;
  LogIndentIncrease();
  WriteLogLine("デバイスの登録名:%s", names.instance);
  WriteLogLine("デバイスの製品登録名:%s", names.product);
  LogIndentDecrease();

  JoypadRecord &pad = g_input.pads[slot];
  pad = JoypadRecord();
  pad.connected = true;
  pad.device = id;
  pad.names = names;
  ClearPadState(&pad.state);
  if (slot == g_input.pad_count) g_input.pad_count++;
  WriteLog("ジョイパッドの追加は正常に終了しました\n");
}

void RemovePad(int device) {
  const int slot = FindPad(device);
  if (slot < 0) return;
  plat::PadClose(device);
  JoypadRecord &pad = g_input.pads[slot];
  pad.connected = false;
  pad.device = -1;
  ClearPadState(&pad.state);
}

void StartPads() {
  WriteLog("ジョイパッドの初期化... \n");
  const int devices = plat::PadDeviceCount();
  for (int i = 0; i < devices && g_input.pad_count < kMaxPads; i++) AddPad(i);
  WriteLog("ジョイパッドの初期化は正常に終了しました\n");
}

// Refreshes the keyboard state; 1 when it was read, 0 when the cached state
// stands (same millisecond and no new key event) or the end was requested.
int RefreshKeyboard() {
  const uint32_t now = plat::MillisecondCount();
  if (now == g_input.key_last_refresh && !g_input.key_event_pending) return 0;
  if (ProcessMessageImpl() != 0) return 0;
  memcpy(g_input.keys, g_input.live_keys, sizeof g_input.keys);
  g_input.key_last_refresh = now;
  g_input.key_event_pending = false;
  return 1;
}

// Refreshes pad index p (0..7); -1 for an index outside the table.
int RefreshPad(int p) {
  if (p < 0 || p >= kMaxPads) return -1;
  JoypadRecord &pad = g_input.pads[p];
  const uint32_t now = plat::MillisecondCount();
  if (pad.refreshed && pad.last_refresh == now) return 0;
  pad.refreshed = true;
  pad.last_refresh = now;
  plat::PadRaw raw = {};
  if (!pad.connected || !plat::PadRead(pad.device, &raw)) {
    ClearPadState(&pad.state);
    return 0;
  }
  PadStateFromRaw(raw, &pad.state);
  return 0;
}

// Both public reads start input themselves when nobody did.
bool NeedsStart(int *result) {
  if (g_input.started || Library().close_posted) return false;
  *result = InputStart();
  return true;
}

int GetAllKeyStatesImpl(char *buffer) {
  WaitWhileInactive();
  int result;
  if (NeedsStart(&result)) {
    // Nothing was read yet: no key is down, rather than whatever the
    // caller's buffer held.
    if (buffer) memset(buffer, 0, 256);
    return result;
  }
  if (!buffer) return -1;
  RefreshKeyboard();
  for (int i = 0; i < 256; i++) buffer[i] = (g_input.keys[i] & 0x80) ? 1 : 0;
  return 0;
}

int GetPadButtonsImpl(int selector) {
  WaitWhileInactive();
  int result;
  if (NeedsStart(&result)) return result;
  const bool with_keyboard = (selector & kPadSelectKeyboard) != 0;
  // 64-bit: no selector can overflow on the way to a pad index.
  const long long p = static_cast<long long>(selector & ~kPadSelectKeyboard) - 1;
  const bool known_pad = p >= 0 && p < g_input.pad_count;
  if (g_input.pad_count > 0 && p != -1 && !known_pad && !with_keyboard) return 0;

  int bits = 0;
  // A pad number beyond the pads found reads nothing, even when merged with
  // the keyboard: there is no record behind it.
  if (known_pad) {
    RefreshPad(static_cast<int>(p));
    bits |= PadBitsFromState(g_input.pads[p].state);
  }
  if (with_keyboard) {
    RefreshKeyboard();
    bits |= KeyboardPadBits(g_input.keys);
  }
  return bits;
}

// The point-of-view value of a hat bit set: 8 directions, a step of 4500
// hundredths of a degree clockwise from up; nonsense reads as centred.
uint32_t PovFromHat(int hat) {
  if (hat <= 0 || hat > 15) return kPovCentred;
  const bool up = hat & plat::kHatUp, down = hat & plat::kHatDown;
  const bool left = hat & plat::kHatLeft, right = hat & plat::kHatRight;
  const int v = up == down ? 0 : (up ? -1 : 1);
  const int h = left == right ? 0 : (left ? -1 : 1);
  static const uint32_t kPov[3][3] = {
      {31500, 0, 4500},       // up: left, centre, right
      {27000, kPovCentred, 9000},
      {22500, 18000, 13500},  // down
  };
  return kPov[v + 1][h + 1];
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

//--- Conversions ----------------------------------------------------------------

int PadAxisFromRaw(int raw) {
  raw = Clamp(raw, 0, 65535);
  // The dead zone is 24576..40960; each side keeps its full travel, so both
  // ends reach exactly -1000 and 1000.
  if (raw < 24576) return (raw - 24576) * 1000 / 24576;
  if (raw <= 40960) return 0;
  return (raw - 40960) * 1000 / 24575;
}

void PadStateFromRaw(const plat::PadRaw &raw, PadState *state) {
  ClearPadState(state);
  const int axes = Clamp(raw.axis_count, 0, plat::kPadRawAxes);
  for (int i = 0; i < axes; i++) {
    if (i < 6) {
      state->axes[i] = PadAxisFromRaw(raw.axes[i]);
    } else {
      state->sliders[i - 6] = Clamp(raw.axes[i], 0, 65535);
    }
  }
  const int hats = Clamp(raw.hat_count, 0, plat::kPadRawHats);
  for (int i = 0; i < hats; i++) state->povs[i] = PovFromHat(raw.hats[i]);
  const int buttons = Clamp(raw.button_count, 0, plat::kPadRawButtons);
  for (int i = 0; i < buttons; i++) state->buttons[i] = raw.buttons[i] ? 0x80 : 0;
}

int PadBitsFromState(const PadState &state) {
  int bits = 0;
  if (state.axes[1] > 0) bits |= 0x1;
  if (state.axes[0] < 0) bits |= 0x2;
  if (state.axes[0] > 0) bits |= 0x4;
  if (state.axes[1] < 0) bits |= 0x8;
  // The first hat steers too: many pads have their cross on a hat only.
  const uint32_t pov = state.povs[0];
  if (pov < 36000) {
    if (pov >= 13500 && pov <= 22500) bits |= 0x1;
    if (pov >= 22500 && pov <= 31500) bits |= 0x2;
    if (pov >= 4500 && pov <= 13500) bits |= 0x4;
    if (pov >= 31500 || pov <= 4500) bits |= 0x8;
  }
  for (int n = 0; n < 24; n++) {
    if (state.buttons[n] & 0x80) bits |= 1 << (4 + n);
  }
  return bits;
}

int KeyboardPadBits(const uint8_t keys[256]) {
  static const struct {
    uint8_t code, alt;  // alt 0: none
    int bit;
  } kKeyBits[] = {
      {0xD0, 0x50, 0x0001}, {0xCB, 0x4B, 0x0002}, {0xCD, 0x4D, 0x0004}, {0xC8, 0x48, 0x0008},
      {0x2C, 0, 0x0010},    {0x2D, 0, 0x0020},    {0x2E, 0, 0x0040},    {0x1E, 0, 0x0080},
      {0x1F, 0, 0x0100},    {0x20, 0, 0x0200},    {0x10, 0, 0x0400},    {0x11, 0, 0x0800},
      {0x01, 0, 0x1000},    {0x39, 0, 0x2000},
  };
  int bits = 0;
  for (const auto &k : kKeyBits) {
    if ((keys[k.code] & 0x80) || (k.alt && (keys[k.alt] & 0x80))) bits |= k.bit;
  }
  return bits;
}

//--- Lifecycle --------------------------------------------------------------------

int InputStart() {
  if (g_input.started) return 0;
  const bool fallback = g_input.fallback;
  g_input.pad_count = 0;
  for (JoypadRecord &pad : g_input.pads) pad = JoypadRecord();
  memset(g_input.keys, 0, sizeof g_input.keys);
  g_input.fallback = fallback;

  WriteLog("DirectInput関係初期化処理\n");
  LogIndentIncrease();
  WriteLog("DirectInput7 の取得中... ");
  if (plat::PadsStart()) {
    g_input.fallback = false;
    WriteLog("成功\n");
    LogIndentIncrease();
    WriteLog("引き続き初期化処理... ");
    WriteLog("初期化成功\n");
    LogIndentDecrease();
    StartPads();
    WriteLog("マウスデバイスの初期化... ");
    WriteLog("初期化成功\n");
    WriteLog("キーボードデバイスの初期化... ");
    WriteLog("初期化成功\n");
    g_input.key_last_refresh = plat::MillisecondCount();
    WriteLog("DirectInput 関連の初期化は正常に終了しました\n");
    LogIndentDecrease();
  } else {
    // No pad service: the keyboard alone, as with no device service.
    g_input.fallback = true;
    WriteLog("取得に失敗。\n");
    WriteLog("エラーコード 0xffffffff\n");
    WriteLog("DirectInput8 の取得を試みます...");
    WriteLog("取得に失敗。");
    WriteLog("DirectInput を使用しません。\n");
    LogIndentDecrease();
    g_input.key_last_refresh = plat::MillisecondCount();
    WriteLogLine("パッドの数は %d 個です", g_input.pad_count);
    WriteLog("入力関連の初期化をしました\n");
  }
  g_input.started = true;
  return 0;
}

void InputEnd() {
  if (!g_input.started) return;
  if (g_input.fallback) {
    WriteLog("入力関連の終了処理... 完了\n");
  } else {
    WriteLog("DirectInput 関連の終了処理... 完了\n");
    for (int i = 0; i < g_input.pad_count; i++) {
      if (g_input.pads[i].connected) plat::PadClose(g_input.pads[i].device);
    }
    plat::PadsEnd();
  }
  for (JoypadRecord &pad : g_input.pads) pad = JoypadRecord();
  g_input.pad_count = 0;
  memset(g_input.keys, 0, sizeof g_input.keys);
  memset(g_input.live_keys, 0, sizeof g_input.live_keys);
  g_input.key_event_pending = false;
  g_input.started = false;
}

void InputServiceStep() {
  // Vibration is never started by any public operation, so nothing runs
  // out here.
}

void InputReacquire() {
  // After a focus change or a mode switch every pad is read afresh.
  for (JoypadRecord &pad : g_input.pads) pad.refreshed = false;
  g_input.key_event_pending = true;
}

void InputHandleEvent(int type, int code, int pad) {
  switch (static_cast<plat::EventType>(type)) {
    case plat::EventType::KeyDown:
    case plat::EventType::KeyUp:
      if (code <= 0 || code > 255) return;
      g_input.live_keys[code] = type == static_cast<int>(plat::EventType::KeyDown) ? 0x80 : 0;
      g_input.key_event_pending = true;
      break;
    case plat::EventType::PadAdded:
      if (g_input.started && !g_input.fallback) AddPad(pad);
      break;
    case plat::EventType::PadRemoved:
      if (g_input.started) RemovePad(pad);
      break;
    default:
      break;
  }
}

}  // namespace ferro

//--- Public operations -------------------------------------------------------

extern "C" int GetAllKeyStates(char *buffer) {
  return ferro::Locked([&] { return ferro::GetAllKeyStatesImpl(buffer); });
}

extern "C" int GetPadButtons(int selector) {
  return ferro::Locked([&] { return ferro::GetPadButtonsImpl(selector); });
}
