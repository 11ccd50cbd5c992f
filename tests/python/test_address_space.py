"""The address space a compile holds: about what it uses, so that a compile under an
address-space limit (`ulimit -v`, as batch schedulers and shared notebook servers set) fits where
its memory does, and otherwise ends in a MemoryError that says what could not be allocated.
Each case runs in a child process."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
from child_process import STATUS_BYTES, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

GiB = 2**30

# A big-M model of 2n variables and n constraints. `limit` bounds the child's address space
# (None: no limit); `up_to_bytes` stops the hand-off to ommx at the instance's bytes. NumPy's
# own threads are left out of what is measured.
CHILD = STATUS_BYTES + """
import os
os.environ["OPENBLAS_NUM_THREADS"] = "1"
import resource
if {limit} is not None:
    resource.setrlimit(resource.RLIMIT_AS, ({limit}, resource.getrlimit(resource.RLIMIT_AS)[1]))
import brevanquist as bq

def big_m():
    p = bq.Problem("g")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    z = p.ContinuousVar("z", shape=(n,), lower_bound=0, upper_bound=5)
    p += bq.sum(n, lambda i: z[i])
    p += p.Constraint("bigm", lambda i: z[i] - 5 * x[i] <= 0, domain=bq.range(n))
    return p

def compile_big_m(n):
    if {up_to_bytes}:
        import ommx.v1
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    return big_m().eval({{"n": n}})
"""


def child(body, limit=None, up_to_bytes=True):
    return expect_clean_exit(CHILD.format(limit=limit, up_to_bytes=up_to_bytes) + textwrap.dedent(body),
                             timeout=300)


def test_a_compile_holds_little_more_address_space_than_it_uses():
    # From before the first compile (ommx not imported yet) to after one of 10^6 constraints.
    out = child("""
        size, peak = status_bytes("VmSize"), status_bytes("VmHWM")
        compile_big_m(10)
        compile_big_m(10**6)
        print(status_bytes("VmSize") - size, status_bytes("VmHWM") - peak)
        """)
    size, peak = map(int, out.split())
    assert size - peak <= GiB, f"address space grew by {size >> 20} MiB, the resident peak by {peak >> 20} MiB"


def test_rows_whose_sense_changes_row_after_row_hold_address_space_in_proportion():
    # Each change of sense ends a run of rows; a run once made room for every row still to come,
    # which 2 x 10^4 rows in turn took to some 9 GiB of address space (and a second compile to
    # minutes, sorting the freed room).
    out = child("""
        import ommx.v1
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        p = bq.Problem("senses")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n + 1,))
        for i in range(20000):
            row = x[i] + x[i + 1]
            p += p.Constraint(f"pair{i}", row <= 1 if i % 2 else row >= 1)
        peak = status_bytes("VmPeak")
        p.eval({"n": 20000}, constraint_detection=False)
        print(status_bytes("VmPeak") - peak)
        """)
    assert int(out) <= GiB // 2, f"address space grew by {int(out) >> 20} MiB"


def test_a_chain_on_the_right_of_additions_between_differences_holds_address_space_in_proportion():
    # Each difference ends a run of additions; a run once made room for every term still to
    # come, and kept it in its sum: 10^5 terms took some 50 GiB of address space, 10^6 more
    # mappings than a process may hold (a MemoryError).
    out = child("""
        import ommx.v1
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        p = bq.Problem("turns")
        x = p.BinaryVar("x", shape=(10**5,))
        e = 0
        for i in range(10**5):
            e = x[i] + e if i % 3 else 1.5 - e
        p += e
        peak = status_bytes("VmPeak")
        p.eval({}, constraint_detection=False)
        print(status_bytes("VmPeak") - peak)
        """)
    assert int(out) <= GiB // 2, f"address space grew by {int(out) >> 20} MiB"


@pytest.mark.parametrize(
    "n, limit, up_to_bytes",
    [
        (10**6, 2 * GiB, True),
        # The instance decoded by ommx too, which needs some 20-30 times the memory of the bytes
        # and ends the process when an allocation of its own fails (the hand-over refuses a
        # decode that cannot fit first: test_address_space_exhausted.py).
        (2 * 10**5, 2 * GiB, False),
    ],
    ids=["bytes", "instance"],
)
def test_a_compile_that_fits_under_an_address_space_limit_succeeds(n, limit, up_to_bytes):
    out = child(f"""
        result = compile_big_m({n})
        print(type(result).__name__)
        """, limit=limit, up_to_bytes=up_to_bytes)
    assert out.split() == (["bytes"] if up_to_bytes else ["Instance"])


@pytest.mark.parametrize("limit", [GiB, GiB // 2], ids=["1GiB", "512MiB"])
def test_a_compile_that_does_not_fit_is_a_memory_error_that_says_what_failed(limit):
    out = child("""
        try:
            compile_big_m(10**6)
            print("finished")
        except MemoryError as error:
            print("MemoryError:", error)
        """, limit=limit)
    assert out.startswith("finished") or out.startswith("MemoryError: out of memory"), out


def test_saving_a_long_written_sum_needs_no_more_addresses_than_its_bytes():
    # Long node lists number small integer literals through a 64 MiB reservation; under a limit
    # that leaves less room than that, the literals are hashed as in a short list.
    out = child("""
        p = bq.Problem("w")
        x = p.BinaryVar("x", shape=(10**5,))
        e = 0
        for i in range(10**5):
            e = e + (i % 5 + 2.5) * x[i]
        p += e
        expected = bq.to_protobuf(p)
        size = status_bytes("VmSize")
        resource.setrlimit(resource.RLIMIT_AS, (size + 48 * 2**20, resource.getrlimit(resource.RLIMIT_AS)[1]))
        print(bq.to_protobuf(p) == expected)
        """)
    assert out.split() == ["True"]
