"""SHA-256 digests of the instance bytes the benchmark models compile to, every way of writing
each model, without constraint detection and with the default one (one line per way and
detection; the script fails when the ways of a model differ, with or without detection: the
hints must not depend on how a model is written), so that a change to the compiler can be
checked to leave every emitted instance byte for byte as it was (with BQ_COMPACT_SUMS=0 the
Python ways build their sums as trees, which must give the same):

    PYTHONPATH=build/dev/python_pkg python bench/compile/instance_digests.py > before.txt
    (change, rebuild)
    PYTHONPATH=build/dev/python_pkg python bench/compile/instance_digests.py | diff before.txt -
"""

import argparse
import hashlib

import numpy as np

import bench_compile as bench


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="100,10000,100000")
    parser.add_argument("--models", default=",".join(bench.MODELS))
    parser.add_argument("--ways", default=",".join(bench.WAYS))
    args = parser.parse_args()
    differing = []
    for name in args.models.split(","):
        make_data, make_bq = bench.MODELS[name][:2]
        for terms in (int(s) for s in args.sizes.split(",")):
            data = make_data(terms, np.random.default_rng(terms))
            for detection in ("off", "on"):
                digests = set()
                for way in args.ways.split(","):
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
