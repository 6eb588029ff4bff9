#!/usr/bin/env python3
"""Runs the host for WebKitWebDriver and writes how it ended to a file.

The driver is the host's parent and reports a host that died only as a lost session; this
launcher sits between them so the harness can say whether the host exited or which signal
ended it. Usage: host_launcher.py STATUS_FILE HOST [ARGS...]
"""
import ctypes
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1


def main() -> int:
    status_file, host, *args = sys.argv[1:]
    libc = ctypes.CDLL(None, use_errno=True)
    # the driver ends its browser with SIGKILL, which this launcher cannot pass on: the host
    # goes with it instead of running on
    child = subprocess.Popen([host, *args], preexec_fn=lambda: libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL))
    for forwarded in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(forwarded, lambda number, _frame: child.send_signal(number))
    code = child.wait()
    if code < 0:
        ended = f"was killed by signal {-code} ({signal.Signals(-code).name})"
    else:
        ended = f"exited with code {code}"
    with open(status_file, "w", encoding="utf-8") as out:
        out.write(ended + "\n")
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
