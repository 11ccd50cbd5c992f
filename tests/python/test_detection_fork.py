"""A process forked right after a compile whose detection run ended at once, while a helper
still prepared the instance runs start from: the child's own compiles with detection go on (a
child forked half-way through the preparation found it begun and never ended, and waited for it
forever). The preparation begins once the run meets a definition that may be a side; a row
whose shared terms expand far past its size then ends the run, which never needs the
instance."""

import subprocess
import sys

import pytest

from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

CHILD = """
import os, sys, time
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

def rows(n, doubled):
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(n + 1,))
    for k in range(n):
        p += p.Constraint(f"c{k}", x[k] + x[k + 1] <= 1)
    if doubled:
        e = x[0]
        for _ in range(40):
            e = e + e
        p += p.Constraint("zz", e <= 1)
    return p

# Enough names that the run has the instance prepared beside it, from its first row, a side;
# the last row expands far: the run needs no instance, and the compile ends while the
# preparation goes on.
first = rows(1100, True)
second = rows(100, False)
first.eval({})
pid = os.fork()
if pid == 0:
    second.eval({})  # its run needs the instance
    os._exit(0)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        sys.exit(os.waitstatus_to_exitcode(status))
    time.sleep(0.01)
os.kill(pid, 9)
os.waitpid(pid, 0)
sys.exit("the forked child's compile did not end")
"""


@pytest.mark.skipif(not hasattr(__import__("os"), "fork"), reason="no fork here")
@pytest.mark.parametrize("round_", range(3))
def test_a_child_forked_while_the_instance_is_prepared_compiles_with_detection(round_):
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
