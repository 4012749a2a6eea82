// font.cpp - font handles: creating, deleting and rebuilding fonts, the
// default font, and the public text operations.
#include "graphics/font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/handle.h"
#include "core/library.h"
#include "core/log.h"
#include "core/memory.h"
#include "graphics/screen.h"
#include "platform/platform_glyph.h"
#include "platform/text.h"

namespace ferro {
namespace {

// Holds the handle table, the check number the next automatic creation takes, the default font's
// handle (-1 when there is none) and whether the system has started.
struct FontSystem {
  HandleTable<Font, kFontCapacity> table{kHandleFont};
  int next_check = 0;
  int default_font = -1;
  bool started = false;
};
FontSystem g_fonts;

bool SameSettings(const FontSettings &a, const FontSettings &b) {
  return strcmp(a.face, b.face) == 0 && a.size == b.size && a.thickness == b.thickness && a.type == b.type &&
         a.charset == b.charset && a.edge == b.edge && a.italic == b.italic;
}

// Fonts may be made once the library runs (the font system then starts
// itself) or while a test or benchmark has fixed a target.
bool FontsReady() {
  // Until started, the system starts itself only when the library is initialised or initialising,
  // or when a text target exists; otherwise no font can be made.
  if (g_fonts.started) return true;
  TextTarget t{};
  if (Library().initialised || Library().initialising || CurrentTextTarget(&t) >= 0) return FontSystemStart() == 0;
  return false;
}

// Frees the glyph face, the cache and the screen buffer and nulls the pointers. The Font itself
// and its table entry are left for the caller.
void ReleaseFontParts(Font *f) {
  plat::CloseGlyphFace(f->face);
  f->face = nullptr;
  FontCacheRelease(f);
  FERRO_FREE(f->screen);
  f->screen = nullptr;
}

// Returns the lowest slot with no font, or -1 when all kFontCapacity slots are taken.
int FirstFreeSlot() {
  for (int i = 0; i < kFontCapacity; i++) {
    if (!g_fonts.table.AtSlot(i)) return i;
  }
  return -1;
}

// The settings a request stands for, with every default filled in.
FontSettings Resolve(const char *face, int size, int thickness, int type, int charset, int edge, int italic) {
  FontSettings s{};
  // A null face becomes empty, which later selects the library's default face. Longer names are
  // cut to the field's size.
  snprintf(s.face, sizeof s.face, "%s", face ? face : "");
  s.size = size <= 0 ? 16 : size;  // 0 asks for the default height as well
  // Only negative thickness takes the default, so 0 is kept.
  s.thickness = thickness < 0 ? 6 : thickness;
  // Only the low two bits of type survive, so 5 becomes 1.
  s.type = type < 0 ? 0 : type & 3;
  s.charset = charset < 0 ? 1 : charset;
  // Example: -1 gives 1, and kFontMaxEdge + 3 gives kFontMaxEdge. Any edge above 1 adds the edge
  // bit even when type did not ask for it.
  s.edge = edge < 0 ? 1 : edge > kFontMaxEdge ? kFontMaxEdge : edge;
  if (s.edge > 1) s.type |= kFontTypeEdge;
  if (GraphicsScreenDepth() == 8) s.type &= ~kFontTypeAntialias;
  s.italic = italic > 0 ? 1 : 0;  // -1 is the default, upright
  return s;
}

// A negative slot takes the first free one. A given slot must be in range and empty, otherwise -1.
// A negative check draws the next number from the shared counter.
int CreateFromSettings(const FontSettings &s, int slot, int check) {
  if (slot < 0) {
    slot = FirstFreeSlot();
    if (slot < 0) return WriteLogLine("作成できるフォントハンドル数 %d の限界を超えました", kFontCapacity);
  } else if (slot >= kFontCapacity || g_fonts.table.AtSlot(slot)) {
    return -1;
  }
  // Oversized fonts are refused before anything is allocated; the message depends on whether a
  // face was named.
  if (s.size > kFontMaxSize) return WriteLog(s.face[0] ? "指定のフォントの作成に失敗しました\n" : "フォントの作成に失敗しました\n");

  Font *f = static_cast<Font *>(FERRO_ALLOC_ZERO(sizeof(Font)));
  if (!f) return WriteLog("フォント管理用メモリ領域の確保に失敗しました\n");
  f->settings = s;
  // The library's default face is the monospaced Gothic.
  const char *face = s.face[0] ? s.face : "ＭＳ ゴシック";
  f->face = plat::OpenGlyphFace(face, s.size, s.thickness * 100, s.italic);
  if (!f->face) {
    FERRO_FREE(f);
    return WriteLog(s.face[0] ? "指定のフォントの作成に失敗しました\n" : "フォントの作成に失敗しました\n");
  }
  // A cache failure undoes the opened face through ReleaseFontParts before the Font is freed.
  if (FontCacheCreate(f) != 0) {
    ReleaseFontParts(f);
    FERRO_FREE(f);
    return WriteLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
  }
  // The counter wraps at kHandleCheckWrap, so fonts made one after another in a reused slot get
  // different handles.
  if (check < 0) {
    check = g_fonts.next_check;
    g_fonts.next_check = (g_fonts.next_check + 1) % kHandleCheckWrap;
  }
  // Only the low 11 bits are kept, so a check of 0x801 becomes 1.
  f->check = check & 0x7FF;
  return g_fonts.table.AddAt(f, MakeHandle(kHandleFont, f->check, slot));
}

// Returns the default font, making it again when it is gone or its settings no longer match
// DefaultFontSettings. Returns -1 when the font system cannot start.
int EnsureDefaultFont() {
  if (!FontsReady()) return -1;
  const FontSettings d = DefaultFontSettings();
  Font *f = FontFromHandle(g_fonts.default_font);
  if (f && SameSettings(f->settings, d)) return g_fonts.default_font;
  if (f) DeleteFontImpl(g_fonts.default_font);
  g_fonts.default_font = CreateFromSettings(d, -1, -1);
  return g_fonts.default_font;
}

}  // namespace

// The face stays empty from zero-initialisation, so creation opens the default face.
FontSettings DefaultFontSettings() {
  FontSettings s{};
  s.size = 16;
  s.thickness = 6;
  s.type = 0;
  s.charset = 1;
  s.edge = 1;
  s.italic = 0;
  return s;
}

int DefaultFontHandle() { return EnsureDefaultFont(); }

Font *FontFromHandle(int handle) { return g_fonts.table.Get(handle); }

int CreateFontImpl(const char *face, int size, int thickness, int type, int charset, int edge, int italic,
                   int slot, int check) {
  if (!FontsReady()) return -1;
  return CreateFromSettings(Resolve(face, size, thickness, type, charset, edge, italic), slot, check);
}

// The handle is removed before its parts are freed. A watcher's lost flag is set to 1, and the
// default handle is forgotten if this was it.
int DeleteFontImpl(int handle) {
  Font *f = g_fonts.table.Remove(handle);
  if (!f) return -1;
  ReleaseFontParts(f);
  if (f->lost_flag) *f->lost_flag = 1;
  FERRO_FREE(f);
  if (handle == g_fonts.default_font) g_fonts.default_font = -1;
  return 0;
}

// Registers an int that DeleteFontImpl sets to 1, and sets it to 0 now. A null flag stops the
// watching.
void SetFontLostFlag(int handle, int *flag) {
  if (Font *f = FontFromHandle(handle)) {
    f->lost_flag = flag;
    if (flag) *flag = 0;
  }
}

// Remakes each font in its own slot with its own check number, so a successful rebuild yields the
// same handle value. A failure sets the watcher's flag, makes the result -1 and moves on to the
// next slot.
int RebuildAllFonts() {
  int result = 0;
  for (int slot = 0; slot < kFontCapacity; slot++) {
    Font *f = g_fonts.table.AtSlot(slot);
    if (!f) continue;
    const int handle = g_fonts.table.HandleAtSlot(slot);
    const FontSettings settings = f->settings;
    int *lost = f->lost_flag;
    // The handle lives on, so whoever watches the lost flag is not told.
    f->lost_flag = nullptr;
    DeleteFontImpl(handle);
    // On success CreateFromSettings returns the handle made from this slot and check, which equals
    // the old handle; any other value means the rebuild failed.
    if (CreateFromSettings(settings, slot, HandleCheckOf(handle)) != handle) {
      if (lost) *lost = 1;
      result = -1;
      continue;
    }
    // The new Font takes over the watcher that was detached before the delete.
    FontFromHandle(handle)->lost_flag = lost;
  }
  return result;
}

// A second call returns 0 at once. Fonts already in the table are deleted, which sets their lost
// flags, before the default font is made.
int FontSystemStart() {
  if (g_fonts.started) return 0;
  WriteLog("フォントの初期化を行います\n");
  for (int slot = 0; slot < kFontCapacity; slot++) {
    if (g_fonts.table.AtSlot(slot)) DeleteFontImpl(g_fonts.table.HandleAtSlot(slot));
  }
  g_fonts.started = true;
  RegisterScreenLogFont();
  // A new screen mode makes new screens: every font is made again for it.
  AddScreenChangeHook([] { RebuildAllFonts(); });
  g_fonts.default_font = CreateFromSettings(DefaultFontSettings(), -1, -1);
  WriteLog("フォントの初期化は正常に終了しました\n");
  return 0;
}

// Every deletion sets its watcher's flag. With started cleared, the next FontsReady starts the
// system again.
void FontSystemEnd() {
  for (int slot = 0; slot < kFontCapacity; slot++) {
    if (g_fonts.table.AtSlot(slot)) DeleteFontImpl(g_fonts.table.HandleAtSlot(slot));
  }
  g_fonts.default_font = -1;
  g_fonts.started = false;
}

//--- The on-screen log's font -----------------------------------------------
namespace {

// A lost value of 1 means there is no usable log font. It starts at 1, and DeleteFontImpl sets it
// back to 1 through the registered flag.
int g_log_font = -1;
int g_log_font_lost = 1;

// Keeps the existing font while its flag reads 0 and the handle still resolves. Otherwise it makes
// a 16-high, thickness 4, edged font in the default face and watches it.
int LogFontPrepare() {
  if (!g_log_font_lost && FontFromHandle(g_log_font)) return 0;
  g_log_font = CreateFontImpl("", 16, 4, kFontTypeEdge, -1, -1, 0, -1, -1);
  if (g_log_font < 0) return -1;
  SetFontLostFlag(g_log_font, &g_log_font_lost);
  return 0;
}

int LogFontCharWidth(const char *bytes, int n) {
  // Without a font each byte counts as 8 pixels, so a two-byte character measures 16.
  if (LogFontPrepare() != 0) return 8 * n;
  // Copies the character's one or two bytes into a terminated string for measuring.
  char text[3] = {bytes[0], n > 1 ? bytes[1] : '\0', '\0'};
  return TextWidthImpl(text, g_log_font);
}

void LogFontDrawLine(int x, int y, const char *text) {
  if (LogFontPrepare() != 0) return;
  TextTarget t{};
  if (CurrentTextTarget(&t) <= 0) return;
  // Colour values are made for the screen's format; the draw converts back.
  const ColorData *f = t.screen_format;
  // The union of the channel masks is white in any format; masks 0xFF0000, 0xFF00 and 0xFF give
  // 0xFFFFFF.
  const uint32_t white = f ? (f->RedMask | f->GreenMask | f->BlueMask) : 0xFFFFFF;
  DrawStringImpl(x, y, text, white, 0, g_log_font);
}

// Deletes only while the flag says the font is alive, then resets so the next prepare makes a new
// one.
void LogFontRelease() {
  if (!g_log_font_lost) DeleteFontImpl(g_log_font);
  g_log_font = -1;
  g_log_font_lost = 1;
}

// Registered before main: the log's record is constant-initialised.
const bool g_log_font_registered = (RegisterScreenLogFont(), true);

}  // namespace

// Hands the screen the four log-font routines; runs at static initialisation and again from
// FontSystemStart.
void RegisterScreenLogFont() {
  SetScreenLogFont(ScreenLogFont{LogFontPrepare, LogFontCharWidth, LogFontDrawLine, LogFontRelease});
}

}  // namespace ferro

//--- Public operations -------------------------------------------------------
#include "core/lock.h"
#include "ferro.h"

namespace {

// Formats into the 1024-byte buffer; a two-byte character cut by the end of
// the buffer is dropped whole.
void FormatText(char (&buffer)[ferro::kFontFormatBuffer], const char *format, va_list args) {
  // A null format yields an empty string.
  if (!format) {
    buffer[0] = 0;
    return;
  }
  int n;
  if (format[0] == '%' && format[1] == 's' && !format[2]) {
    // The game's usual "%s": a bounded copy gives the same text faster.
    const char *text = va_arg(args, const char *);
    if (!text) text = "(null)";
    // strnlen stops at the buffer size, so n == 1024 means the text was at least that long. The
    // copy then keeps 1023 bytes plus the terminator; a 2000-byte text gives n = 1024 and copy =
    // 1023.
    n = static_cast<int>(strnlen(text, sizeof buffer));
    const int copy = n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
    memcpy(buffer, text, copy);
    buffer[copy] = 0;
  } else {
    // vsnprintf returns the full length it would have written, so n >= 1024 marks a cut text.
    n = vsnprintf(buffer, sizeof buffer, format, args);
  }
  if (n < static_cast<int>(sizeof buffer)) return;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(buffer);
  // Steps through the text character by character. A lead byte followed by the terminator is half
  // of a cut two-byte character, and it is removed by ending the string there.
  for (int i = 0; p[i]; i += ferro::FontCharLength(p + i, 1)) {
    if (ferro::plat::IsSjisLeadByte(p[i]) && !p[i + 1]) buffer[i] = 0;
  }
}

}  // namespace

// Each public call runs its work inside Locked, so font tables and drawing are reached under the
// library's lock.
extern "C" int CreateFontToHandle(const char *font_name, int size, int thickness, int font_type, int char_set,
                                  int edge_size, int italic, int handle_slot, int check_number) {
  return ferro::Locked([&] {
    return ferro::CreateFontImpl(font_name, size, thickness, font_type, char_set, edge_size, italic, handle_slot,
                                 check_number);
  });
}

extern "C" int DeleteFontToHandle(int font_handle) {
  return ferro::Locked([&] { return ferro::DeleteFontImpl(font_handle); });
}

// A null string fails before the lock is taken. The default font is fetched, and made if needed,
// under the lock.
extern "C" int DrawText(int x, int y, const char *string, int color, int edge_color) {
  if (!string) return -1;
  return ferro::Locked([&] {
    const int font = ferro::DefaultFontHandle();
    if (font < 0) return -1;
    return ferro::DrawStringImpl(x, y, string, color, edge_color, font);
  });
}

// Formats outside the lock into a stack buffer, then draws through DrawText with edge colour 0.
extern "C" int DrawTextFormat(int x, int y, int color, const char *format, ...) {
  if (!format) return -1;
  char buffer[ferro::kFontFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatText(buffer, format, args);
  va_end(args);
  return DrawText(x, y, buffer, color, 0);
}

extern "C" int DrawTextFormatWithFont(int x, int y, int color, int font_handle, const char *format, ...) {
  if (!format) return -1;
  char buffer[ferro::kFontFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatText(buffer, format, args);
  va_end(args);
  return ferro::Locked([&] {
    // An unknown handle draws nothing and returns what WriteLog returns.
    if (!ferro::FontFromHandle(font_handle)) return ferro::WriteLog("フォントハンドル値が異常です\n");
    return ferro::DrawStringImpl(x, y, buffer, color, 0, font_handle);
  });
}

extern "C" int GetTextWidthFormatWithFont(int font_handle, const char *format, ...) {
  if (!format) return -1;
  char buffer[ferro::kFontFormatBuffer];
  va_list args;
  va_start(args, format);
  FormatText(buffer, format, args);
  va_end(args);
  return ferro::Locked([&] { return ferro::TextWidthImpl(buffer, font_handle); });
}
