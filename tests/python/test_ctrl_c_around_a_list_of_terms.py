"""Ctrl-C around a long list of terms, `bq.sum([c[i] * x[i] for i in range(n)])`: into the
sum's reading of the list, and into the interpreter's drop of the list it leaves behind. The
interpreter runs no signal handler until a list is gone, so the terms' trees go to another thread
to free once the user waits, whether the signal came during the drop (the handler then runs once,
after it) or the KeyboardInterrupt is already on its way (a comprehension stopped, whose list dies
as the exception leaves it). The answer comes in a fraction of the time the same work takes
unsignalled, the handler sees each signal once, and what went to the other thread is freed. Each
case runs in a fresh child process."""

import json

import pytest

from child_process import RESIDENT_ONCE_RELEASED, SLOW_BUILD, expect_clean_exit

pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="times and resident sizes of the optimised build")

N = 300_000

# A kernel timer sends the signal: no Python code has to run to send it while the interpreter
# drops a list (a thread of the child's would wait for the interpreter's lock meanwhile, and
# another process starts too late to land in a drop of a few hundredths of a second).
CHILD = """
import ctypes, gc, json, os, signal, time
import brevanquist as bq

class Timespec(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_long), ("nsec", ctypes.c_long)]
class Itimerspec(ctypes.Structure):
    _fields_ = [("interval", Timespec), ("value", Timespec)]
class Sigevent(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("signo", ctypes.c_int), ("notify", ctypes.c_int),
                ("rest", ctypes.c_int * 12)]
libc = ctypes.CDLL(None, use_errno=True)
timer = ctypes.c_void_p()
SIGEV_SIGNAL, CLOCK_MONOTONIC = 0, 1
event = Sigevent(signo=signal.SIGINT, notify=SIGEV_SIGNAL)
assert libc.timer_create(CLOCK_MONOTONIC, ctypes.byref(event), ctypes.byref(timer)) == 0

def sigint_in(seconds):
    ns = max(1, int(seconds * 1e9))
    when = Itimerspec(value=Timespec(ns // 10**9, ns % 10**9))
    assert libc.timer_settime(timer, 0, ctypes.byref(when), None) == 0
    return time.perf_counter() + seconds

n = {n}
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(p.Length("N") + 1,))
c = [1.0 + (i % 97) / 7 for i in range(n)]
stop_at = None
sent = None

def term(i):
    global sent
    if i == stop_at:
        sent = time.perf_counter()
        os.kill(os.getpid(), signal.SIGINT)  # raised in the comprehension, at once
    return c[i] * x[i]

def terms():
    return [term(i) for i in range(n)]

def quiet_drop():
    best = None
    for _ in range(3):
        made = terms()
        start = time.perf_counter()
        del made
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best
"""

# The signal lands a tenth into the drop; a handler that does not raise notes when it ran.
DURING_THE_DROP = CHILD + """
answered = []
signal.signal(signal.SIGINT, lambda signum, frame: answered.append(time.perf_counter()))
bq.sum(terms()[:50_000])  # a call long enough to poll: the library's handler is in place
drop = quiet_drop()
late = []
for i in range(3):
    made = terms()
    fired = sigint_in(drop / 10)
    del made
    while len(answered) <= i:
        time.sleep(0.001)
    late.append(answered[-1] - fired)
time.sleep(0.2)
print(json.dumps({{"drop": drop, "late": late, "answers": len(answered)}}))
"""

# The comprehension stops at its last term: the list of all the others dies as the
# KeyboardInterrupt leaves it.
AS_THE_EXCEPTION_LEAVES = CHILD + """
signal.signal(signal.SIGINT, signal.default_int_handler)
drop = quiet_drop()
late = []
for _ in range(3):
    stop_at = n - 1
    try:
        terms()
    except KeyboardInterrupt:
        late.append(time.perf_counter() - sent)
    stop_at = None
print(json.dumps({{"drop": drop, "late": late, "answers": len(late)}}))
"""


@pytest.mark.parametrize("child", [DURING_THE_DROP, AS_THE_EXCEPTION_LEAVES],
                         ids=["signal during the drop", "exception on its way"])
def test_ctrl_c_into_the_drop_of_a_long_list_is_answered_before_the_list_is_gone(child):
    out = json.loads(expect_clean_exit(child.format(n=N), timeout=300).splitlines()[-1])
    drop, late = out["drop"], out["late"]
    assert out["answers"] == 3, f"{out['answers']} answers to 3 signals"
    # Without the hand-off the answer waits for nine tenths of the drop or all of it; the best of
    # three rounds is held to half of it, so that a loaded machine does not fail the test.
    assert min(late) < drop / 2, f"answered {late} s after the signal, the drop taking {drop:.4f} s"


# The signal lands two fifths into the sum's reading of a list it is given (the list kept, so
# that its drop is not the call's).
INTO_THE_SUM = CHILD + """
signal.signal(signal.SIGINT, signal.default_int_handler)
made = terms()
whole = None
for _ in range(2):
    start = time.perf_counter()
    bq.sum(made)
    took = time.perf_counter() - start
    whole = took if whole is None else min(whole, took)
late = []
for _ in range(3):
    fired = sigint_in(whole * 0.4)
    try:
        bq.sum(made)
        while True:
            time.sleep(0.001)
    except KeyboardInterrupt:
        late.append(time.perf_counter() - fired)
print(json.dumps({{"whole": whole, "late": late}}))
"""


def test_ctrl_c_into_a_sum_of_a_long_list_is_answered_on_the_way():
    out = json.loads(expect_clean_exit(INTO_THE_SUM.format(n=N), timeout=300).splitlines()[-1])
    whole, late = out["whole"], out["late"]
    assert min(late) < whole / 4, f"answered {late} s after the signal, the sum taking {whole:.4f} s"


# Lists dropped while the KeyboardInterrupt leaves them, one after another: what went to the
# other thread (whole batches, and the rest of one at the next safe point) is freed.
GIVEN_BACK = CHILD + RESIDENT_ONCE_RELEASED + """
signal.signal(signal.SIGINT, signal.default_int_handler)

def dropped_as_the_exception_leaves():
    global stop_at
    stop_at = n - 1
    try:
        terms()
    except KeyboardInterrupt:
        pass
    stop_at = None

dropped_as_the_exception_leaves()
before = resident_once_released()
made = terms()
held = resident() - before
del made
for _ in range(5):
    dropped_as_the_exception_leaves()
kept = resident_once_released() - before
print(json.dumps([held, kept]))
"""


def test_the_terms_of_lists_dropped_while_ctrl_c_waits_are_freed():
    held, kept = json.loads(expect_clean_exit(GIVEN_BACK.format(n=N), timeout=300).splitlines()[-1])
    assert held > 16 << 20, f"the list held only {held >> 10} KiB"
    assert kept <= held // 4, f"{kept >> 10} KiB kept after five lists of {held >> 10} KiB each"
