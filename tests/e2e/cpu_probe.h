// How much processor time a tool uses while it waits, read from Linux: under
// Wine, GetProcessTimes does not see another process.
#pragma once

#include <string>
#include <thread>

/// User plus system processor time of a Linux process, in seconds; -1 when it
/// cannot be read.
double LinuxCpuSeconds(int pid);

/// A marker for a run's command line that no other process carries.
std::string ProbeMarker();

/// Watches the process whose command line holds `marker`: once its start-up
/// is over, the processor time it uses over 1.5 s goes to `used`, which stays
/// -1 when the process or its figures are not found. The start-up is over
/// when the time stops growing (the tool waits in its read); that takes
/// longer, and costs more, where 32-bit Wine runs under an emulator. A tool
/// that polls never gets there, and is measured all the same after 3 s.
/// The whole watch takes about 2.5 s from the program's start here, and at
/// most about 7.5 s (3 s to find the process, 3 s to settle, 1.5 s measured).
std::thread ProbeProcessorTime(const std::string &marker, double &used);
