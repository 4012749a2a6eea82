// pads_sdl.cpp - joypads through SDL: game controllers where SDL knows the
// pad's layout, plain joysticks otherwise.
//
// A game controller is laid out as a common desktop pad reports itself:
// left stick X/Y, the triggers together on Z, right stick on the rotations,
// the cross on the first hat, and the buttons A, B, X, Y, LB, RB, Back,
// Start, the stick buttons, Guide and the extras. A plain joystick reports
// its axes, hats and buttons in the device's own order.
#include <cstdio>
#include <vector>

#include "platform/platform_input.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/text.h"

namespace ferro::plat {
namespace {

struct OpenPad {
  SDL_JoystickID id = -1;
  SDL_Joystick *joystick = nullptr;
  SDL_GameController *controller = nullptr;  // owns joystick when set
};

bool g_pads_started = false;
std::vector<OpenPad> g_open;

OpenPad *FindOpen(int id) {
  for (OpenPad &p : g_open) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void CopyName(char *out, size_t size, const char *utf8) {
  const std::string text = Utf8ToCp932(utf8 ? utf8 : "");
  snprintf(out, size, "%s", text.c_str());
}

void FillNames(const OpenPad &p, PadNames *names) {
  const char *name = SDL_JoystickName(p.joystick);
  CopyName(names->instance, sizeof names->instance, name);
  CopyName(names->product, sizeof names->product, p.controller ? SDL_GameControllerName(p.controller) : name);
}

int Raw(int sdl_axis) { return sdl_axis + 32768; }

void ReadController(SDL_GameController *c, PadRaw *raw) {
  auto axis = [c](SDL_GameControllerAxis a) { return static_cast<int>(SDL_GameControllerGetAxis(c, a)); };
  raw->axis_count = 6;
  raw->axes[0] = Raw(axis(SDL_CONTROLLER_AXIS_LEFTX));
  raw->axes[1] = Raw(axis(SDL_CONTROLLER_AXIS_LEFTY));
  raw->axes[2] = Raw(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  raw->axes[3] = Raw(axis(SDL_CONTROLLER_AXIS_RIGHTX));
  raw->axes[4] = Raw(axis(SDL_CONTROLLER_AXIS_RIGHTY));
  raw->axes[5] = Raw(0);

  auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  raw->hat_count = 1;
  raw->hats[0] = (held(SDL_CONTROLLER_BUTTON_DPAD_UP) ? kHatUp : 0) |
                 (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? kHatRight : 0) |
                 (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? kHatDown : 0) |
                 (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? kHatLeft : 0);

  static const SDL_GameControllerButton kButtons[] = {
      SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
      SDL_CONTROLLER_BUTTON_PADDLE1,    SDL_CONTROLLER_BUTTON_PADDLE2,    SDL_CONTROLLER_BUTTON_PADDLE3,
      SDL_CONTROLLER_BUTTON_PADDLE4,    SDL_CONTROLLER_BUTTON_TOUCHPAD,
  };
  raw->button_count = 0;
  for (SDL_GameControllerButton b : kButtons) raw->buttons[raw->button_count++] = held(b) ? 1 : 0;
}

void ReadJoystick(SDL_Joystick *j, PadRaw *raw) {
  // The counts pass on as the device claims them; only the arrays' sizes
  // are read.
  raw->axis_count = SDL_JoystickNumAxes(j);
  for (int i = 0; i < raw->axis_count && i < kPadRawAxes; i++) raw->axes[i] = Raw(SDL_JoystickGetAxis(j, i));
  raw->hat_count = SDL_JoystickNumHats(j);
  for (int i = 0; i < raw->hat_count && i < kPadRawHats; i++) raw->hats[i] = SDL_JoystickGetHat(j, i);
  raw->button_count = SDL_JoystickNumButtons(j);
  for (int i = 0; i < raw->button_count && i < kPadRawButtons; i++) raw->buttons[i] = SDL_JoystickGetButton(j, i);
}

}  // namespace

bool PadsStart() {
  if (g_pads_started) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  g_pads_started = true;
  return true;
}

void PadsEnd() {
  if (!g_pads_started) return;
  while (!g_open.empty()) PadClose(g_open.back().id);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_pads_started = false;
}

int PadDeviceCount() {
  if (!g_pads_started) return 0;
  const int n = SDL_NumJoysticks();
  return n > 0 ? n : 0;
}

int PadOpen(int device_index, PadNames *names) {
  if (!g_pads_started) return -1;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0) return -1;
  if (OpenPad *known = FindOpen(id)) {
    FillNames(*known, names);
    return id;
  }
  OpenPad pad;
  if (SDL_IsGameController(device_index)) {
    pad.controller = SDL_GameControllerOpen(device_index);
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  }
  if (!pad.joystick) pad.joystick = SDL_JoystickOpen(device_index);
  if (!pad.joystick) return -1;
  pad.id = SDL_JoystickInstanceID(pad.joystick);
  g_open.push_back(pad);
  FillNames(pad, names);
  return pad.id;
}

void PadClose(int id) {
  for (size_t i = 0; i < g_open.size(); i++) {
    if (g_open[i].id != id) continue;
    if (g_open[i].controller) {
      SDL_GameControllerClose(g_open[i].controller);
    } else {
      SDL_JoystickClose(g_open[i].joystick);
    }
    g_open.erase(g_open.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool PadRead(int id, PadRaw *raw) {
  const OpenPad *pad = FindOpen(id);
  if (!pad || !SDL_JoystickGetAttached(pad->joystick)) return false;
  *raw = PadRaw();
  if (pad->controller) {
    ReadController(pad->controller, raw);
  } else {
    ReadJoystick(pad->joystick, raw);
  }
  return true;
}

bool SdlTranslatePadEvent(const SDL_Event &e, Event *event) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED:  // which: the device index
      *event = {EventType::PadAdded, 0, e.jdevice.which};
      return true;
    case SDL_JOYDEVICEREMOVED:  // which: the pad's id
      *event = {EventType::PadRemoved, 0, e.jdevice.which};
      return true;
    default:
      return false;
  }
}

}  // namespace ferro::plat
