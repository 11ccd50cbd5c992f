"""NumPy arrays into placeholder values, against NumPy's own `arr.tolist()`.

Each case converts an array of 10^5 and of 10^6 elements against an array placeholder of the
matching rank (the conversion and the element checks; the value stays in C++) and reports the
best of several runs next to `arr.tolist()` of the same array. Targets: at most the time of
`tolist()`, and 10^6 elements at most 13x the time of 10^5.

Until the compiler calls the conversion, it is reached through the test-only module:

    PYTHONPATH=build/dev/python_pkg:build/dev/testing_ext /work/main/.venv/bin/python \\
        bench/instance_data/numpy_arrays_bench.py

Numeric arrays are held in a compact form: one buffer of 8-byte numbers (integers or floats)
and their shape, read straight from the array's memory in one pass and checked a run at a time.
Figures (ms, release build, a shared 8-core machine under a load of 12 to 15, so +-30%; the
ratios are steadier than the times):

    case              n     before: ours  tolist  ratio  growth    after: ours  tolist  ratio  growth
    float64           10^5          3.16    5.99   0.53                  0.81    5.60   0.14
    int32             10^5          2.52    5.61   0.45                  0.79    5.15   0.15
    bool              10^5          3.46    1.23   2.81                  0.97    1.22   0.79
    random bool       10^5             -       -      -                  0.93    1.79   0.52
    fortran square    10^5          3.58    5.86   0.61                  1.19    5.13   0.23
    [:, ::2] view     10^5          3.36    5.19   0.65                  0.85    4.71   0.18
    list of floats    10^5          6.61    6.03   1.10                  4.41    5.47   0.81
    rows of 1000      10^5         11.68    4.84   2.41                  5.10    4.46   1.14
    float64           10^6         62.17   73.64   0.84    19.7          7.81   69.21   0.11     9.7
    int32             10^6         57.28   71.46   0.80    22.7          7.67   65.01   0.12     9.6
    bool              10^6         71.60   13.24   5.41    20.7          9.55   12.12   0.79     9.8
    random bool       10^6             -       -      -       -          8.84   18.01   0.49     9.5
    fortran square    10^6         78.11   92.62   0.84    21.8         11.18   83.83   0.13     9.4
    [:, ::2] view     10^6         70.12   83.92   0.84    20.9          7.73   77.57   0.10     9.1
    list of floats    10^6         97.85   71.57   1.37    14.8         46.17   69.49   0.66    10.5
    rows of 1000      10^6        188.22   69.55   2.71    16.1         52.64   64.09   0.82    10.3

Before, every element took 48 bytes (the general element form), so 10^6 elements were 48 MB
landing on fresh pages on every call; booleans also went through the general float-to-integer
check one element at a time, and each number passed through an optional on its way into the
chunk, a stalled reload per element. Booleans are now picked and checked without branching on
their value (random booleans would mispredict every other element). Growth from 10^5 to 10^6
is the element count (about 10x; single runs on the loaded machine wander between 8x and 13x).
Lists are read item by item through the interpreter and are shown for information only.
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
    yield "random bool", np.random.default_rng(1).random(n) < 0.5, "binary"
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


    # The converted numbers take 8 bytes each: 8 MB for 10^6, which the C library reuses from
    # one call to the next. The time a fresh buffer of that size costs, for comparison.
    for n in (10**5, 10**6):
        fresh = best_of(7, np.ones, n)
        print(f"fresh {8 * n / 1e6:g} MB buffer (np.ones): {fresh * 1e3:.2f} ms")

if __name__ == "__main__":
    main()
