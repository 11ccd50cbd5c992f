"""Random instance data against NumPy's own generator.

Each case draws one array placeholder of 10^6 elements through `Problem.generate_random_dataset`
(generation, the NumPy array handed back and the Python dict included) and reports the best of
several runs next to the NumPy call a user would write instead:
`numpy.random.default_rng(seed).uniform(lo, hi, 10**6)` for floats and
`default_rng(seed).integers(lo, hi, 10**6)` for integers. Target: at most 3x NumPy's time.

    PYTHONPATH=build/dev/python_pkg /work/main/.venv/bin/python bench/random_data/random_data_bench.py

Numbers are drawn straight into one buffer of 8-byte payloads, which NumPy takes over as a
float64 or int64 array without a copy; no Python object is made per element.
"""

import gc
import sys
import time

import numpy as np

import brevanquist as bq

N = 10**6


def best_of(runs, function):
    best = float("inf")
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def problem_with(builder):
    p = bq.Problem("bench")
    getattr(p, builder)("x", shape=(N,))
    return p


CASES = [
    ("Float [-1, 1)", "Float", {"value": (-1.0, 1.0)}, lambda: np.random.default_rng(1).uniform(-1.0, 1.0, N)),
    ("Integer [0, 100)", "Integer", {"value": (0, 100)}, lambda: np.random.default_rng(1).integers(0, 100, N)),
    ("Natural [0, 100)", "Natural", {"value": (0, 100)}, lambda: np.random.default_rng(1).integers(0, 100, N)),
    ("Binary", "Binary", {"value": (0, 2)}, lambda: np.random.default_rng(1).integers(0, 2, N)),
]


def main(runs):
    print(f"{'case':<20}{'ours ms':>10}{'numpy ms':>10}{'ratio':>8}")
    for name, builder, hint, numpy_call in CASES:
        p = problem_with(builder)
        ours = best_of(runs, lambda: p.generate_random_dataset(options={"x": hint}, seed=1))
        theirs = best_of(runs, numpy_call)
        print(f"{name:<20}{ours * 1e3:>10.2f}{theirs * 1e3:>10.2f}{ours / theirs:>8.2f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 15)
