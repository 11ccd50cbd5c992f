"""Running a script in a child Python process, for cases that could end the process (a crash,
a signal) and so must not run inside pytest's own."""

import os
import subprocess
import sys


def run_python(script: str, timeout: float = 120, **popen_args) -> subprocess.CompletedProcess:
    """Runs `script` with this interpreter and this test run's import path; returns the finished
    process with its text output (a crash shows as a negative return code)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                          timeout=timeout, **popen_args)


def expect_clean_exit(script: str, timeout: float = 120) -> str:
    """Runs `script`, asserts that it exited normally, and returns its standard output."""
    run = run_python(script, timeout=timeout)
    assert run.returncode == 0, f"exit {run.returncode}\n{run.stderr[-3000:]}"
    return run.stdout


# For child scripts: a memory figure of the child itself in bytes (VmRSS, VmSize, ...).
STATUS_BYTES = '''
def status_bytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
'''

# For child scripts: how much the child's resident memory grew over `rounds` calls of `run`,
# after `warm_up` calls that fill the caches and pools a steady state keeps.
RSS_GROWTH = STATUS_BYTES + '''
import gc
def rss_growth(run, warm_up, rounds):
    for _ in range(warm_up):
        run()
    gc.collect()
    before = status_bytes("VmRSS")
    for _ in range(rounds):
        run()
    gc.collect()
    return status_bytes("VmRSS") - before
'''
