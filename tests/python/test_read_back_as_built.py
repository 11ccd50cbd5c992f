"""A problem read back from its bytes is the problem Python built: the same text, bytes written
again and instance, and no more memory kept. Chains scaled by a factor that changes at every
level take a template per level, each sharing the term of the last one written alike, when
Python builds them; the reader shares them so too, or it keeps a term's cells per level (2.5
times what Python keeps for a chain of 10^5 levels). Models of many named rows read back row by
row alike."""

import json
import textwrap

import pytest

from child_process import SLOW_BUILD, expect_clean_exit

import brevanquist as bq

K = 17


def drift(i):
    return 1 + (i % 1000) * 1e-7


def scaled_after(x, n):
    e = 0
    for i in range(n):
        e = (e + (i % 7 + 0.5) * x[i % K]) * drift(i)
    return e


def scaled_before(x, n):
    # The factor on the left, every third level negated.
    e = 0
    for i in range(n):
        e = drift(i) * (e - x[i % K] * 2.5)
        if i % 3 == 0:
            e = -e
    return e


def factors_met_again(x, n):
    # A factor of a level 80 levels back (past the templates searched) or of the level before.
    e = 0
    for i in range(n):
        e = (e + 1.5 * x[i % K]) / (1 + (i % 80) * 1e-3 if i % 2 else 1 + (i % 2) * 0.5)
    return e


def chain_problem(spelling, n):
    p = bq.Problem("drift")
    x = p.ContinuousVar("x", shape=(K,), lower_bound=-1, upper_bound=1)
    e = spelling(x, n)
    p += e
    p += p.Constraint("bounded", e <= 10)
    return p, {}


def rows_problem(side):
    p = bq.Problem("rows")
    N = p.Length("N")
    x = p.ContinuousVar("x", shape=(N, N), lower_bound=0, upper_bound=1)
    y = p.BinaryVar("y", shape=(N,))
    p += sum((i * side + j) % 9 * x[i, j] for i in range(side) for j in range(side))
    for i in range(side):
        p += p.Constraint(f"single{i}", sum(x[i, j] for j in range(side)) == 1)
    for i in range(side):
        for j in range(side):
            p += p.Constraint(f"open{i}_{j}", x[i, j] <= y[j])
    p += p.Constraint("count", sum(y[j] for j in range(side)) == 2)
    return p, {"N": side}


CASES = {
    **{f"{f.__name__} {n}": (chain_problem, f, n) for f in (scaled_after, scaled_before,
                                                             factors_met_again)
       for n in (20, 200)},
    "rows 30": (rows_problem, 30),
}


@pytest.mark.parametrize("case", list(CASES))
def test_a_problem_read_back_shows_writes_and_compiles_as_built(case):
    make, *args = CASES[case]
    built, data = make(*args)
    saved = built.to_protobuf()
    read = bq.from_protobuf(saved)
    assert repr(read) == repr(built)
    assert read.to_protobuf() == saved
    assert read.eval(data).to_bytes() == built.eval(data).to_bytes()


# In a child process: the heap the problem built in Python holds, and the heap the problem read
# back from its bytes holds, each measured by the allocator once the other is gone.
KEPT = textwrap.dedent('''
    import ctypes, gc, json, time
    import brevanquist as bq

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = MallInfo2

    def in_use():
        time.sleep(0.3)  # what a call hands to the release thread is freed there
        gc.collect()
        info = libc.mallinfo2()
        return info.uordblks + info.hblkhd

    K = 17

    def drift(i):
        return 1 + (i % 1000) * 1e-7

    def built(n):
        p = bq.Problem("drift")
        x = p.ContinuousVar("x", shape=(K,), lower_bound=-1, upper_bound=1)
        e = 0
        for i in range(n):
            e = (e + (i % 7 + 0.5) * x[i % K]) * drift(i)
        p += e
        return p

    bq.from_protobuf(built(20).to_protobuf())  # what the first read sets up stays
    start = in_use()
    p = built({n})
    kept_built = in_use() - start
    saved = p.to_protobuf()
    del p
    start = in_use()
    read = bq.from_protobuf(saved)
    kept_read = in_use() - start
    print(json.dumps([kept_built, kept_read]))
''')


@pytest.mark.skipif(SLOW_BUILD, reason="heaps are measured on the optimised build")
def test_a_drifting_chain_read_back_keeps_what_python_keeps():
    out = expect_clean_exit(KEPT.format(n=20_000), timeout=300)
    kept_built, kept_read = json.loads(out.splitlines()[-1])
    # Alike to a few percent; a term's cells per level kept 2.5 times as much.
    assert kept_read <= 1.2 * kept_built, f"read {kept_read >> 10} KiB, built {kept_built >> 10} KiB"
