"""The interpreter ends while a daemon thread is inside a call. The interpreter ends such a
thread (pthread_exit) when it asks for the interpreter lock again, which it hands over whenever
Python code runs inside the call (ommx's decoding of the result, a user's __index__, the
function of the decorator road); the call's frames are unwound on the way, and the process
exits with its own status. The script ends at several points of a call, in children run side by
side; a wrong handling of the unwind crashed most of them."""

import pathlib
import re
import subprocess
import sys

import pytest

import child_process

# Each road defines work(), which one call does, repeated by the daemon thread; `N` instances.
ROADS = {
    "sum": """
p = bq.Problem("g"); n = p.Length("n"); x = p.BinaryVar("x", shape=(n,))
p += bq.sum(n, lambda i: x[i])
def work():
    p.eval({"n": N}, constraint_detection=DETECT)
""",
    # with detection on: a constraint for it to read
    "constraint": """
p = bq.Problem("g"); n = p.Length("n"); x = p.BinaryVar("x", shape=(n,))
p += bq.sum(n, lambda i: x[i])
p += p.Constraint("one", bq.sum(n, lambda i: x[i]) <= 1)
def work():
    p.eval({"n": N}, constraint_detection=DETECT)
""",
    # Python code inside the reading of the instance data, once per element
    "index": """
class Count:
    def __init__(self, value):
        self.value = value
    def __index__(self):
        return self.value
p = bq.Problem("g"); n = p.Length("n"); c = p.Placeholder("c", dtype=bq.DataType.NATURAL, shape=(n,))
x = p.BinaryVar("x", shape=(n,))
p += bq.sum(n, lambda i: c[i] * x[i])
data = [Count(i % 7 + 1) for i in range(N)]
def work():
    p.eval({"n": N, "c": data}, constraint_detection=DETECT)
""",
    # the decorated function runs inside the call that reads it; its source is this file's
    "decorator": """
def work():
    @bq.Problem.define("d")
    def d(problem):
        n = problem.Length()
        x = problem.BinaryVar(shape=(n,))
        problem += bq.sum(n, lambda i: x[i])
    d.eval({"n": N}, constraint_detection=DETECT)
""",
}

SCRIPT = """
import sys, threading, time
import brevanquist as bq
N, DETECT, SLEEP = int(sys.argv[1]), sys.argv[2] == "1", float(sys.argv[3])
{road}
started = threading.Event()
def loop():
    started.set()
    while True:
        work()
threading.Thread(target=loop, daemon=True).start()
started.wait()
time.sleep(SLEEP)
"""

# Where the script ends: early in the first call, and later, in the calls that follow.
SLEEPS = [s * child_process.WAITS for s in (0.05, 0.15, 0.3, 0.45, 0.6)]


def exits_of(script_path, instances, detect):
    """Runs the script once for each sleep, all at once; the return codes and standard errors."""
    children = [
        subprocess.Popen([sys.executable, str(script_path), str(instances), "1" if detect else "0",
                          str(sleep)], env=child_process.python_environment(),
                         preexec_fn=child_process.default_signal_dispositions,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for sleep in SLEEPS
    ]
    results = []
    try:
        for child in children:
            _, errors = child.communicate(timeout=120 * child_process.WAITS)
            results.append((child.returncode, errors))
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
    return results


@pytest.mark.parametrize("road, instances, detect", [
    ("sum", 10**4, False),
    ("sum", 10**5, False),
    ("constraint", 10**4, True),
    ("constraint", 10**5, True),
    ("index", 10**5, False),
    ("decorator", 10**4, False),
])
def test_the_interpreter_ends_cleanly_while_a_daemon_thread_compiles(tmp_path, road, instances, detect):
    script = tmp_path / "ends.py"
    script.write_text(SCRIPT.format(road=ROADS[road]))
    results = exits_of(script, instances, detect)
    failed = [(sleep, code, errors[-2000:]) for sleep, (code, errors) in zip(SLEEPS, results)
              if code != 0 or "FATAL" in errors or "terminate" in errors or "Exception ignored" in errors]
    assert not failed, failed


# The decoding package replaced by one whose decoding takes a while, the lock released: the
# interpreter's exit comes while a daemon thread is inside it.
SLOW_DECODING = """
import sys, threading, time, types
ommx, v1 = types.ModuleType("ommx"), types.ModuleType("ommx.v1")
class Instance:
    @staticmethod
    def from_bytes(data):
        print("start", flush=True)
        time.sleep(0.2)
        print("end", flush=True)
        return data
v1.Instance, ommx.v1 = Instance, v1
sys.modules.update({"ommx": ommx, "ommx.v1": v1})
import brevanquist as bq
p = bq.Problem("g"); n = p.Length("n"); x = p.BinaryVar("x", shape=(n,))
p += bq.sum(n, lambda i: x[i])
def loop():
    while True:
        p.eval({"n": 10}, constraint_detection=False)
threading.Thread(target=loop, daemon=True).start()
time.sleep(0.5)
"""


def test_the_exit_waits_for_a_decoding_under_way_and_none_starts_after():
    """A daemon thread ended inside the decoding package's native code aborted the process; the
    exit waits for the decoding under way instead, and the thread starts no other."""
    run = child_process.run_python(SLOW_DECODING, timeout=60 * child_process.WAITS)
    assert run.returncode == 0, run.stderr[-2000:]
    lines = run.stdout.split()
    assert lines and lines[-1] == "end" and lines.count("start") == lines.count("end"), lines


CPP = pathlib.Path(__file__).resolve().parents[2] / "cpp"


def test_every_catch_all_hands_a_forced_unwind_on():
    """A catch-all that ends without rethrowing the unwind aborts the process: each one rethrows
    it first, or says why no thread can be ended inside it."""
    unguarded = []
    for path in sorted(CPP.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.name == "forced_unwind.h":
            continue
        text = path.read_text()
        for match in re.finditer(r"catch \(\.\.\.\) \{([^\n]*)\n([^\n]*)", text):
            comment, first = match.groups()
            if "no thread is ended here" not in comment and "rethrow_forced_unwind();" not in first:
                unguarded.append(f"{path.relative_to(CPP)}:{text.count(chr(10), 0, match.start()) + 1}")
    assert not unguarded, unguarded
