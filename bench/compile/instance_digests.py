"""SHA-256 digests of the instance bytes the benchmark models compile to, every way of writing
each model, without constraint detection and with the default one (one line per way and
detection; the script fails when the ways of a model differ, with or without detection: the
hints must not depend on how a model is written), so that a change to the compiler can be
checked to leave every emitted instance byte for byte as it was (with BQ_COMPACT_SUMS=0 the
Python ways build their sums as trees, which must give the same). Besides the sum models of the
benchmark, models of many small constraints (families over products, ranges and labels, and the
same constraints as array comparisons and filtered families) are compiled every way they have:

    PYTHONPATH=build/dev/python_pkg python bench/compile/instance_digests.py > before.txt
    (change, rebuild)
    PYTHONPATH=build/dev/python_pkg python bench/compile/instance_digests.py | diff before.txt -
"""

import argparse
import hashlib
import math

import numpy as np

import brevanquist as bq

import bench_compile as bench


# Models of many constraints, each written several ways that must compile to the same bytes: a
# family over a product, a range or labels, against the same constraints as array comparisons
# and through a filter that keeps every element.
def open_data(terms, rng):
    m = max(2, int(round(math.sqrt(terms))))
    return {"m": m, "k": max(2, terms // m)}


def bq_open(way, data):
    p = bq.Problem("open")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    if way == "lambda":
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
    elif way == "array":
        p += p.Constraint("open", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    else:
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j],
                          domain=bq.filter(lambda i, j: i >= 0, bq.product(m, k)))
    return p


def bq_rows(way, data):
    p = bq.Problem("rows")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    z = p.BinaryVar("z", shape=(m, k))
    if way == "lambda":
        p += p.Constraint("row", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=m)
        p += p.Constraint("pair", lambda i, j: 2 * x[i, j] >= z[i, j] - 1, domain=bq.product(m, k))
    elif way == "array":
        p += p.Constraint("row", x.sum(axis=1) == 1)
        p += p.Constraint("pair", 2 * x >= z - 1)
    else:
        p += p.Constraint("row", lambda i: bq.sum(k, lambda j: x[i, j]) == 1,
                          domain=bq.filter(lambda i: i < m, m))
        p += p.Constraint("pair", lambda i, j: 2 * x[i, j] >= z[i, j] - 1,
                          domain=bq.filter(lambda i, j: j >= 0, bq.product(m, k)))
    return p


def label_data(terms, rng):
    labels = [f"l{n}" for n in range(terms)]
    return {"L": labels, "c": {label: float(rng.integers(1, 9)) for label in labels}}


def bq_labels(way, data):
    p = bq.Problem("labels")
    labels = p.CategoryLabel("L")
    c = p.Float("c", dict_keys=labels)
    z = p.BinaryVar("z", dict_keys=labels)
    domain = labels if way == "lambda" else bq.filter(lambda l: c[l] > 0, labels)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=domain)
    return p


FAMILY_MODELS = {
    "open": (open_data, bq_open, ("lambda", "array", "filter")),
    "rows": (open_data, bq_rows, ("lambda", "array", "filter")),
    "labels": (label_data, bq_labels, ("lambda", "filter")),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="100,10000,100000")
    parser.add_argument("--models", default=",".join([*bench.MODELS, *FAMILY_MODELS]))
    parser.add_argument("--ways", default=",".join(bench.WAYS),
                        help="ways of the sum models (the family models go every way they have)")
    args = parser.parse_args()
    differing = []
    for name in args.models.split(","):
        if name in FAMILY_MODELS:
            make_data, make_bq, ways = FAMILY_MODELS[name]
        else:
            make_data, make_bq = bench.MODELS[name][:2]
            ways = args.ways.split(",")
        for terms in (int(s) for s in args.sizes.split(",")):
            data = make_data(terms, np.random.default_rng(terms))
            for detection in ("off", "on"):
                digests = set()
                for way in ways:
                    with bench.KeepBytes():
                        raw = make_bq(way, data).eval(data, constraint_detection=detection == "on")
                    digest = hashlib.sha256(raw).hexdigest()
                    digests.add(digest)
                    print(f"{name} {way} {terms} {detection} {len(raw)} {digest}", flush=True)
                if len(digests) != 1:
                    differing.append(f"{name} {terms} (detection {detection})")
    if differing:
        raise SystemExit("ways of one model compile to other bytes: " + ", ".join(differing))


if __name__ == "__main__":
    main()
