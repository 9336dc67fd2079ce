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
and read every millisecond until the process is gone. The stand-in editor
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


def watch_peak(pid, mark, result):
    """Waits for `mark`, resets the peak of process `pid`, then keeps the last
    peak read before the process is gone in result[0]."""
    while not os.path.exists(mark):
        if not os.path.exists("/proc/%d" % pid):
            return
        time.sleep(0.001)
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        while True:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        result[0] = int(line.split()[1])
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
    late = [-1]
    watcher = None
    if mark:
        watcher = threading.Thread(target=watch_peak, args=(child.pid, mark, late))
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
    with open(report, "w") as f:
        f.write("%.6f %.6f %d %.6f %d %d\n" % (own[0], own[1], own[2], orphan_cpu, orphan_rss,
                                                late[0]))
    sys.exit(status if status >= 0 else 1)


if __name__ == "__main__":
    main()
