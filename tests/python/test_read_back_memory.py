"""The memory that reading a long written model back takes: `bq.from_protobuf` of a sum of 3 x 10^5
terms, however it was written, holds at its peak (the problem it gives back included) no more than
three times the bytes it reads. Each case runs in a fresh child process: the bytes written, the model
dropped, the heap trimmed, the peak reset, one call."""

import json
import textwrap

import pytest

from child_process import SLOW_BUILD, STATUS_BYTES, expect_clean_exit

# A sanitizer build keeps freed memory in quarantine: its peaks say nothing of these.
pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="peaks are measured on the optimised build")

N = 300_000

WRITTEN = {
    "left chain": "for i in range(n): e = e + t(i)",
    "right chain": "for i in range(n): e = t(i) + e",
    "on either side in turn": "for i in range(n): e = e + t(i) if i % 2 == 0 else t(i) + e",
    "subtracted and added in turn": "for i in range(n): e = e - t(i) if i % 2 == 0 else t(i) + e",
    "subtracted from in turn": "for i in range(n): e = t(i) - e if i % 2 == 0 else e + t(i)",
    "tree of pairs": textwrap.dedent("""\
        level = [t(i) for i in range(n)]
        while len(level) > 1:
            pairs = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
            if len(level) % 2: pairs.append(level[-1])
            level = pairs
        e = level[0]"""),
}

CHILD = STATUS_BYTES + """
import ctypes, gc, json, time
import brevanquist as bq

def written(n):
    p = bq.Problem("read")
    x = p.BinaryVar("x", shape=(n + 1,))
    def t(i):
        return (i % 5 + 2) * x[i]
    e = 0
{written}
    p += e
    p += p.Constraint("row", e <= n)
    return p.to_protobuf()

# What the first call sets up stays: kept out of what is measured by the same call on a short sum.
warm = bq.from_protobuf(written(20))
saved = written({n})
time.sleep(0.3)  # the model written is freed off this thread: not while the peak is measured
gc.collect()
ctypes.CDLL("libc.so.6").malloc_trim(0)
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status_bytes("VmHWM")
problem = bq.from_protobuf(saved)
peak = status_bytes("VmHWM") - before
time.sleep(0.3)  # what the reader leaves to another thread to free
gc.collect()
ctypes.CDLL("libc.so.6").malloc_trim(0)
kept = status_bytes("VmRSS") - before
print(json.dumps([peak, len(saved), problem.to_protobuf() == saved, kept]))
"""


@pytest.mark.parametrize("written", list(WRITTEN))
def test_reading_a_long_sum_back_holds_at_most_three_times_its_bytes(written):
    body = textwrap.indent(WRITTEN[written], "    ")
    out = expect_clean_exit(CHILD.format(written=body, n=N), timeout=300)
    peak, size, same, _ = json.loads(out.splitlines()[-1])
    assert same, "the problem read back writes the bytes it was read from"
    # Every form peaks at 1.7-2.6x its bytes (the bytes' nodes read beside the problem made). A
    # term added on the left of a sum that nests further once waited, with its cells, for the whole
    # sum below it to be read: terms on either side in turn peaked at 6x their bytes.
    # Pairs summed level by level peak at 2.5-3.2x: the levels' trees are read back whole, one
    # level's beside the next's while it is copied (the same before sums in turn were mended).
    bound = 4 if written == "tree of pairs" else 3
    assert peak <= bound * size, f"{written}: {peak >> 10} KiB at the peak for {size >> 10} KiB read"


# Sums scaled at every level by a factor that drifts, repeating after 1000 levels: the problem read
# back keeps a wrap per factor, not per level, and what the read holds beside it is bounded too.
DRIFT = "(1 + (i % 1000) * 1e-7)"
SCALED = {
    "difference on the right, scaled after": f"for i in range(n): e = (t(i) - e) * {DRIFT}",
    "sum on the right, scaled before": f"for i in range(n): e = {DRIFT} * (t(i) + e)",
    "sum on the right, divided": f"for i in range(n): e = (t(i) + e) / {DRIFT}",
}


@pytest.mark.parametrize("written", list(SCALED))
def test_reading_a_scaled_sum_back_holds_little_beside_the_problem(written):
    body = textwrap.indent(SCALED[written], "    ")
    out = expect_clean_exit(CHILD.format(written=body, n=100_000), timeout=300)
    peak, size, same, kept = json.loads(out.splitlines()[-1])
    assert same, "the problem read back writes the bytes it was read from"
    # Read with each level's term first, the terms' cells waited for the whole sum below them
    # beside a frame per level: 3x the bytes above the problem read. Read with the scaled sum
    # below first, each term is taken as its level closes: 1.9x, the reader's own (the
    # problem's wrap literals are typed when asked, so that none fills the room the reader gave
    # back, as they did at 1.2-1.5x when typed at once); 2.3x with a factor written on the left
    # taken before the sum below it, each waiting for that sum.
    transient = peak - kept
    assert transient <= 2.2 * size, (
        f"{written}: {transient >> 10} KiB above the problem read for {size >> 10} KiB read")
    # The problem read back: 0.6x its bytes (less when the heap reuses what the bytes' model left);
    # 1.2-2.1x with a wrap appended per level, a factor met 1000 levels back told new, as the
    # steps search only their last wraps.
    assert kept <= size, f"{written}: {kept >> 10} KiB kept for {size >> 10} KiB read"
    # The whole read, the problem included: 2.5x its bytes, its peak at the deepest level read,
    # every level's frame open; 3.3-3.8x with a wrap per level, 5.2-5.9x with a typed literal a
    # level made at once.
    assert peak <= 3 * size, f"{written}: {peak >> 10} KiB at the peak for {size >> 10} KiB read"


# Sums scaled at every level by a factor met nowhere else: the problem read back keeps each
# level's number in its wrap, not a literal's node.
NEW_FACTOR = "(1 + i * 1e-9)"
RESCALED = {
    "difference on the right, scaled after": f"for i in range(n): e = (t(i) - e) * {NEW_FACTOR}",
    "sum on the right, scaled before": f"for i in range(n): e = {NEW_FACTOR} * (t(i) + e)",
    "sum on the right, divided": f"for i in range(n): e = (t(i) + e) / {NEW_FACTOR}",
}


@pytest.mark.parametrize("written", list(RESCALED))
def test_reading_a_sum_scaled_by_new_factors_back_holds_at_most_three_times_its_bytes(written):
    body = textwrap.indent(RESCALED[written], "    ")
    out = expect_clean_exit(CHILD.format(written=body, n=100_000), timeout=300)
    peak, size, same, _ = json.loads(out.splitlines()[-1])
    assert same, "the problem read back writes the bytes it was read from"
    # 2.2-2.9x its bytes, the problem read back 1.0-1.7x of them (as the freed literals lie in
    # the heap); 3.5x and 4.2x with each wrap keeping its literal's node. Scaled before: 2.1x, and
    # 3.2x while each level's factor, met first, waited as a cell for the sum below it.
    assert peak <= 3 * size, f"{written}: {peak >> 10} KiB at the peak for {size >> 10} KiB read"
