"""Runs a command and reports the resources of the processes it leaves behind.

    reap.py [--peak-after=MARK] REPORT COMMAND [ARGUMENTS...]

A Windows program that Wine starts with CreateProcess runs as a Unix process
that is orphaned at once, so a shell never sees its CPU time or peak memory.
This runner makes itself the subreaper of everything the command starts, so
those orphans are reparented to it, and collects them with wait4. REPORT gets
one line: wall seconds of COMMAND, then CPU seconds and peak resident KiB of
COMMAND itself, then the same summed (CPU) and maximised (KiB) over the
orphans. Exits with COMMAND's status.

--peak-after adds a sixth figure: the peak resident KiB of COMMAND from the
moment the file MARK appears until it ends (-1 when MARK never appears). The
peak is reset then (/proc/PID/clear_refs), so what came before does not count,
and read every millisecond until the process is gone; the third figure, the
whole run's peak, is then the higher of the peak before the reset and the one
the kernel reports at the end. The stand-in editor
makes MARK as a fetch's EDM_GETTEXT arrives: what the fetcher holds from then
on is its own, after Wine's cost of the length question.
"""
import ctypes
import os
import subprocess
import sys
import threading
import time

PR_SET_CHILD_SUBREAPER = 36


def read_peak(pid):
    """The peak resident KiB of process `pid` so far (VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def watch_peak(pid, mark, before, after):
    """Waits for `mark`, keeps the peak of process `pid` so far in before[0],
    resets it, then keeps the last peak read before the process is gone in
    after[0]."""
    while not os.path.exists(mark):
        if not os.path.exists("/proc/%d" % pid):
            return
        time.sleep(0.001)
    try:
        before[0] = read_peak(pid)
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        while True:
            peak = read_peak(pid)
            if peak < 0:
                return  # a zombie: its memory is gone, and its peak with it
            after[0] = peak
            time.sleep(0.001)
    except OSError:
        pass  # the process has gone


def main():
    args = sys.argv[1:]
    mark = None
    if args and args[0].startswith("--peak-after="):
        mark = args.pop(0).split("=", 1)[1]
    report, command = args[0], args[1:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("reap.py: prctl failed")
    started = time.perf_counter()
    child = subprocess.Popen(command)
    early, late = [-1], [-1]
    watcher = None
    if mark:
        watcher = threading.Thread(target=watch_peak, args=(child.pid, mark, early, late))
        watcher.start()
    status = None
    own = None
    orphan_cpu = 0.0
    orphan_rss = 0
    deadline = None
    while True:
        try:
            pid, wstatus, usage = os.wait4(-1, os.WNOHANG if deadline else 0)
        except ChildProcessError:
            break
        if pid == 0:
            if time.perf_counter() > deadline:
                break  # something long-lived; leave it be
            time.sleep(0.01)
            continue
        cpu = usage.ru_utime + usage.ru_stime
        if pid == child.pid:
            status = os.waitstatus_to_exitcode(wstatus)
            own = (time.perf_counter() - started, cpu, usage.ru_maxrss)
            deadline = time.perf_counter() + 5.0
        else:
            orphan_cpu += cpu
            orphan_rss = max(orphan_rss, usage.ru_maxrss)
    if watcher:
        watcher.join()
    # The reset peak is all the kernel reports at the end; the one before it
    # counts for the whole run.
    own = (own[0], own[1], max(own[2], early[0]))
    with open(report, "w") as f:
        f.write("%.6f %.6f %d %.6f %d %d\n" % (own[0], own[1], own[2], orphan_cpu, orphan_rss,
                                                late[0]))
    sys.exit(status if status >= 0 else 1)


if __name__ == "__main__":
    main()
