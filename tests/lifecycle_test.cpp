// Public calls outside the library's life: before InitLibrary and after
// EndLibrary. Settings are taken, the clocks and the generator work, and
// everything that needs a started library refuses without crashing, also
// for handles made while it was running.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ferro.h"
#include "graphics/raster.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// Handles made while the library ran; stale once it has ended.
struct Handles {
  // Each default is the value the matching call returns on failure (-1 for graphs, sounds and
  // fonts, 0 for a read file), so Handles{} passes handles that were never valid in the calls made
  // before start-up.
  int graph = -1, sound = -1, font = -1, file = 0;
};

// One public call with its expected result in each phase; RunAll goes through the list in order,
// so a call's place in it decides what state it sees.
struct Call {
  const char *name;
  std::function<int(const Handles &)> call;
  int before;  // result before InitLibrary
  int after;   // result after EndLibrary
};

// Both fixtures are written to and removed from the current folder.
const char *const kPicture = "lifecycle.bmp";
const char *const kSound = "lifecycle.wav";

// A 2 x 2 24-bit BMP and a short 8-bit WAVE, so loads fail only because the
// library is not running.
void WriteFixtures() {
  // The bytes are written exactly as listed; the loads below expect -1 in both phases, so the test
  // never reads the content.
  const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                               1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  const unsigned char wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a',
                               8, 0, 0, 0, 128, 160, 200, 160, 128, 96, 56, 96};
  // The same FILE pointer is reused for the second fixture after the first is closed.
  std::FILE *f = std::fopen(kPicture, "wb");
  std::fwrite(bmp, 1, sizeof bmp, f);
  std::fclose(f);
  f = std::fopen(kSound, "wb");
  std::fwrite(wav, 1, sizeof wav, f);
  std::fclose(f);
}

// The function-local static is built on the first call and shared by both RunAll passes, so the
// two phases run the same lambdas in the same order: EndLibrary comes next to last and
// ProcessMessage last, after the library has been ended once more.
const std::vector<Call> &Calls() {
  static const std::vector<Call> calls = {
      // Settings meant for before start-up, and calls that need nothing.
      {"ChangeWindowMode", [](const Handles &) { return ChangeWindowMode(1); }, 0, 0},
      {"SetWindowTitle", [](const Handles &) { return SetWindowTitle("lifecycle"); }, 0, 0},
      {"SetLogOutputFlag", [](const Handles &) { return SetLogOutputFlag(0); }, 0, 0},
      {"IncreaseLogIndent", [](const Handles &) { return IncreaseLogIndent(); }, 0, 0},
      {"DecreaseLogIndent", [](const Handles &) { return DecreaseLogIndent(); }, 0, 0},
      {"SetScreenMode", [](const Handles &) { return SetScreenMode(640, 480, 32, -1); }, 0, 0},
      {"SeedRandom", [](const Handles &) { return SeedRandom(7); }, 0, 0},
      {"RandomUpTo", [](const Handles &) { return RandomUpTo(0); }, 0, 0},
      {"GetMillisecondCount", [](const Handles &) { return GetMillisecondCount(0) * 0; }, 0, 0},
      {"GetMicrosecondCount", [](const Handles &) { return int(GetMicrosecondCount(1) * 0); }, 0, 0},
      {"WaitMilliseconds", [](const Handles &) { return WaitMilliseconds(1); }, 0, 0},
      {"PrintScreenLog", [](const Handles &) { return PrintScreenLog("dropped %d", 1); }, 0, 0},
      {"MakeColor", [](const Handles &) { return MakeColor(0, 0, 0); }, 0, 0},
      // The draw state is taken but start-up sets it back to its defaults.
      {"SetBlendMode", [](const Handles &) { return SetBlendMode(1, 128); }, 0, 0},
      {"SetDrawBrightness", [](const Handles &) { return SetDrawBrightness(1, 2, 3); }, 0, 0},
      {"SetSamplingMode", [](const Handles &) { return SetSamplingMode(1); }, 0, 0},
      {"SetDrawClipArea", [](const Handles &) { return SetDrawClipArea(0, 0, 10, 10); }, 0, 0},
      {"SetTransparentColor", [](const Handles &) { return SetTransparentColor(1, 2, 3); }, 0, 0},
      {"SetDrawTarget", [](const Handles &) { return SetDrawTarget(FERRO_SCREEN_BACK); }, 0, 0},
      {"GetGraphSize of the back screen",
       [](const Handles &) {
         // Zeroed so a call that writes nothing cannot match 640 x 480 by chance.
         int w = 0, h = 0;
         // The size must be the one SetScreenMode asked for earlier in the list, in both phases;
         // any failure or other size gives -1.
         return GetGraphSize(FERRO_SCREEN_BACK, &w, &h) == 0 && w == 640 && h == 480 ? 0 : -1;
       },
       0, 0},
      // Files work without the library; files it had open are closed.
      {"OpenReadFile",
       [](const Handles &) {
         // A failed open returns 0, not -1, and is reported as -1.
         const int file = OpenReadFile(kPicture, 0);
         // The fixture picture starts with 'B', so reading the first byte checks that the file
         // really opened; a wrong byte gives -2, and otherwise the result is CloseReadFile's,
         // which must be 0.
         return file == 0 ? -1 : ReadFileChar(file) == 'B' ? CloseReadFile(file) : -2;
       },
       0, 0},
      {"CloseReadFile", [](const Handles &h) { return CloseReadFile(h.file); }, -1, -1},
      {"ReadFileChar", [](const Handles &h) { return ReadFileChar(h.file); }, -1, -1},
      // Input.
      // Input: no key is down, whatever the buffer held.
      {"GetAllKeyStates",
       [](const Handles &) {
         // Each byte is set to a nonzero value first, so a call that leaves the buffer untouched
         // fails the loop below.
         char keys[256];
         std::memset(keys, 0x55, sizeof keys);
         const int result = GetAllKeyStates(keys);
         for (char k : keys) {
           // -2 marks a key reported as down, so it cannot be mistaken for the call's own -1.
           if (k != 0) return -2;
         }
         // With every byte cleared, the call's own result is what gets compared.
         return result;
       },
       0, 0},
      {"GetPadButtons", [](const Handles &) { return GetPadButtons(0x1001); }, 0, 0},
      // Graphs and the screen.
      {"LoadGraphFile", [](const Handles &) { return LoadGraphFile(kPicture, 0); }, -1, -1},
      {"LoadDividedGraphFile",
       [](const Handles &) {
         // Room for the 4 cells of a 2 x 2 split; nothing is read back, since the load is expected
         // to fail.
         int cells[4];
         return LoadDividedGraphFile(kPicture, 4, 2, 2, 1, 1, cells, 0);
       },
       -1, -1},
      {"CreateDrawableGraph", [](const Handles &) { return CreateDrawableGraph(8, 8, 1); }, -1, -1},
      {"DeriveGraph", [](const Handles &h) { return DeriveGraph(0, 0, 1, 1, h.graph); }, -1, -1},
      {"CaptureScreenToGraph", [](const Handles &h) { return CaptureScreenToGraph(0, 0, 2, 2, h.graph, 0); }, -1, -1},
      {"GetGraphSize",
       [](const Handles &h) {
         // Left unset because only the return value is checked.
         int w, hgt;
         return GetGraphSize(h.graph, &w, &hgt);
       },
       -1, -1},
      {"ReleaseGraph", [](const Handles &h) { return ReleaseGraph(h.graph, 0); }, -1, -1},
      {"EraseDrawScreen", [](const Handles &) { return EraseDrawScreen(); }, -1, -1},
      {"FlipScreen", [](const Handles &) { return FlipScreen(); }, -1, -1},
      {"SaveDrawScreenPng", [](const Handles &) { return SaveDrawScreenPng("lifecycle.png"); }, -1, -1},
      {"SetDrawTarget to a graph", [](const Handles &h) { return SetDrawTarget(h.graph); }, -1, -1},
      {"DrawGraphAt", [](const Handles &h) { return DrawGraphAt(0, 0, h.graph, 1); }, -1, -1},
      {"DrawGraphStretched", [](const Handles &h) { return DrawGraphStretched(0, 0, 9, 9, h.graph, 1); }, -1, -1},
      {"DrawGraphRotated", [](const Handles &h) { return DrawGraphRotated(5, 5, 1.0, 0.5, h.graph, 1, 0); }, -1, -1},
      {"DrawGraphRotatedF", [](const Handles &h) { return DrawGraphRotatedF(5, 5, 1.0, 0.5, h.graph, 1, 0); }, -1, -1},
      {"DrawRectangle", [](const Handles &) { return DrawRectangle(0, 0, 9, 9, 0xFFFFFF, 1); }, -1, -1},
      // Fonts and text.
      {"CreateFontToHandle", [](const Handles &) { return CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1); }, -1, -1},
      {"DeleteFontToHandle", [](const Handles &h) { return DeleteFontToHandle(h.font); }, -1, -1},
      {"DrawText", [](const Handles &) { return DrawText(0, 0, "text", 0xFFFFFF, 0); }, -1, -1},
      {"DrawTextFormat", [](const Handles &) { return DrawTextFormat(0, 0, 0xFFFFFF, "%d", 1); }, -1, -1},
      {"DrawTextFormatWithFont",
       [](const Handles &h) { return DrawTextFormatWithFont(0, 0, 0xFFFFFF, h.font, "%d", 1); }, -1, -1},
      {"GetTextWidthFormatWithFont", [](const Handles &h) { return GetTextWidthFormatWithFont(h.font, "%d", 1); }, -1, -1},
      // Sound, including the load type setting.
      {"SetSoundLoadType", [](const Handles &) { return SetSoundLoadType(0); }, -1, -1},
      {"LoadSoundFile", [](const Handles &) { return LoadSoundFile(kSound, 1, -1); }, -1, -1},
      {"PlaySoundHandle", [](const Handles &h) { return PlaySoundHandle(h.sound, 1, 1); }, -1, -1},
      {"StopSoundHandle", [](const Handles &h) { return StopSoundHandle(h.sound); }, -1, -1},
      {"IsSoundPlaying", [](const Handles &h) { return IsSoundPlaying(h.sound); }, -1, -1},
      {"SetSoundVolume", [](const Handles &h) { return SetSoundVolume(128, h.sound); }, -1, -1},
      {"SetSoundPositionMs", [](const Handles &h) { return SetSoundPositionMs(0, h.sound); }, -1, -1},
      {"GetSoundPositionMs", [](const Handles &h) { return GetSoundPositionMs(h.sound); }, -1, -1},
      {"SetSoundLoopPointMs", [](const Handles &h) { return SetSoundLoopPointMs(0, h.sound); }, -1, -1},
      {"ReleaseSound", [](const Handles &h) { return ReleaseSound(h.sound); }, -1, -1},
      // The end again, and messages.
      {"EndLibrary", [](const Handles &) { return EndLibrary(); }, 0, 0},
      {"ProcessMessage", [](const Handles &) { return ProcessMessage(); }, 0, -1},
  };
  // A reference to the static list, so RunAll does not copy it on each pass.
  return calls;
}

// `before` chooses the expected column and the phase named in failure messages.
void RunAll(const Handles &handles, bool before) {
  for (const Call &c : Calls()) {
    const int got = c.call(handles);
    const int want = before ? c.before : c.after;
    // EXPECT rather than ASSERT, so one mismatch does not stop the calls that follow.
    EXPECT_EQ(got, want) << c.name << (before ? " before InitLibrary" : " after EndLibrary");
  }
}

}  // namespace

TEST(Lifecycle, CallsBeforeStartUpAndAfterTheEnd) {
  // Starts from a fresh headless back-end, since earlier tests in this process may have changed
  // it.
  ferro::headless::Reset();
  WriteFixtures();
  // Runs before InitLibrary, with handles that were never valid.
  RunAll(Handles{}, true);

  // Start-up must work after all the settings calls above have been made while the library was
  // down.
  ASSERT_EQ(InitLibrary(), 0);
  Handles live;
  live.graph = LoadGraphFile(kPicture, 0);
  live.sound = LoadSoundFile(kSound, 1, -1);
  live.font = CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1);
  live.file = OpenReadFile(kPicture, 0);
  // All four handles must be real, so the second pass tests handles that were valid and have gone
  // stale, not handles that never were.
  ASSERT_NE(live.graph, -1);
  ASSERT_NE(live.sound, -1);
  ASSERT_NE(live.font, -1);
  ASSERT_NE(live.file, 0);
  // Ends the library here; the EndLibrary in the list then checks that a second end still returns
  // 0.
  ASSERT_EQ(EndLibrary(), 0);

  // Runs after EndLibrary with the stale handles.
  RunAll(live, false);
  // Removes the fixtures that WriteFixtures made.
  std::remove(kPicture);
  std::remove(kSound);
}

//--- The start-up and shut-down log --------------------------------------------
namespace {

// A missing or unreadable file gives the empty string.
std::string ReadWholeFile(const char *path) {
  std::string text;
  if (std::FILE *f = std::fopen(path, "rb")) {
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, appending only the n bytes actually read.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void ReplaceAll(std::string *text, const std::string &from, const std::string &to) {
  // An empty pattern would match at every position and never advance, so it is ignored.
  if (from.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // matched again; e.g. "aXa" with "a"→"aa" finds 0, then 3, and ends as "aaXaa".
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size()) text->replace(at, from.size(), to);
}

// The log with what differs between runs and machines masked: time stamps,
// memory sizes, the processor's speed and the facts the system reports.
std::string MaskedLog(const char *path) {
  // Without a multiline flag, std::regex's ^ matches only at the start of the input, so "\n"
  // covers later lines; "$1" keeps the newline, so "1234:text" becomes "T:text".
  std::string text = std::regex_replace(ReadWholeFile(path), std::regex("(^|\n)[0-9]+:"), "$1T:");
  // Only numbers with exactly two decimals followed by MB or GHz are masked, e.g. "7.85GHz"
  // becomes "#GHz".
  text = std::regex_replace(text, std::regex("[0-9]+\\.[0-9][0-9](MB|GHz)"), "#$1");
  ferro::plat::SystemInfo system;
  ferro::plat::QuerySystem(&system);
  ferro::plat::CpuInfo cpu;
  ferro::plat::QueryCpu(&cpu);
  // The system and CPU facts are read the same way here, so the text they put into the log can be
  // masked exactly.
  ReplaceAll(&text, system.os_name + std::string(system.os_release), "<name>");
  ReplaceAll(&text, " Build " + std::to_string(system.build) + " " + system.os_version + " ", " Build <build> ");
  // Only the message matching this CPU can appear in the log, so only that one is masked.
  ReplaceAll(&text, cpu.has_mmx ? "ＭＭＸ命令を使用します" : "ＭＭＸは使えません", "<mmx>");
  ReplaceAll(&text, cpu.vendor, "<vendor>");
  ReplaceAll(&text, cpu.brand, "<brand>");
  // The level name comes from the level actually in use, so the mask holds whatever FERRO_SIMD
  // picks.
  ReplaceAll(&text, std::string("描画のベクトル命令：") + ferro::RasterLevelName(ferro::RasterVectorLevel()),
             "描画のベクトル命令：<level>");
  return text;
}


// Every line start-up and shut-down write, in order. Lines end in CR LF; a
// line's first character may be the blank that the line before left open.
const char kStartUpAndShutDownLog[] = R"(T:システムの情報を出力します
T:	Ｆｅｒｒｏライブラリ Ver2.24c
T:	ＯＳ  <name> ( Build <build> )
T:	ＣＰＵ動作速度：大体#GHz
T:	<mmx>
T:	ＣＰＵベンダ：<vendor>
T:	ＣＰＵ名：<brand>
T:ＣＯＭの初期化... 成功しました
T:メモリ総量:#MB  空きメモリ領域:#MB 
T:タイマーの精度を検査します
T:精度結果 更新回数 マルチメディアタイマー：60  パフォーマンスカウンター：60
T: パフォーマンスカウンターを使用します タイマー分解能 : 1000.000000 KHz 
T: ソフトの二重起動検査... 二重起動はされていませんでした
T:ウインドウクラスを登録します... 登録に成功しました
T:ウインドウモード起動用のウインドウを作成します
T:ＩＭＥを無効にしました
T:DirectInput関係初期化処理
T:	DirectInput7 の取得中... 成功
T:		引き続き初期化処理... 初期化成功
T:	ジョイパッドの初期化... 
T:	ジョイパッドの初期化は正常に終了しました
T:	マウスデバイスの初期化... 初期化成功
T:	キーボードデバイスの初期化... 初期化成功
T:	DirectInput 関連の初期化は正常に終了しました
T:DirectSound の初期化を行います
T:DirectSound の初期化は正常に終了しました
T:DirectDraw 関連の初期化を行います
T:	ソフトウエアレンダリングモードに変更します
T:	画面モード変更処理を開始します
T:	出力画面用の DirectDrawSurface を作成します
T:グラフィック管理系の初期化を行います
T:	３Ｄグラフィック描画機能は使用しません
T:	フォントの初期化を行います
T:	フォントの初期化は正常に終了しました
T:グラフィック管理系の初期化は正常に終了しました
T:描画のベクトル命令：<level>
T:グラフィック管理系の終了処理は正常に終了しました
T:DirectDraw 関連の終了処理をおこないます
T:	メインサーフェスを破棄をします... 完了しました
T:	ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します
T:	ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました
T:DirectDraw 関連の終了処理は正常に終了しました
T:DirectInput 関連の終了処理... 完了
T:DirectSound の終了処理は正常に終了しました
T:ウインドウを閉じようとしています
T:ウインドウが破棄されようとしています
T:ソフトを終了する準備が整いました
T:ＣＯＭを終了... 完了
T:
T:Alloc memory dump	Total size:0(0.000kb)  Alloc num:0
T:
T:
T:Alloc memory dump	Total size:0(0.000kb)  Alloc num:0
T:
)";

// Without a pad service input starts on the keyboard alone.
const char kKeyboardOnlyInput[] = R"(T:DirectInput関係初期化処理
T:	DirectInput7 の取得中... 取得に失敗。
T:	エラーコード 0xffffffff
T:	DirectInput8 の取得を試みます...取得に失敗。DirectInput を使用しません。
T:パッドの数は 0 個です
T:入力関連の初期化をしました
)";

// The expected texts are written with LF line ends, but the log uses CR LF, so each "\n" is
// widened before comparing.
std::string WithCrLf(const char *text) {
  std::string s = text;
  ReplaceAll(&s, "\n", "\r\n");
  return s;
}

}  // namespace

TEST(Lifecycle, StartUpAndShutDownLog) {
  ferro::headless::Reset();
  // Removed so that the file compared below is the one this start-up writes.
  std::remove("Log.txt");
  // Both settings are made before InitLibrary, which the first test shows they accept.
  SetLogOutputFlag(1);
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(EndLibrary(), 0);
  // EndLibrary returns 0 even when the library has already ended.
  EXPECT_EQ(EndLibrary(), 0);  // a second end has nothing left to close
  std::string want = WithCrLf(kStartUpAndShutDownLog);
  ferro::plat::CpuInfo cpu;
  ferro::plat::QueryCpu(&cpu);
  // When the CPU reports an empty brand, the brand mask does nothing, so the expected text drops
  // that whole line.
  if (!cpu.brand[0]) ReplaceAll(&want, WithCrLf("T:\tＣＰＵ名：<brand>\n"), "");
  // The whole masked log must equal the expected text, line for line and in order.
  EXPECT_EQ(MaskedLog("Log.txt"), want);

  ferro::headless::Reset();
  // Without the pad service, start-up falls back to keyboard-only input.
  ferro::headless::SetPadServiceAvailable(false);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(EndLibrary(), 0);
  // Turned back on straight after the run, so tests that follow have a pad service again.
  ferro::headless::SetPadServiceAvailable(true);
  const std::string log = MaskedLog("Log.txt");
  // Log.txt is not removed before this run, so the block only has to appear somewhere in the log.
  EXPECT_NE(log.find(WithCrLf(kKeyboardOnlyInput)), std::string::npos) << log;
  EXPECT_NE(log.find(WithCrLf("T:入力関連の終了処理... 完了\n")), std::string::npos);
}

// A FERRO_SIMD value that names no level is logged once before the level
// in use (tests/CMakeLists.txt runs this with such a value).
TEST(Lifecycle, StartUpLogsARefusedVectorLevel) {
  const char *asked = std::getenv("FERRO_SIMD");
  // Runs only when the variable is set and RasterLevelFromName rejects it with a negative result.
  if (!asked || ferro::RasterLevelFromName(asked) >= 0) GTEST_SKIP() << "FERRO_SIMD names no refused value";
  ferro::headless::Reset();
  std::remove("Log.txt");
  SetLogOutputFlag(1);
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(EndLibrary(), 0);
  const std::string log = MaskedLog("Log.txt");
  // The refusal must be followed at once by the level line, which checks both the message and its
  // place in the log.
  const std::string refused = std::string("T:環境変数 FERRO_SIMD の値 \"") + asked +
                              "\" は使えません、既定のベクトル命令を使います\r\nT:描画のベクトル命令：<level>\r\n";
  EXPECT_NE(log.find(refused), std::string::npos) << log;
}

// Every public call that takes a text or a format, given NULL while the
// library runs: refused (OpenReadFile's failure is 0), never formatted. The
// window title and the font face are the two where NULL has a meaning.
TEST(Lifecycle, NullTextIsRefusedEverywhere) {
  ferro::headless::Reset();
  ASSERT_EQ(InitLibrary(), 0);
  // Needed by the two font calls among the cases.
  const int font = CreateFontToHandle(nullptr, 12, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_NE(font, -1);
  // Read through a volatile, so that the compiler does not see a null format.
  const char *volatile none_store = nullptr;
  const char *const none = none_store;
  // A call given the null text and the result it must return.
  struct NullCase {
    const char *name;
    std::function<int()> call;
    int want;
  } cases[] = {
      {"PrintScreenLog", [&] { return PrintScreenLog(none); }, -1},
      {"DrawText", [&] { return DrawText(0, 0, none, 0xFFFFFF, 0); }, -1},
      {"DrawTextFormat", [&] { return DrawTextFormat(0, 0, 0xFFFFFF, none); }, -1},
      {"DrawTextFormatWithFont", [&] { return DrawTextFormatWithFont(0, 0, 0xFFFFFF, font, none); }, -1},
      {"GetTextWidthFormatWithFont", [&] { return GetTextWidthFormatWithFont(font, none); }, -1},
      {"LoadGraphFile", [&] { return LoadGraphFile(none, 0); }, -1},
      {"LoadDividedGraphFile",
       [&] {
         int cells[4];
         return LoadDividedGraphFile(none, 4, 2, 2, 1, 1, cells, 0);
       },
       -1},
      {"SaveDrawScreenPng", [&] { return SaveDrawScreenPng(none); }, -1},
      {"LoadSoundFile", [&] { return LoadSoundFile(none, 1, -1); }, -1},
      {"OpenReadFile", [&] { return OpenReadFile(none, 0); }, 0},
      {"OpenReadFile async", [&] { return OpenReadFile(none, 1); }, 0},
      {"SetWindowTitle (NULL is the empty title)", [&] { return SetWindowTitle(none); }, 0},
  };
  // Every case runs, and each failure names the call.
  for (const NullCase &c : cases) EXPECT_EQ(c.call(), c.want) << c.name;
  // NULL as the face name is the library's own face.
  const int gothic = CreateFontToHandle(none, 12, -1, -1, -1, -1, 0, -1, -1);
  // With a null face, the call must still give a font.
  EXPECT_NE(gothic, -1);
  // Both fonts are released before the library ends.
  DeleteFontToHandle(gothic);
  DeleteFontToHandle(font);
  // A clean end, after all the null calls, must still return 0.
  EXPECT_EQ(EndLibrary(), 0);
}
