"""Allocations that fail while compiling: the call raises MemoryError noting the model's steps
it failed in, as the traceback of every other compile error lists them, and the problem and
the library stay usable. Each case runs in a child process with a bounded address space."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
from child_process import STATUS_BYTES, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

# The child may grow its address space by 1.5 GB past what it holds once the package is loaded
# (the soft limit, lifted again for the compile that follows).
PREAMBLE = STATUS_BYTES + """
import resource
import brevanquist as bq

_, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + 1536 * 2**20, hard))
p = bq.Problem("p")
n = p.Length("n")
x = p.BinaryVar("x", shape=(n,))
y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)

def steps(error):
    # The 'while ...' lines of the notes, outermost first.
    notes = "\\n".join(getattr(error, "__notes__", []))
    return [line.strip().split(" `")[0] for line in notes.split("\\n") if line.startswith("    while ")]
"""


@pytest.mark.parametrize(
    "body,data,expected_steps",
    [
        # A sum whose function outgrows memory term by term.
        ("p += bq.sum(n, lambda i: x[i])", {"n": 10**12},
         ["while evaluating problem", "while evaluating objective",
          "while evaluating expression"]),
        # A constraint family too large to hold.
        ("p += y\np += p.Constraint('c', lambda i: x[i] <= y, domain=n)", {"n": 10**12},
         ["while evaluating problem"]),
        # 10^12 decision variables written into the instance (no pruning).
        ("z = p.BinaryVar('z', shape=(10**6, 10**6))\np += y", {"n": 1},
         ["while evaluating problem"]),
        # An array constraint of 2^64 elements: a count no memory holds.
        ("p += y\np += p.Constraint('c', bq.genarray(lambda i, j: y, (n, n)) <= 1)", {"n": 2**32},
         ["while evaluating problem"]),
    ],
    ids=["sum", "constraint-family", "unused-variables", "array-constraint"],
)
def test_memory_error_notes_the_steps_and_the_problem_stays_usable(body, data, expected_steps):
    out = expect_clean_exit(PREAMBLE + body + textwrap.dedent(f"""
        try:
            p.eval({data!r}, constraint_detection=False)
            print("finished")
        except MemoryError as error:
            print(steps(error))
        resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
        print(p.eval({{"n": 2}}, constraint_detection=False, prune_unused_dec_vars=True).objective)
        """), timeout=300)
    found, after = out.strip().split("\n")
    assert eval(found)[: len(expected_steps)] == expected_steps
    assert after.startswith("Function(")
