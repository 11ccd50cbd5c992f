"""The problem schema's codec on a large model: 10^4 declarations and an objective of 10^5
nodes (a chain of additions, as a loop of `e = e + ...` builds it).

1. Wire level: our decoding of the bytes into messages and encoding of those messages back,
   against the protobuf runtime's ParseFromString and SerializeToString of the same bytes
   (the runtime's classes come from the schema the tests build, tests/python/protobuf_schema.py).
   Target: ratio <= 1. The two are measured in alternating rounds, best of each.
2. Whole `from_protobuf` (messages, model, typing) and `to_protobuf`, at 1x and 10x the model:
   both should grow linearly (10x the model in at most 12x the time).

    PYTHONPATH=build/dev/python_pkg:build/dev/testing_ext .venv/bin/python bench/protobuf/protobuf_bench.py

The runtime is the `protobuf` package of the test environment (a requirement of `ommx`).
Times are the CPU time of the running thread (`time.thread_time`, and the same clock in the
probe), so that other load on a shared machine does not count; on an idle machine they equal
the elapsed time, as all of this runs on one thread.
"""

import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "python"))

import brevanquist as bq  # noqa: E402
import _bq_testing  # noqa: E402
import google.protobuf  # noqa: E402
from google.protobuf.internal import api_implementation  # noqa: E402

import protobuf_schema as schema  # noqa: E402

E = bq.Expression


def model(declarations, objective_nodes):
    p = bq.Problem("bench")
    n = p.Natural("N")
    items = [E(n)]
    for i in range(declarations - 1):
        kind = i % 4
        if kind == 0:
            items.append(E(p.Float(f"a{i}", shape=(n,))).sum())
        elif kind == 1:
            items.append(E(p.ContinuousVar(f"x{i}", lower_bound=0, upper_bound=n)))
        elif kind == 2:
            items.append(E(p.NamedExpr(f"e{i}", items[-1] * 2)))
        else:
            items.append(E(p.IntegerVar(f"z{i}", shape=(n,), lower_bound=-1, upper_bound=1)).sum())
    # Chains of additions, as loops build them (each step adds a literal and an addition), at
    # most 10^5 nodes deep, summed.
    total = None
    for start in range(0, objective_nodes // 2, 50_000):
        e = E(0.0)
        for i in range(start, min(start + 50_000, objective_nodes // 2)):
            e = e + float(i)
        total = e if total is None else total + e
    p.objective = total
    return p


def best(f, repeats):
    times = []
    for _ in range(repeats):
        start = time.thread_time()
        f()
        times.append(time.thread_time() - start)
    return min(times)


def main():
    print(f"protobuf {google.protobuf.__version__} ({api_implementation.Type()} backend)")
    p = model(10_000, 100_000)
    data = p.to_protobuf()
    print(f"model: 10^4 declarations, 10^5-node objective, {len(data) / 1e6:.2f} MB")

    message_class = schema.CLASSES["Message"]
    message = message_class()
    message.ParseFromString(data)
    ours_decode = ours_encode = runtime_decode = runtime_encode = float("inf")
    for _ in range(15):
        decode, encode = _bq_testing.protobuf_wire_seconds(data, 1)
        ours_decode, ours_encode = min(ours_decode, decode), min(ours_encode, encode)
        runtime_decode = min(runtime_decode, best(lambda: message_class().ParseFromString(data), 1))
        runtime_encode = min(runtime_encode, best(lambda: message.SerializeToString(), 1))
    print(f"wire decode: ours {ours_decode * 1e3:8.2f} ms, runtime {runtime_decode * 1e3:8.2f} ms, "
          f"ratio {ours_decode / runtime_decode:.2f}")
    print(f"wire encode: ours {ours_encode * 1e3:8.2f} ms, runtime {runtime_encode * 1e3:8.2f} ms, "
          f"ratio {ours_encode / runtime_encode:.2f}")

    small = best(lambda: bq.from_protobuf(data), 3)
    to_small = best(lambda: p.to_protobuf(), 3)
    big_problem = model(100_000, 1_000_000)
    big = big_problem.to_protobuf()
    large = best(lambda: bq.from_protobuf(big), 2)
    to_large = best(lambda: big_problem.to_protobuf(), 2)
    print(f"from_protobuf: 1x {small * 1e3:8.1f} ms, 10x {large * 1e3:8.1f} ms, growth {large / small:.1f}x")
    print(f"to_protobuf:   1x {to_small * 1e3:8.1f} ms, 10x {to_large * 1e3:8.1f} ms, growth {to_large / to_small:.1f}x")


if __name__ == "__main__":
    main()
