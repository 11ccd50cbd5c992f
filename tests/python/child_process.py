"""Running a script in a child Python process, for cases that could end the process (a crash,
a signal) and so must not run inside pytest's own."""

import os
import queue
import select
import signal
import subprocess
import sys
import threading
import time

# The budgets of the tests that bound a child's time and memory are for the optimised build;
# scripts/sanitize.sh runs them on a build that is several times slower and keeps freed memory
# in quarantine beside its shadow memory.
SLOW_BUILD = os.environ.get("BQ_SLOW_BUILD") == "1"
SECONDS, MEGABYTES, SIGNAL_SECONDS = (10.0, 2000, 2.0) if SLOW_BUILD else (1.0, 200, 0.2)
# Under the thread sanitizer (preloaded into every child) a child's calls, sized for the
# optimised build, take ten times longer again: the waits for its lines are stretched as much.
WAITS = 10 if "libtsan" in os.environ.get("LD_PRELOAD", "") else 1
# Under the address sanitizer (preloaded likewise) frames are larger and the large stack of deep
# traversals smaller: trees the other builds take may be refused as nested too deeply.
ADDRESS_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")


def python_environment(hash_seed: int | None = None) -> dict[str, str]:
    """This environment with this test run's import path, for a child interpreter. `hash_seed`
    fixes the child's hashing of str and bytes: children given different seeds show whether a
    result depends on it, whatever seed the runner's environment may pin for all of them."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    if hash_seed is not None:
        env["PYTHONHASHSEED"] = str(hash_seed)
    return env


def default_signal_dispositions() -> None:
    """Run in the child before it executes Python. A runner that starts the suite in the
    background from a non-interactive shell leaves SIGINT ignored, and an ignored signal stays
    ignored across exec: the child would install no KeyboardInterrupt handler and never answer
    Ctrl-C. Children start as a program started from a terminal does."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def start_python(script: str, **popen_args) -> subprocess.Popen:
    """Starts `script` with this interpreter, this test run's import path and the default signal
    dispositions; the caller reads, signals and waits for it."""
    return subprocess.Popen([sys.executable, "-c", script], env=python_environment(),
                            preexec_fn=default_signal_dispositions, **popen_args)


def run_python(script: str, timeout: float = 120, hash_seed: int | None = None,
               settings: dict[str, str | None] | None = None,
               **popen_args) -> subprocess.CompletedProcess:
    """Runs `script` as `start_python` does; returns the finished process with its text output
    (a crash shows as a negative return code). `settings` are environment variables set in the
    child only (None: unset there)."""
    env = python_environment(hash_seed)
    for name, value in (settings or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True, timeout=timeout, preexec_fn=default_signal_dispositions, **popen_args)


def expect_clean_exit(script: str, timeout: float = 120, hash_seed: int | None = None,
                      settings: dict[str, str | None] | None = None) -> str:
    """Runs `script`, asserts that it exited normally, and returns its standard output."""
    run = run_python(script, timeout=timeout, hash_seed=hash_seed, settings=settings)
    assert run.returncode == 0, f"exit {run.returncode}\n{run.stderr[-3000:]}"
    return run.stdout


def signalled_child(script: str, delay: float = 0.5):
    """Runs `script` in a child, which prints "ready" just before its long call; sends it SIGINT
    `delay` seconds later. Returns (seconds from the signal to the child's next line, that line,
    the rest of its output split into words); the child must exit normally."""
    child = start_python(script, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()
        time.sleep(delay)
        sent = time.perf_counter()
        child.send_signal(signal.SIGINT)
        # Nothing but "ready" has been written, so nothing is buffered on our side.
        answered, _, _ = select.select([child.stdout], [], [], 10 * WAITS)
        assert answered, f"the child did not answer within {10 * WAITS} s of the signal"
        line = child.stdout.readline().strip()
        elapsed = time.perf_counter() - sent
        rest = child.stdout.read()  # through the same buffer as the line before
        errors = child.stderr.read()
        child.wait(timeout=60 * WAITS)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, errors
    return elapsed, line, rest.split()


# For child scripts: a memory figure of the child itself in bytes (VmRSS, VmSize, ...).
STATUS_BYTES = '''
def status_bytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
'''

# For child scripts: the child's resident memory once what it dropped is freed, waited for
# until it holds still (a model of many rows, or a list dropped while Ctrl-C waits, dies on a
# thread of its own).
RESIDENT_ONCE_RELEASED = STATUS_BYTES + '''
import ctypes, gc, time
def resident():
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    return status_bytes("VmRSS")

def resident_once_released():
    last, size = None, resident()
    for _ in range(50):
        if size == last:
            break
        time.sleep(0.1)
        last, size = size, resident()
    return size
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


def timed_rounds(call: str, setup: str = "") -> str:
    """The end of a child script of `signal_at_fractions`: the better of two whole `call`s (the
    first also warms the process up), then a `call` for each signal, each after `setup`."""
    return f"""
whole = []
for _ in range(2):
    {setup}
    start = time.perf_counter()
    {call}
    whole.append(time.perf_counter() - start)
print(min(whole), flush=True)
for _ in range(ROUNDS):
    {setup}
    print("ready", flush=True)
    try:
        {call}
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)  # a signal after the call is taken here
    except KeyboardInterrupt:
        print("interrupted", flush=True)
"""


# Compiles of a fresh problem from `next_problem()` each (a problem keeps its detection run)
# with `data`.
TIMED_ROUNDS = timed_rounds("p.eval(data)", setup="p = next_problem()")


def signal_at_fractions(script: str, fractions):
    """Runs `script` in a child that prints the time of its whole call (the better of two), then
    for each fraction prints "ready" before a fresh call and "interrupted" when SIGINT stops it
    (or "finished" when the call ends first, then waits for the signal in short sleeps: a
    signal the kernel hands to another of its threads, numpy's or ours, wakes no sleep of the
    main thread, which notices it between two). Signals each round that
    fraction of the whole time after its "ready". Returns (the whole time, [(fraction, seconds
    from the signal to "interrupted")], the rest of the child's output split into words); the
    child must exit normally."""
    child = start_python(script, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # The lines are read on a thread of their own: waiting on the pipe with select would miss a
    # line already buffered with the one before it ("finished" and "interrupted" read at once)
    # and measure the wait for the next round's "ready" instead.
    lines = queue.Queue()

    def read_lines():
        for text in child.stdout:
            text = text.strip()
            # A signal that lands inside print("finished"), after its text and before its
            # newline, joins the "interrupted" the child prints next to the same line.
            if text.startswith("finished") and text != "finished":
                lines.put("finished")
                text = text[len("finished"):]
            lines.put(text)
        lines.put(None)

    threading.Thread(target=read_lines, daemon=True).start()

    def next_line(seconds=60 * WAITS):
        try:
            return lines.get(timeout=seconds)
        except queue.Empty:
            raise AssertionError(f"the child wrote nothing within {seconds} s") from None

    late = []
    try:
        line = next_line()
        assert line, child.stderr.read()
        whole = float(line)
        for fraction in fractions:
            assert next_line() == "ready", child.stderr.read()
            time.sleep(fraction * whole)
            sent = time.perf_counter()
            child.send_signal(signal.SIGINT)
            # "finished" may have been written before the signal; the answer is the line after.
            answer = ""
            while answer != "interrupted":
                answer = next_line(10 * WAITS)
                assert answer in ("finished", "interrupted"), child.stderr.read()
            late.append((fraction, round(time.perf_counter() - sent, 3)))
        rest = []
        while (text := next_line()) is not None:
            rest.append(text)
        child.wait(timeout=60 * WAITS)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, child.stderr.read()
    return whole, late, " ".join(rest).split()
