"""Growth of the saturation time with the size of the program, ours against the peer engine.

On a shared machine single timings scatter by a factor of two, so this takes many runs of
each program, alternating the two engines so that both see the same load, and reports the
median with the interquartile range, then the growth from one size to the next as a ratio of
medians (with the range of the ratio of quartiles). Pin it to one core for steadier figures:
    taskset -c 3 bench/eqsat/peer/.venv/bin/python bench/eqsat/peer/peer_growth.py \
        BUILD_DIR [RUNS] [sums|sums10|closure]
"""

import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from egglog import bindings

from peer_bench import closure, sum_of_leaves


def peer_once(text: str) -> float:
    egraph = bindings.EGraph()
    commands = egraph.parse_program(text)
    start = time.process_time()
    egraph.run_program(*commands)
    return time.process_time() - start


def ours_once(tool: Path, path: str) -> float:
    # The second of two runs in one process: like the peer's, its allocator is warm.
    out = subprocess.run([str(tool), path, "2", "all"], check=True, capture_output=True, text=True)
    return float(out.stdout.split()[-1])


def quartiles(samples: list[float]) -> tuple[float, float, float]:
    q1, q2, q3 = statistics.quantiles(samples, n=4)
    return q1, q2, q3


def main() -> None:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/dev")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    family = sys.argv[3] if len(sys.argv) > 3 else "sums"
    tool = build / "bench" / "eqsat" / "eqsat_time"
    if family in ("sums", "sums10"):
        leaves = (7, 8, 9, 10) if family == "sums10" else (7, 8, 9)
        cases = [(f"sum of {k} leaves", sum_of_leaves(k)) for k in leaves]
    else:
        cases = [(f"closure {n}", closure(n)) for n in (200, 400, 800, 1600)]
    results = []
    print(f"{'program':<18}{'peer median [q1, q3] s':>32}{'ours median [q1, q3] s':>32}")
    for name, text in cases:
        with tempfile.NamedTemporaryFile("w", suffix=".eqs", delete=False) as f:
            f.write(text)
            path = f.name
        peer, ours = [], []
        for _ in range(runs):
            peer.append(peer_once(text))
            ours.append(ours_once(tool, path))
        Path(path).unlink()
        p, o = quartiles(peer), quartiles(ours)
        results.append((name, p, o))
        print(
            f"{name:<18}{p[1]:>12.4f} [{p[0]:.4f}, {p[2]:.4f}]"
            f"{o[1]:>12.4f} [{o[0]:.4f}, {o[2]:.4f}]",
            flush=True,
        )
    print(f"\n{'step':<40}{'peer growth':>22}{'ours growth':>22}")
    for (a, pa, oa), (b, pb, ob) in zip(results, results[1:]):
        print(
            f"{a + ' -> ' + b:<40}"
            f"{pb[1] / pa[1]:>8.2f} [{pb[0] / pa[2]:.2f}, {pb[2] / pa[0]:.2f}]"
            f"{ob[1] / oa[1]:>8.2f} [{ob[0] / oa[2]:.2f}, {ob[2] / oa[0]:.2f}]"
        )


if __name__ == "__main__":
    main()
