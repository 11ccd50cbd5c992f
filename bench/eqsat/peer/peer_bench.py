"""Compares this engine with the peer engine's Python package on the same programs.

Run bench/eqsat/peer/setup.sh once, build the eqsat_time target, then:
    bench/eqsat/peer/.venv/bin/python bench/eqsat/peer/peer_bench.py BUILD_DIR
The peer is timed in process (running the parsed program); ours by eqsat_time, which also
times running the parsed program. Both measure processor time (the peer runs on one thread),
so that figures taken on a busy machine stay comparable; each is the best of a few runs.
"""

import subprocess
import sys
import tempfile
import time
from pathlib import Path

from egglog import bindings


def closure(n: int) -> str:
    edges = " ".join(f"(edge {i} {i + 1})" for i in range(n))
    return (
        "(relation edge (i64 i64)) (relation path (i64 i64))\n"
        "(rule ((edge a b)) ((path a b)))\n"
        "(rule ((path a b) (edge b c)) ((path a c)))\n"
        f"{edges}\n(run-schedule (saturate (run)))\n"
    )


def sum_of_leaves(k: int) -> str:
    term = f"(Num {k})"
    for i in range(k - 1, 0, -1):
        term = f"(Add (Num {i}) {term})"
    return (
        "(datatype Math (Num i64) (Add Math Math))\n"
        "(rewrite (Add a b) (Add b a))\n"
        "(rewrite (Add a (Add b c)) (Add (Add a b) c))\n"
        f"{term}\n(run-schedule (saturate (run)))\n"
    )


def peer_seconds(text: str, repeats: int) -> float:
    best = float("inf")
    for _ in range(repeats):
        egraph = bindings.EGraph()
        commands = egraph.parse_program(text)
        start = time.process_time()
        egraph.run_program(*commands)
        best = min(best, time.process_time() - start)
    return best


def our_seconds(tool: Path, text: str, repeats: int) -> float:
    with tempfile.NamedTemporaryFile("w", suffix=".eqs", delete=False) as f:
        f.write(text)
        path = f.name
    out = subprocess.run([str(tool), path, str(repeats)], check=True, capture_output=True, text=True)
    Path(path).unlink()
    return float(out.stdout)


def main() -> None:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/dev")
    tool = build / "bench" / "eqsat" / "eqsat_time"
    cases = [(f"closure {n}", closure(n)) for n in (200, 400, 800, 1600)]
    cases += [(f"sum of {k} leaves", sum_of_leaves(k)) for k in (7, 8, 9)]
    print(f"{'program':<20}{'peer s':>10}{'ours s':>10}{'peer/ours':>11}")
    for name, text in cases:
        repeats = 5
        peer = peer_seconds(text, repeats)
        ours = our_seconds(tool, text, repeats)
        print(f"{name:<20}{peer:>10.4f}{ours:>10.4f}{peer / ours:>10.2f}x", flush=True)


if __name__ == "__main__":
    main()
