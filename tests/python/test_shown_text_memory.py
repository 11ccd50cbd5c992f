"""The memory that showing a long written model takes: the LaTeX and the printed text of a sum
of 10^5 terms, however it was written, hold at their peak no more than twice the text above
the model for the LaTeX (the document and the string handed back are each about the text, the
one given back as the other is filled) and twice for the printed text of the problem, of the constraint alone and of the expression
alone (the text printed, then copied into its string as it is given back), three times for the
printed text of a sum grown on either side in turn. Each case runs in a fresh
child process: the model built, the heap trimmed, the peak reset, one call."""

import json
import textwrap

import pytest

from child_process import SLOW_BUILD, STATUS_BYTES, expect_clean_exit

# A sanitizer build keeps freed memory in quarantine: its peaks say nothing of these.
pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="peaks are measured on the optimised build")

N = 100_000

WRITTEN = {
    "left chain": "e = 0\nfor i in range(n): e = e + (i % 5 + 2) * x[i]",
    "right chain": "e = 0\nfor i in range(n): e = (i % 5 + 2) * x[i] + e",
    "tree of pairs": textwrap.dedent("""\
        level = [(i % 5 + 2) * x[i] for i in range(n)]
        while len(level) > 1:
            pairs = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
            if len(level) % 2: pairs.append(level[-1])
            level = pairs
        e = level[0]"""),
    "on either side in turn": textwrap.dedent("""\
        e = 0
        for i in range(n): e = e + (i % 5 + 2) * x[i] if i % 2 == 0 else (i % 5 + 2) * x[i] + e"""),
    "subtracted and added in turn": textwrap.dedent("""\
        e = 0
        for i in range(n): e = e - (i % 5 + 2) * x[i] if i % 2 == 0 else (i % 5 + 2) * x[i] + e"""),
    "sum of a list": "e = bq.sum([(i % 5 + 2) * x[i] for i in range(n)])",
    "constants between": "e = 0\nfor i in range(n): e = e + (i % 5 + 2) * x[i] + 1.5",
    "wrapped": "e = 0\nfor i in range(n): e = (e + (i % 5 + 2) * x[i]) * 1.0",
    # Coefficients of 16 digits: more characters a node than the room a long text is given at
    # first by the node, were it to be grown by doubling.
    "long coefficients": "e = 0\nfor i in range(n): e = e + ((i * 7919) % 1000) / 997 * x[i]",
}

CHILD = STATUS_BYTES + """
import ctypes, gc, json
import brevanquist as bq

def model(n, role):
    p = bq.Problem("shown")
    x = p.BinaryVar("x", shape=(n + 1,))
{written}
    if role == "objective":
        p += e
    else:
        p += p.Constraint("row", e <= n)
    return p

# What the first call sets up (the rules the LaTeX refines with) stays while a problem that used it
# lives, and the library's code it reads in stays mapped: fixed costs, kept out of what is
# measured by the same call on a short sum first.
p = model(20, {role!r})
shown = {subject}
warm = (p, shown, {call})  # the short problem kept, with what it set up
p = model({n}, {role!r})
shown = {subject}
gc.collect()
ctypes.CDLL("libc.so.6").malloc_trim(0)
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status_bytes("VmHWM")
text = {call}
print(json.dumps([status_bytes("VmHWM") - before, len(text)]))
"""


@pytest.mark.parametrize("written", list(WRITTEN))
@pytest.mark.parametrize("role, subject, call", [
    ("objective", "p", "shown._repr_latex_()"),
    ("constraint", "p", "shown._repr_latex_()"),
    ("constraint", "p", "repr(shown)"),
    ("constraint", "p.constraints['row'][0]", "repr(shown)"),
    ("objective", "p.objective", "repr(shown)"),
], ids=["latex", "constraint-latex", "repr", "constraint-repr", "expression-repr"])
def test_showing_a_long_sum_holds_at_most_three_times_its_text(written, role, subject, call):
    body = textwrap.indent(WRITTEN[written], "    ")
    out = expect_clean_exit(
        CHILD.format(written=body, n=N, role=role, subject=subject, call=call), timeout=300)
    peak, length = json.loads(out.splitlines()[-1])
    assert length > 10 * N, "the text is the whole sum"
    # The LaTeX of every form peaks at 1.1-1.6x its text (the sum's text moved into the document
    # as it is printed, then the document's chunks given back as its string is filled), a tree's
    # as a chain's: a copy of the text held whole beside the document passes 2x. The
    # printed text at 1.1-1.4x (the text printed, then its pages given back as its string is
    # filled; a tree's steps beside it): a second copy of the text held whole passes 2x. The
    # bound leaves room for where a fresh install's heap blocks fall.
    # A tree grown on either side in turn is printed from its steps (4 bytes a step kept beside the
    # text, and an item of 8 bytes a level nested on its left): 2.4-2.5x.
    turns = written.endswith("in turn")
    bound = (3.0 if turns else 2.0) if call.startswith("repr") else 2.0
    assert peak <= bound * length, (
        f"{written}: {peak >> 10} KiB at the peak for {length >> 10} KiB of text")


@pytest.mark.parametrize("call, bound", [("repr(shown)", 2.0), ("shown._repr_latex_()", 2.2)],
                         ids=["repr", "latex"])
def test_the_text_of_many_rows_holds_at_most_its_bound(call, bound):
    # A row's text at a time: the problem's text was one string grown by doubling, its last
    # growth holding the text twice (printed: 2.3-2.6x). The LaTeX's rows (1.7x) are kept in
    # pieces that its document takes as it is printed; held whole beside the document, 2.5x.
    rows = "for i in range(n // 4): p += p.Constraint(f'r{i}', x[i] + 2 * x[i + 1] <= 1)\ne = x[0]"
    child = CHILD.format(written=textwrap.indent(rows, "    "), n=N, role="objective", subject="p",
                         call=call)
    peak, length = json.loads(expect_clean_exit(child, timeout=300).splitlines()[-1])
    assert length > 10 * N, "the text is every row"
    assert peak <= bound * length, f"{peak >> 10} KiB at the peak for {length >> 10} KiB of text"


TREES = {
    # A difference nested on the right and scaled by a factor drifting at every level: a tree of
    # an addition and a wrap a level, each wrap's literal its own.
    "scaled at every level":
        "e = 0\nfor i in range(n): e = ((i % 5 + 2) * x[i] - e) * (1 + (i % 1000) * 1e-7)",
    "in seven shapes in turn": textwrap.dedent("""\
        e = 0
        for i in range(n):
            t = (i % 5 + 2) * x[i]
            s = i % 7
            if s == 0: e = e + t
            elif s == 1: e = t + e
            elif s == 2: e = e - t
            elif s == 3: e = -(e + x[i % 10])
            elif s == 4: e = e + t + 1.5
            elif s == 5: e = 1.0 * (e + t)
            else: e = t - e"""),
}


@pytest.mark.parametrize("written", list(TREES))
@pytest.mark.parametrize("role, subject, call, bound", [
    ("constraint", "p", "repr(shown)", 2.6),
    ("objective", "p.objective", "repr(shown)", 2.6),
    ("constraint", "p", "shown._repr_latex_()", 2.6),
], ids=["repr", "expression-repr", "latex"])
def test_a_tree_of_many_shapes_holds_at_most_its_bound(written, role, subject, call, bound):
    # What is kept per level beside the text is the printer's steps and the items of its work list
    # (a parenthesis to close counted on the item below it), never a notation or a wrap's text per
    # level (6-7x). The printed text goes into chunks as it is printed (2.2-2.3x): printed into
    # one string grown by doubling, it was 2.9-3.1x.
    child = CHILD.format(written=textwrap.indent(TREES[written], "    "), n=N, role=role,
                         subject=subject, call=call)
    peak, length = json.loads(expect_clean_exit(child, timeout=300).splitlines()[-1])
    assert length > 10 * N, "the text is the whole tree"
    assert peak <= bound * length, f"{peak >> 10} KiB at the peak for {length >> 10} KiB of text"
