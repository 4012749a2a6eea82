// system.cpp - Linux facts for the start-up log (kernel, memory, processor)
// and the environment.
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace ferro::plat {

// Zeroes the whole struct first, so a failed uname leaves every text empty except os_name, and a
// failed sysinfo leaves both RAM counts at 0.
void QuerySystem(SystemInfo *info) {
  memset(info, 0, sizeof *info);
  struct utsname u;
  if (uname(&u) == 0) {
    // Each precision is one less than the field's size, which leaves room for the terminator.
    snprintf(info->os_name, sizeof info->os_name, "%.63s", u.sysname);
    snprintf(info->os_release, sizeof info->os_release, "%.63s", u.release);
    snprintf(info->os_version, sizeof info->os_version, "%.127s", u.version);
    // "6.1.0-13-amd64": the build is the number after the first '-'.
    const char *dash = strchr(u.release, '-');
    // atoi stops at the first non-digit, so "6.1.0-13-amd64" gives 13; a release with no dash
    // gives 0.
    info->build = dash ? atoi(dash + 1) : 0;
  } else {
    snprintf(info->os_name, sizeof info->os_name, "Linux");
  }
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    // sysinfo counts memory in units of mem_unit bytes; widening to 64 bits before multiplying
    // keeps large totals from overflowing.
    info->total_ram = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    info->avail_ram = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
  }
}

const char *EnvironmentValue(const char *name) { return getenv(name); }

int ProcessorCount() {
  cpu_set_t set;
  // Counts only the processors in this process's affinity mask, then falls back to the system
  // count, and finally to 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const int n = get_nprocs();
  return n > 0 ? n : 1;
}

void QueryCpu(CpuInfo *info) {
  memset(info, 0, sizeof *info);
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return;
  info->has_cpuid = true;
  // Leaf 0 returns the vendor text in EBX, EDX, ECX order; vendor[12] stays 0 from the memset.
  memcpy(info->vendor + 0, &b, 4);
  memcpy(info->vendor + 4, &d, 4);
  memcpy(info->vendor + 8, &c, 4);
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    // Leaf 1 EDX bit 4 reports the TSC and bit 23 reports MMX.
    info->has_tsc = (d >> 4) & 1;
    info->has_mmx = (d >> 23) & 1;
  }
  // Leaf 0x80000000 gives the highest extended leaf; the brand needs leaves 0x80000002 to
  // 0x80000004, at 16 bytes each, and brand[48] keeps its zero.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    unsigned regs[12];
    for (unsigned i = 0; i < 3; i++) __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
    memcpy(info->brand, regs, 48);
    // Brand texts are padded with leading blanks.
    char *p = info->brand;
    while (*p == ' ') p++;
    // memmove because source and destination overlap; the +1 carries the terminator along.
    memmove(info->brand, p, strlen(p) + 1);
  }
#endif
  // Other processors have no CPUID: the log says so and counts no ticks.
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}

}  // namespace ferro::plat
