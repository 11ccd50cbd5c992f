"""A read objective that is a chain on the left (`e = e + t` in a loop) is typed as its tree is
taken apart, each level let go once typed (fast road `taken_chains`). Both roads must give the
same problem (its bytes, its text and its compile), or the same failure: a tree taken apart that
does not type is read again and typed whole, wherever in the sum the term that fails lies."""

import types

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes, outcome_with_roads

_bq_testing = pytest.importorskip("_bq_testing")

TERMS = 300
AT = {"bottom": 0, "middle": TERMS // 2, "top": TERMS - 1}


def squared(v, i):
    d = v.x[i] - v.x[i + 1]
    return (1 + (i % 7) * 0.25) * d * d


# The term at the level looked at, in place of its neighbours' squared difference. `odd` names
# its variable: renamed in the bytes to the scalar `ssssss`, its subscript fails to type.
TERMS_AT = {
    "squared differences": squared,
    "a product of two variables": lambda v, i: 3 * v.odd[i] * v.x[i + 1],
    "a sum over a range": lambda v, i: bq.sum(2, lambda k: v.x[k + i]) * v.x[i],
    "a negated term": lambda v, i: -(v.x[i] * v.x[i + 1]),
    "a term that fails once read": lambda v, i: 2 * v.odd[i] * v.x[i],
}


def written(kind, at):
    p = bq.Problem("taken apart")
    n = p.Length("n")
    v = types.SimpleNamespace(
        x=p.BinaryVar("x", shape=(n + 1,)),
        odd=p.BinaryVar("qqqqqq", shape=(n + 1,)),
        s=p.ContinuousVar("ssssss", lower_bound=0, upper_bound=1))
    e = 0
    for i in range(TERMS):
        e = e + (TERMS_AT[kind] if i == at else squared)(v, i)
    p += e + v.s
    saved = p.to_protobuf()
    if kind == "a term that fails once read":
        # The variable's name in the objective's node (the namespace's declaration comes first).
        cut = saved.rindex(b"qqqqqq")
        saved = saved[:cut] + b"ssssss" + saved[cut + 6:]
    return saved


def read_back(saved, general):
    def run():
        problem = bq.from_protobuf(saved)
        return problem.to_protobuf(), repr(problem), instance_bytes(problem, {"n": TERMS})

    result, taken = outcome_with_roads(
        run, general,
        failure=lambda error: (type(error).__name__, getattr(error, "error_code", None),
                               str(error)))
    return result, taken["taken_chains"] > 0


@pytest.mark.parametrize("kind", list(TERMS_AT))
def test_a_chain_read_back_types_on_both_roads_alike(kind):
    for where, at in AT.items():
        saved = written(kind, at)
        fast, taken = read_back(saved, general=False)
        general, taken_generally = read_back(saved, general=True)
        assert fast == general, (kind, where)
        fails = kind == "a term that fails once read"
        assert isinstance(fast[0], bytes) != fails, (kind, where, fast)
        if not fails:
            assert fast[0] == saved, (kind, where)
        assert taken and not taken_generally, (kind, where)
