"""Memory a large compile frees is kept for the next one from the first compile of a process on:
the library settles the allocator's thresholds as it loads, as glibc settles them only once a
large block has been freed, unless the user chose them. Each case runs in a child process, whose
allocator starts as a user's does."""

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
