"""The memory that reading back and printing a sum written in a loop takes when each term is a
small sum of its own, scaled (`(x[i] - x[i + 1]) * c[i]`) or squared (`c[i] * d * d`, `d` one
difference): held at the peak above what the call returns, and the problem read back, which holds
no more than the general road's. Each case runs in a fresh child process: the model built, the
heap trimmed, the peak reset, one call."""

import json

import pytest

from child_process import SLOW_BUILD, STATUS_BYTES, expect_clean_exit

# A sanitizer build keeps freed memory in quarantine: its peaks say nothing of these.
pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="peaks are measured on the optimised build")

N = 100_000

TERMS = {
    "scaled differences": "(x[i] - x[i + 1]) * (1 + (i % 7) * 0.25)",
    "squared differences": "(1 + (i % 7) * 0.25) * d * d",
}

# The child's model: the sum of `n` terms written in a loop, each `{term}`.
WRITTEN = """
def written(n):
    p = bq.Problem("written")
    x = p.BinaryVar("x", shape=(n + 1,))
    e = 0
    for i in range(n):
        d = x[i] - x[i + 1]
        e = e + {term}
    p += e
    return p
"""

CHILD = STATUS_BYTES + """
import ctypes, gc, json, time
import brevanquist as bq
""" + WRITTEN + """
def settled():
    time.sleep(0.3)  # what a call leaves to another thread to free
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)

# What the first calls set up stays: kept out of what is measured by the same calls on a short sum.
repr(bq.from_protobuf(written(20).to_protobuf()))
problem = written({n})
if {read}:
    subject = problem.to_protobuf()
    del problem
else:
    subject = problem
settled()
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status_bytes("VmHWM")
result = bq.from_protobuf(subject) if {read} else repr(subject)
peak = status_bytes("VmHWM") - before
settled()
kept = status_bytes("VmRSS") - before
print(json.dumps([peak, kept, len(subject) if {read} else len(result)]))
"""


def measured(term, read):
    out = expect_clean_exit(CHILD.format(term=TERMS[term], n=N, read=read), timeout=300)
    peak, kept, size = json.loads(out.splitlines()[-1])
    return peak - kept, size


@pytest.mark.parametrize("term", list(TERMS))
def test_printing_a_sum_of_small_sums_holds_little_beside_its_text(term):
    held, size = measured(term, read=False)
    # 0.9x the text for either (the text built in chunks, then the Python string). The squared
    # differences are a tree a level per term, which the printer recursed along, on a stack that
    # grew by some 600 bytes a level: 12.7x.
    assert held <= 3 * size, f"{term}: {held >> 10} KiB above the text for {size >> 10} KiB"


# The squared differences read back as a tree a level per term: 0.7x, the tree taken apart as it
# is typed, each level let go once typed (its blocks stay among the typed cells, so what is
# resident after the read grows by about as much as the peak falls); 11.6x while the decoded tree
# was held whole (about 730 bytes a term) beside the typed one being made.
READ_BOUNDS = {"scaled differences": 3, "squared differences": 3}


@pytest.mark.parametrize("term", list(TERMS))
def test_reading_a_sum_of_small_sums_back_holds_little_beside_the_problem(term):
    held, size = measured(term, read=True)
    # Scaled differences: 2.4x the bytes (3.1x while the objective's node list waited for the
    # typing of the sum read from it).
    bound = READ_BOUNDS[term]
    assert held <= bound * size, f"{term}: {held >> 10} KiB above the problem for {size >> 10} KiB"


# The heap in use, read in a child through glibc (`mallinfo2().uordblks`).
HEAP_IN_USE = """import _bq_testing
import brevanquist as bq

libc = ctypes.CDLL("libc.so.6")
class Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split())]
libc.mallinfo2.restype = Mallinfo2
"""

HELD_CHILD = """
import ctypes, gc, json, time
""" + HEAP_IN_USE + WRITTEN + """
bq.from_protobuf(written(20).to_protobuf())
saved = written({n}).to_protobuf()
time.sleep(0.3)
gc.collect()
libc.malloc_trim(0)
before = libc.mallinfo2().uordblks
_bq_testing.set_general_road_only({general})
problem = bq.from_protobuf(saved)
_bq_testing.set_general_road_only(False)
time.sleep(0.3)  # what the reader leaves to another thread to free
gc.collect()
print(json.dumps(libc.mallinfo2().uordblks - before))
"""


def held_by_problem_read(term, general):
    script = HELD_CHILD.format(term=TERMS[term], n=N, general=general)
    return json.loads(expect_clean_exit(script, timeout=300).splitlines()[-1])


@pytest.mark.parametrize("term", list(TERMS))
def test_a_problem_read_back_holds_no_more_than_the_general_roads(term):
    # The heap in use, not the resident pages: the problem read back is the typed tree, whose
    # cells the roads share alike. The squared differences held 21% more on the fast road while
    # a subscript two terms share was typed anew by the second, the first term let go. (The
    # threads' caches of freed blocks differ by a few hundred bytes between the runs.)
    fast, general = (held_by_problem_read(term, general) for general in (False, True))
    assert fast <= 1.02 * general, (
        f"{term}: {fast >> 10} KiB held, {general >> 10} KiB on the general road")



# The heap the typing of `p += e` adds, the sum written in the child (`e` alive, as a loop leaves
# it) with its squares built as trees, on the general road alone when `general`.
TYPED_CHILD = """
import ctypes, gc, json
""" + HEAP_IN_USE + """_bq_testing.set_squared_difference_terms(False)
p = bq.Problem("written")
x = p.BinaryVar("x", shape=({n} + 1,))
e = 0
for i in range({n}):
    d = x[i] - x[i + 1]
    e = e + {term}
gc.collect()
libc.malloc_trim(0)
before = libc.mallinfo2().uordblks
_bq_testing.set_general_road_only({general})
p += e
_bq_testing.set_general_road_only(False)
print(json.dumps(libc.mallinfo2().uordblks - before))
"""


def held_by_typing(term, general):
    script = TYPED_CHILD.format(term=TERMS[term], n=N, general=general)
    return json.loads(expect_clean_exit(script, timeout=300).splitlines()[-1])


def test_a_sum_of_squares_typed_holds_less_than_on_the_general_road():
    # The general road types every node of every term afresh: 2,345 bytes a term. The fast roads
    # share the typed name of a term's two known subscripts and the typed cell of each of the
    # coefficient's seven literals: 1,435 (0.61x); 1,959 (0.84x) while each term's `x` and
    # coefficient had typed cells of their own.
    fast, general = (held_by_typing("squared differences", general) for general in (False, True))
    assert fast <= 0.65 * general, (
        f"{fast // N} bytes a term typed, {general // N} on the general road")
