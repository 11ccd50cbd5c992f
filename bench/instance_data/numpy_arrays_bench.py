"""NumPy arrays into placeholder values, against NumPy's own `arr.tolist()`.

Each case converts an array of 10^5 and of 10^6 elements against an array placeholder of the
matching rank (the conversion and the element checks; the value stays in C++) and reports the
best of several runs next to `arr.tolist()` of the same array. Targets: at most the time of
`tolist()`, and 10^6 elements at most 13x the time of 10^5.

Until the compiler calls the conversion, it is reached through the test-only module:

    PYTHONPATH=build/dev/python_pkg:build/dev/testing_ext /work/main/.venv/bin/python \\
        bench/instance_data/numpy_arrays_bench.py
"""

import gc
import time

import numpy as np

import _bq_testing as probe


def best_of(runs, function, *args):
    best = float("inf")
    for _ in range(runs):
        gc.collect()
        start = time.perf_counter()
        function(*args)
        best = min(best, time.perf_counter() - start)
    return best


def cases(n):
    """(name, array, element type) with n elements each."""
    side = int(round(n**0.5))
    yield "float64", np.random.default_rng(0).random(n), "float"
    yield "int32", np.arange(n, dtype=np.int32), "integer"
    yield "bool", np.arange(n) % 2 == 0, "binary"
    yield "fortran square", np.asfortranarray(np.ones((side, side))), "float"
    yield "[:, ::2] view", np.ones((side, 2 * side))[:, ::2], "float"


def list_cases(n):
    """The same data as Python lists (for information: NumPy has no tolist() to match here)."""
    values = np.random.default_rng(0).random(n)
    yield "list of floats", values.tolist(), values
    yield "rows of 1000", values.reshape(-1, 1000).tolist(), values


def main():
    rows = {}
    for n in (10**5, 10**6):
        for name, array, element_type in cases(n):
            schema = ("array", element_type, [None] * array.ndim)
            assert probe.converted_element_count(schema, array) == array.size
            ours = best_of(7, probe.converted_element_count, schema, array)
            theirs = best_of(7, array.tolist)
            rows[(name, n)] = (ours, theirs)
        for name, data, array in list_cases(n):
            schema = ("array", "float", [None] * np.ndim(array.reshape(-1, 1000) if "rows" in name else array))
            assert probe.converted_element_count(schema, data) == n
            rows[(name, n)] = (best_of(7, probe.converted_element_count, schema, data), best_of(7, array.tolist))
    print(f"{'case':<22}{'n':>9}{'convert ms':>12}{'tolist ms':>11}{'ratio':>7}{'x10 growth':>12}")
    for (name, n), (ours, theirs) in rows.items():
        growth = ""
        if n == 10**6:
            small = rows[(name, 10**5)]
            growth = f"{ours / small[0]:.1f}"
        print(f"{name:<22}{n:>9}{ours * 1e3:>12.2f}{theirs * 1e3:>11.2f}{ours / theirs:>7.2f}{growth:>12}")


    # The converted elements take 48 bytes each. Above 32 MB the C library maps fresh pages from
    # the kernel for every such array instead of reusing freed memory, so 10^6 elements pay for
    # zeroing their pages on each call where 10^5 do not: the floor of the growth, shown here.
    for n in (10**5, 10**6):
        fresh = best_of(7, np.ones, 6 * n)
        print(f"fresh {48 * n / 1e6:g} MB buffer (np.ones): {fresh * 1e3:.2f} ms")


if __name__ == "__main__":
    main()
