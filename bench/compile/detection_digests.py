"""SHA-256 digests of every instance that the detection tests and the detection benchmark's
models compile to with detection on, so that a change to detection or hint compilation can be
checked to leave every emitted instance byte for byte as it was:

    PYTHONPATH=build/dev/python_pkg python bench/compile/detection_digests.py > before.txt
    (change, rebuild)
    PYTHONPATH=build/dev/python_pkg python bench/compile/detection_digests.py | diff before.txt -

Instances are caught where their bytes are handed to `ommx.v1.Instance.from_bytes`; each line
names the test (or model and size) and the position of the instance within it. Bytes that
`ommx.v1.Instance.to_bytes` wrote (a test reading back an instance it re-serialised) are listed
by their length alone: that writer's order of some repeated fields changes from process to
process, so their digest would say nothing of ours.
"""

import hashlib
import os
import sys

import ommx.v1
import pytest

import bench_detection as bench

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = [os.path.join(HERE, "..", "..", "tests", "python", name) for name in (
    "test_constraint_detection.py", "test_detection_settings.py", "test_generation_hints.py",
    "test_compact_sums.py")]
REAL_FROM_BYTES = ommx.v1.Instance.from_bytes
REAL_TO_BYTES = ommx.v1.Instance.to_bytes
lines = []
rewritten = set()  # the digests of bytes that ommx's own writer gave
current = ["setup", 0]


def recording_from_bytes(data):
    current[1] += 1
    digest = hashlib.sha256(data).hexdigest()
    shown = "(re-serialised by ommx)" if digest in rewritten else digest
    lines.append(f"{current[0]} #{current[1]} {len(data)} {shown}")
    return REAL_FROM_BYTES(data)


def recording_to_bytes(instance):
    data = REAL_TO_BYTES(instance)
    rewritten.add(hashlib.sha256(data).hexdigest())
    return data


class Naming:
    """Names the instances a test makes after the test."""

    @pytest.hookimpl(hookwrapper=True)
    def pytest_runtest_call(self, item):
        current[:] = [item.nodeid.split("/")[-1], 0]
        yield


def main():
    ommx.v1.Instance.from_bytes = staticmethod(recording_from_bytes)
    ommx.v1.Instance.to_bytes = recording_to_bytes
    stdout, sys.stdout = sys.stdout, sys.stderr  # the tests' report is no digest
    try:
        code = pytest.main(["-q", "-p", "no:cacheprovider", "-x", *TESTS], plugins=[Naming()])
    finally:
        sys.stdout = stdout
    if code != 0:
        raise SystemExit(f"the detection tests failed ({code})")
    for terms in (10**4, 10**5):
        for name, build, data in (
            ("assignment", bench.assignment, {"n": round((terms / 2) ** 0.5)}),
            ("big_m", bench.big_m, {"n": terms // 3, "M": 10.0}),
        ):
            current[:] = [f"{name}-{terms}", 0]
            build()[0].eval(data)
    current[:] = ["rows-100", 0]
    problem, _, data = bench.assignment_rows(100, 100)
    problem.eval(data)
    sys.stdout.flush()
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main()
