"""The memory a compile of a deep written sum takes at its peak against the instance's bytes: a
scaled tree's maps and entries, and the records its last operand becomes, are not all held at
once. Each case runs in a fresh child process: the model built, the heap trimmed, the peak reset,
one compile up to the instance's bytes."""

import json

import pytest

from child_process import SLOW_BUILD, STATUS_BYTES, expect_clean_exit

# A sanitizer build keeps freed memory in quarantine: its peaks say nothing of these.
pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="peaks are measured on the optimised build")

CHILD = STATUS_BYTES + """
import ctypes, gc, json
import brevanquist as bq
import ommx.v1

ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)  # the compile's part only

# The allocator's mmap threshold fixed: glibc moves it with the large blocks a process has freed
# before, and a block it maps apart takes fresh pages wherever the heap has room.
ctypes.CDLL("libc.so.6").mallopt(-3, 1 << 26)  # M_MMAP_THRESHOLD
p = bq.Problem("deep")
x = p.BinaryVar("x", shape=({n},))
e = 0
for i in range({n}):
    t = (1 + (i % 7) * 0.25) * x[i]
    e = {level}
p += e
gc.collect()
ctypes.CDLL("libc.so.6").malloc_trim(0)
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status_bytes("VmHWM")
size = len(p.eval({{}}))
print(json.dumps([status_bytes("VmHWM") - before, size]))
"""

# Peaks over the bytes at 10^5 terms. Three spellings of the next level, one kept: the levels
# scaled every third make one map per term, read at the end as one operand; its records were
# made while every map was held (2.67-2.89 times the bytes), the maps are dropped first now
# (2.34).
CASES = {
    "pick": ("(t - e, (e + t) * 1.0001, -(e + t))[i % 3]", 2.5),
}


@pytest.mark.parametrize("case", list(CASES))
def test_a_deep_sums_compile_holds_its_maps_and_records_apart(case):
    level, bound = CASES[case]
    out = expect_clean_exit(CHILD.format(n=100_000, level=level), timeout=300)
    peak, size = json.loads(out.splitlines()[-1])
    assert peak <= bound * size, f"{case}: peak {peak >> 10} KiB for {size >> 10} KiB of bytes"
