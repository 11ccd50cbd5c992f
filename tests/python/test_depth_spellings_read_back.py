"""The depth spellings the written-model benchmark times (loops nesting one sum a level at a time:
on either side, in turn, under wraps) read back from their bytes as the problem built in Python:
the same text, the same bytes written again and the same instance, at one, two and three levels,
around the length that makes a sum compact, at odd and even lengths, and past a thousand levels."""

import importlib.util
import pathlib

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes

_BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench" / "compile" / "bench_written.py"
_spec = importlib.util.spec_from_file_location("bench_written", _BENCH)
written = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(written)

LENGTHS = (1, 2, 3, 15, 16, 17, 34, 1001, 1536)


@pytest.mark.parametrize("spelling", written.DEPTH_SPELLINGS)
def test_depth_spellings_read_back_as_built(spelling):
    for length in LENGTHS:
        p, data = written.ours_spelling(spelling, "objective", length, "float")
        saved = p.to_protobuf()
        q = bq.from_protobuf(saved)
        assert repr(q) == repr(p), length
        assert q.to_protobuf() == saved, length
        assert instance_bytes(q, data) == instance_bytes(p, data), length
