"""Deep models on several threads at once. Each thread's traversals of deep trees run on a large
stack of its own that grows in place as they go deeper; a stack placed right below another's
(threads that took theirs one after another) kept that one from growing, and its thread's
walks that must not run twice ended with a RecursionError at a depth that depended on the
other threads. Every thread gives what the main thread gives. The threads run in a child
process, which must exit cleanly when they have ended."""

import pytest

from brevanquist import _brevanquist as ext
from child_process import ADDRESS_SANITIZER, WAITS, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

# A chain of negated sums; every result is compared with the main thread's, and the child prints
# the failures: (round, thread, what it gave instead).
PREAMBLE = """
import threading
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

THREADS = 8

def deep_expression(levels):
    p = bq.Problem("d")
    x = p.BinaryVar("x", shape=(10,))
    e = x[0]
    for i in range(1, levels):
        e = STEP
    return p, e

def deep_model(levels):
    p, e = deep_expression(levels)
    p += e
    p += p.Constraint("d", e <= 5)
    return p

def outcome(call):
    try:
        return call()
    except BaseException as error:
        return error

failures = []
def check(round, k, result):
    if result != expected:
        failures.append((round, k, repr(result)[:200]))
"""

# The models compiled at once, detection on (its runs go on on the library's helper threads),
# with threads started afresh each round.
COMPILED_AT_ONCE = PREAMBLE + """
expected = deep_model(30000).eval({})
for round in range(2):
    problems = [deep_model(30000) for _ in range(THREADS)]
    results = [None] * THREADS
    def compile_one(k):
        results[k] = outcome(lambda: problems[k].eval({}))
    threads = [threading.Thread(target=compile_one, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for k, result in enumerate(results):
        check(round, k, result)
print(failures)
"""

# Threads that live on: each takes its large stack first (a rendering deep enough to need one),
# one after another; then they render the deep expression at once, twice. The rendering's
# conversion is a walk that must not run twice: its stack grows where it is or the walk ends.
RENDERED_ON_LIVE_THREADS = PREAMBLE + """
expected = deep_expression(30000)[1]._repr_latex_()
shallow = deep_expression(2500)[1]
expressions = [deep_expression(30000)[1] for _ in range(THREADS)]
placed = threading.Semaphore(1)
rounds = threading.Barrier(THREADS)
def render(k):
    with placed:
        shallow._repr_latex_()
    for round in range(2):
        rounds.wait()
        check(round, k, outcome(expressions[k]._repr_latex_))
threads = [threading.Thread(target=render, args=(k,)) for k in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(failures)
"""

# A thread started with a small stack of its own (the ordinary budget is read from the thread's
# bounds, whatever they are) compiles and renders as the main thread does. What a compile keeps
# on the caller's stack before its deep walks move to a stack of their own stays well within
# 128 KB (tables of its memos live on the heap); the address sanitizer's larger frames take 256.
ON_A_SMALL_STACK = PREAMBLE + """
p, e = deep_expression(20000)
p += e
p += p.Constraint("d", e <= 5)
expected = (p.eval({}), e._repr_latex_())
threading.stack_size(STACK_KB * 1024)
results = []
def compile_and_render():
    results.append(outcome(lambda: (p.eval({}), e._repr_latex_())))
thread = threading.Thread(target=compile_and_render)
thread.start()
thread.join()
check(0, 0, results[0])
print(failures)
"""


# The step of the chain: negated sums (a tree), or differences accumulated on the right (a
# compact chain whose printing and writing walk the tree it stands for).
STEPS = {"negated sums": "-(e + x[i % 10])", "differences on the right": "x[i % 10] - e"}


@pytest.mark.parametrize("step", list(STEPS))
@pytest.mark.parametrize("script", [COMPILED_AT_ONCE, RENDERED_ON_LIVE_THREADS, ON_A_SMALL_STACK],
                         ids=["compiled at once", "rendered on live threads", "on a small stack"])
def test_deep_models_on_threads_give_what_the_main_thread_gives(script, step):
    stack_kb = "256" if ADDRESS_SANITIZER else "128"
    script = script.replace("STEP", STEPS[step]).replace("STACK_KB", stack_kb)
    out = expect_clean_exit(script, timeout=300 * WAITS)
    assert out.strip() == "[]", out[-3000:]
