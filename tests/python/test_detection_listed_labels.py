"""Detection over labels written as a long Python list: the run takes them as a category of their
own (one engine term in place of every label) and must find exactly the hints of the general
run, which the test-only switch of every fast road forces. Each model is compiled
in a child both ways and the instance bytes compared; the child also tells, from the compile's
phase times, whether the category road was kept to the end, so that a case meant for it cannot
pass by giving up, and a case meant to give up cannot pass on it."""

import re
import subprocess
import sys

import pytest

import child_process

CHILD = """
import hashlib, sys
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

N = int(sys.argv[1])
if sys.argv[2] == "general":
    import _bq_testing
    _bq_testing.set_general_road_only(True)
L = [f"s{i:08d}" for i in range(N)]

def keyed(p, name, kind="binary", keys=None):
    keys = L if keys is None else keys
    if kind == "binary":
        return p.BinaryVar(name, dict_keys=keys)
    return p.ContinuousVar(name, dict_keys=keys, lower_bound=0, upper_bound=5)

def amo(p):
    z = keyed(p, "z"); p += p.Constraint("amo", bq.sum(L, lambda l: z[l]) <= 1)

def one_hot(p):
    z = keyed(p, "z"); p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)

def family_scaled(p):
    z = keyed(p, "z"); p += p.Constraint("f", lambda l: 2 * z[l] <= 1, domain=L)

def family_one_hot(p):
    z = keyed(p, "z"); w = keyed(p, "w")
    p += p.Constraint("f", lambda l: z[l] + w[l] == 1, domain=L)

def big_m(p):
    z = keyed(p, "z"); y = keyed(p, "y", "continuous")
    p += bq.sum(L, lambda l: y[l])
    p += p.Constraint("amo", bq.sum(L, lambda l: z[l]) <= 1)
    p += p.Constraint("bigm", lambda l: y[l] <= 5 * z[l], domain=L)

def two_sums(p):
    z = keyed(p, "z"); w = keyed(p, "w")
    p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) + bq.sum(L, lambda l: w[l]) == 1)
    p += p.Constraint("amo", bq.sum(L, lambda l: w[l]) <= 1)

def weighted(p):
    z = keyed(p, "z"); c = p.Float("c", dict_keys=L)
    p += p.Constraint("f", lambda l: c[l] * z[l] <= 1, domain=L)
    p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)
    return {"c": {l: 1.0 + (k % 3) for k, l in enumerate(L)}}

def labels_written_alone(p):
    z = keyed(p, "z")
    p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)
    p += p.Constraint("pair", z[(L[5],)] + z[(L[6],)] <= 1)
    p += p.Constraint("few", bq.sum(L[7:9], lambda l: z[l]) <= 1)

def repeats(p):
    z = keyed(p, "z"); p += p.Constraint("amo", bq.sum(L + L[:3], lambda l: z[l]) <= 1)

def other_order(p):
    z = keyed(p, "z"); p += p.Constraint("oh", bq.sum(L[::-1], lambda l: z[l]) == 1)

def part_of_the_keys(p):
    z = keyed(p, "z"); p += p.Constraint("oh", bq.sum(L[: N - 1], lambda l: z[l]) == 1)

def keys_with_repeats(p):
    z = keyed(p, "z", keys=L + L[:7]); p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)

def keys_of_a_list_subclass(p):
    class Labels(list):
        pass
    z = keyed(p, "z", keys=Labels(L)); p += p.Constraint("amo", bq.sum(L, lambda l: z[l]) <= 1)

def domain_of_a_list_subclass(p):
    class Labels(list):
        pass
    z = keyed(p, "z"); p += p.Constraint("amo", bq.sum(Labels(L), lambda l: z[l]) <= 1)

def other_keys(p):
    z = keyed(p, "z"); w = keyed(p, "w", keys=[f"t{i}" for i in range(N)])
    p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)
    p += p.Constraint("amo", w[("t0",)] + w[("t1",)] <= 1)

for name in sys.argv[3:]:
    p = bq.Problem(name)
    data = globals()[name](p) or {}
    raw = p.eval(data)
    print(name, hashlib.sha256(raw).hexdigest(), flush=True)
"""

# Whether each model keeps the category road at 4,096 labels and more.
MODELS = {
    "amo": True,
    "one_hot": True,
    "family_scaled": True,
    "family_one_hot": True,
    "big_m": True,
    "two_sums": True,
    "weighted": True,
    "labels_written_alone": False,
    "repeats": False,
    "other_order": False,
    "part_of_the_keys": False,
    "keys_with_repeats": True,  # the keys keep each label once: the list itself
    "keys_of_a_list_subclass": True,
    "domain_of_a_list_subclass": True,
    "other_keys": False,
}

ROAD = "listed labels as a category"
# The general run's first phase, which a run that gave up the road goes on with.
GENERAL = re.compile(r"detection instance \d")


def compile_digests(size, names, as_category):
    env = child_process.python_environment()
    env["BQ_PHASE_TIMES"] = "1"
    road = "fast" if as_category else "general"
    run = subprocess.run([sys.executable, "-c", CHILD, str(size), road, *names], env=env,
                         capture_output=True, text=True, timeout=600,
                         preexec_fn=child_process.default_signal_dispositions)
    assert run.returncode == 0, run.stderr
    digests = dict(line.split() for line in run.stdout.splitlines())
    # One line of phase times per compile, in the order of the models.
    roads = [ROAD in line and not GENERAL.search(line)
             for line in run.stderr.splitlines() if line.startswith("compile:")]
    return digests, dict(zip(names, roads))


@pytest.mark.parametrize("size", [100, 4096, 5000])
def test_labels_taken_as_a_category_give_the_hints_of_the_general_run(size):
    names = list(MODELS)
    fast, roads = compile_digests(size, names, as_category=True)
    general, general_roads = compile_digests(size, names, as_category=False)
    assert fast == general
    assert not any(general_roads.values())
    # Short lists are kept as lists of literals and never take the road.
    expected = {name: size >= 4096 and kept for name, kept in MODELS.items()}
    assert roads == expected
