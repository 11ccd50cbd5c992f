"""Memory a large compile frees is kept for the next one from the first compile of a process on:
the library settles the allocator's thresholds as it loads, as glibc settles them only once a
large block has been freed, unless the user chose them; and blocks of an expression node's size
are freed into the allocator's fast bins, unless the user chose their limit. Each case runs in a
child process, whose allocator starts as a user's does."""

import sys

import pytest

import child_process

pytestmark = pytest.mark.skipif(
    child_process.SLOW_BUILD or not sys.platform.startswith("linux"),
    reason="glibc's allocator on Linux (a sanitizer brings an allocator of its own)")

# A block of 24 MiB, written, freed and asked for again: the minor faults of the second, which
# finds the first's pages when the heap kept them and faults in all 6,144 when they were unmapped.
CHILD = """
import resource
import brevanquist

def written_block():
    block = bytearray(24 << 20)
    block[::4096] = b"x" * len(block[::4096])
    return block

block = written_block()
del block
before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
block = written_block()
print(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
"""


@pytest.mark.parametrize("environment, kept", [
    ({}, True),
    # The user's own thresholds stand: every block past 128 KiB is mapped and unmapped.
    ({"MALLOC_MMAP_THRESHOLD_": "131072"}, False),
    ({"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=131072"}, False),
], ids=["settled", "user threshold", "user tunable"])
def test_a_large_block_freed_is_reused_unless_the_user_chose_the_thresholds(
        monkeypatch, environment, kept):
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    faults = int(child_process.expect_clean_exit(CHILD).split()[-1])
    if kept:
        assert faults < 1000, f"{faults} faults: the freed block was not kept"
    else:
        assert faults > 5000, f"{faults} faults: the user's threshold was overridden"


# 500 blocks of an expression node's size freed, each between two blocks still in use (nothing to
# merge them with): the bytes the fast bins then hold. Beyond the seven the per-size cache keeps,
# blocks past the fast bins' limit go to the ordinary bins and add nothing.
FAST_BINS_CHILD = """
import ctypes
import brevanquist

class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]

libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]
libc.mallinfo2.restype = MallInfo2
blocks = [libc.malloc(150) for _ in range(1000)]
freed = blocks[::2]  # made before: a request of 1 KiB and more merges what the fast bins hold
before = libc.mallinfo2().fsmblks
for block in freed:
    libc.free(block)
print(libc.mallinfo2().fsmblks - before)
"""


@pytest.mark.parametrize("tunables, fast", [
    (None, True),
    # The user's own limits stand, glibc's default and none at all.
    ("glibc.malloc.mxfast=128", False),
    ("glibc.malloc.mxfast=0", False),
    # Thresholds chosen by the user leave the fast bins to the library.
    ("glibc.malloc.mmap_threshold=131072", True),
], ids=["widened", "user default", "user none", "user threshold only"])
def test_blocks_of_a_node_size_are_freed_into_the_fast_bins_unless_the_user_chose(
        monkeypatch, tunables, fast):
    if tunables is not None:
        monkeypatch.setenv("GLIBC_TUNABLES", tunables)
    else:
        monkeypatch.delenv("GLIBC_TUNABLES", raising=False)
    held = int(child_process.expect_clean_exit(FAST_BINS_CHILD).split()[-1])
    if fast:
        assert held >= 400 * 150, f"{held} bytes in the fast bins: the limit was not widened"
    else:
        assert held == 0, f"{held} bytes in the fast bins: the user's limit was overridden"
