#include "cpu_probe.h"

#include <cstdio>

#include "harness.h"

double LinuxCpuSeconds(int pid) {
  const std::string stat = ReadWholeFile("Z:\\proc\\" + std::to_string(pid) + "\\stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // After "pid (name)": field 3 is the state; utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  if (sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
             &utime, &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / 100.0;  // USER_HZ
}

std::string ProbeMarker() {
  return "cpu-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount());
}

std::thread ProbeProcessorTime(const std::string &marker, double &used) {
  used = -1;
  return std::thread([marker, &used] {
    int pid = 0;
    for (int tries = 0; pid == 0 && tries < 60; ++tries) {
      Sleep(50);
      pid = FindLinuxProcess(marker);
    }
    if (pid == 0) return;
    double last = LinuxCpuSeconds(pid);
    for (int tries = 0; tries < 12; ++tries) {
      Sleep(250);
      const double now = LinuxCpuSeconds(pid);
      const bool settled = now - last <= 0.01;
      last = now;
      if (settled) break;
    }
    const double before = LinuxCpuSeconds(pid);
    Sleep(1500);
    const double after = LinuxCpuSeconds(pid);
    if (before >= 0 && after >= 0) used = after - before;
  });
}
