// system_info.cpp - the system information block of the start-up log.
#include <cstring>

#include "core/library.h"
#include "core/log.h"
#include "platform/platform.h"

namespace ferro {
namespace {

void LogOperatingSystem() {
  plat::SystemInfo info;
  plat::QuerySystem(&info);
  WriteLog("ＯＳ  ");
  WriteLogLine("%s%s ( Build %d %s )", info.os_name, info.os_release, info.build, info.os_version);
}

void LogProcessor() {
  LibraryState &s = Library();
  plat::CpuInfo cpu;
  plat::QueryCpu(&cpu);
  // Without CPUID the function returns at once, leaving has_tsc, has_mmx and the clock figures as
  // they were.
  if (!cpu.has_cpuid) {
    WriteLog("ＣＰＵＩＤ命令は使えません\n");
    return;
  }
  s.has_tsc = cpu.has_tsc;
  if (cpu.has_tsc) {
    // Count time-stamp ticks over at least 100 ms of the millisecond clock.
    const uint64_t t0 = plat::ReadTimeStampCounter();
    // Assumes exactly 100 ms went by: ticks per second is diff * 10 and MHz is diff / 100000. For
    // example, diff = 300,000,000 gives 3000 MHz, 3e9 counts per second, and "3.00GHz" in the log.
    const uint32_t m0 = plat::MillisecondCount();
    while (plat::MillisecondCount() - m0 < 100) {
      // Under a virtual clock the loop sleeps 1 ms per pass instead of spinning.
      if (plat::ClockIsVirtual()) plat::SleepMs(1);
    }
    const uint64_t diff = plat::ReadTimeStampCounter() - t0;
    s.cpu_mhz = static_cast<int>(diff * 0.00001);
    s.cpu_counts_per_second = diff * 10;
    WriteLogFormat("ＣＰＵ動作速度：大体%.2fGHz", s.cpu_mhz * 0.001);
    WriteLog("\n");
  }
  s.has_mmx = cpu.has_mmx;
  WriteLog(cpu.has_mmx ? "ＭＭＸ命令を使用します\n" : "ＭＭＸは使えません\n");
  // The fifth byte stays 0, so each 4-byte piece of the 12-byte vendor string is logged as its own
  // NUL-terminated string.
  char piece[5] = {};
  WriteLog("ＣＰＵベンダ：");
  for (int i = 0; i < 3; i++) {
    memcpy(piece, cpu.vendor + 4 * i, 4);
    WriteLog(piece);
  }
  WriteLog("\n");
  if (cpu.brand[0]) WriteLogLine("ＣＰＵ名：%s", cpu.brand);
}

}  // namespace

void LogSystemInformation() {
  WriteLog("システムの情報を出力します\n");
  // Everything up to the matching LogIndentDecrease is logged one tab deeper.
  LogIndentIncrease();
  WriteLogLine("Ｆｅｒｒｏライブラリ Ver%s", kLibraryVersion);
  LogOperatingSystem();
  LogProcessor();
  LogIndentDecrease();
}

}  // namespace ferro
