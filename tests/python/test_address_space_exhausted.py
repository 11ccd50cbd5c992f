"""A process that reaches its address-space limit (`ulimit -v`) goes on: the compile that ran out
is a MemoryError, later compiles that need little still succeed, and the hand-over to ommx, whose
decoder ends the process when its own allocation fails, is a MemoryError before it starts. Each
case runs in a child process whose limit is set from its own size."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
from child_process import STATUS_BYTES, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

MiB = 2**20

CHILD = STATUS_BYTES + """
import os
os.environ["OPENBLAS_NUM_THREADS"] = "1"
import mmap, resource, threading
import numpy as np
import brevanquist as bq
import ommx.v1

def limit_address_space(room):
    limit = status_bytes("VmSize") + room
    resource.setrlimit(resource.RLIMIT_AS, (limit, resource.getrlimit(resource.RLIMIT_AS)[1]))
    return limit

def knapsack(n):
    p = bq.Problem("knap", sense=bq.ProblemSense.MAXIMIZE)
    m = p.Length("m")
    w = p.Float("w", shape=(m,))
    v = p.Float("v", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    p += bq.sum(m, lambda i: v[i] * x[i])
    p += p.Constraint("cap", bq.sum(m, lambda i: w[i] * x[i]) <= m / 4)
    p += p.Constraint("pair", lambda i: x[i] + x[i + 1] <= 1, domain=bq.range(m - 1))
    rng = np.random.default_rng(1)
    return p, {"m": n, "w": rng.random(n), "v": rng.random(n)}

def loop_sum(n):
    p = bq.Problem("loop")
    x = p.ContinuousVar("x", shape=(n,), lower_bound=0, upper_bound=1)
    e = 0
    for i in range(n):
        e += (i % 7 + 1) * x[i]
    p += e
    return p, {}

# Sums of a list nested `levels` deep: walks over them recurse once per level.
def nested_sums(levels):
    p = bq.Problem("deep")
    x = p.BinaryVar("x", shape=(10,))
    e = x[0]
    for i in range(1, levels):
        e = bq.sum([e, x[i % 10]])
    p += e
    return p, {}

def outcome(make):
    try:
        p, data = make()
        p.eval(data)
        return "ok"
    except MemoryError as error:
        return "MemoryError: " + " ".join(str(error).split())
"""


def child(body):
    return expect_clean_exit(CHILD + textwrap.dedent(body), timeout=300).splitlines()


SMALL_COMPILES = ["lambda: knapsack(3)", "lambda: loop_sum(50)", "lambda: nested_sums(100)"]


@pytest.mark.parametrize("failing", ["compile", "build_and_compile"])
def test_compiles_that_need_little_succeed_after_one_ran_out_of_address_space(failing):
    # The failed compile leaves the heap as large as it grew (its freed blocks are kept for
    # reuse), and less room than a thread's large stack for deep trees takes is left on purpose:
    # small compiles must not need one. A thread started before the limit, with no large stack
    # of its own yet, compiles too. A deep tree is a MemoryError that says what failed.
    lines = child(f"""
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)  # the compile's part only
        go = threading.Event()
        on_thread = []
        def compile_on_thread():
            bytearray(1 << 20)  # the thread's heap, made before the limit
            go.wait()
            on_thread.extend(outcome(make) for make in [{", ".join(SMALL_COMPILES)}])
            on_thread.append(outcome(lambda: deep))
        deep = nested_sums(30000)
        thread = threading.Thread(target=compile_on_thread, daemon=True)
        thread.start()
        if {failing!r} == "compile":
            big = knapsack(300000)
            limit = limit_address_space(40 * 2**20)
            print(outcome(lambda: big).split(":")[0])
        else:
            limit = limit_address_space(16 * 2**20)
            print(outcome(lambda: loop_sum(300000)).split(":")[0])
        left = limit - status_bytes("VmSize")
        try:
            # Mapped without access: address space only.
            pad = mmap.mmap(-1, left - 8 * 2**20, flags=mmap.MAP_PRIVATE, prot=0) if left > 9 * 2**20 else None
            for _ in range(3):
                print(*(outcome(make) for make in [{", ".join(SMALL_COMPILES)}]), sep="|")
        finally:
            go.set()
        thread.join()
        print(*on_thread, sep="|")
        print(outcome(lambda: deep))
        """)
    assert lines[0] == "MemoryError", lines
    assert lines[1:4] == ["ok|ok|ok"] * 3, lines
    *small_on_thread, deep_on_thread = lines[4].split("|")
    assert small_on_thread == ["ok"] * 3, lines
    for deep in (deep_on_thread, lines[5]):
        assert deep.startswith("MemoryError: out of memory: could not allocate") and deep.endswith(
            "for the stack of a deeply nested expression"), lines


def test_the_hand_over_to_ommx_is_a_memory_error_where_its_decode_cannot_fit():
    # The instance of 10^5 terms is some 6.5 MB; ommx's decode of it takes some 150 MB of address
    # space, the compile itself under 60 MB once a first compile made its room.
    lines = child("""
        p, _ = loop_sum(10**5)
        decode = ommx.v1.Instance.from_bytes
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        size = len(p.eval({}))
        ommx.v1.Instance.from_bytes = decode
        limit_address_space(100 * 2**20)
        print(outcome(lambda: (p, {})))
        print(outcome(lambda: (p, {})))
        resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + 2**30, resource.RLIM_INFINITY))
        print(type(p.eval({})).__name__, size)
        """)
    size = int(lines[2].split()[1])
    refused = f"for ommx.v1.Instance.from_bytes to decode {size} bytes"
    for line in lines[:2]:
        assert line.startswith("MemoryError: out of memory: could not allocate") and line.endswith(refused), line
    assert lines[2].split()[0] == "Instance", lines
