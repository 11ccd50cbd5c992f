"""SHA-256 digests of the instance bytes the benchmark models compile to, every way of writing
each model (one line per way: all ways of a model give the same digest), so that a change to the
compiler can be checked to leave every emitted instance byte for byte as it was:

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
    for name in args.models.split(","):
        make_data, make_bq = bench.MODELS[name][:2]
        for terms in (int(s) for s in args.sizes.split(",")):
            data = make_data(terms, np.random.default_rng(terms))
            for way in args.ways.split(","):
                with bench.KeepBytes():
                    raw = make_bq(way, data).eval(data, constraint_detection=False)
                print(f"{name} {way} {terms} {len(raw)} {hashlib.sha256(raw).hexdigest()}", flush=True)


if __name__ == "__main__":
    main()
