"""A `Constraint` object and the problems it is added to hold one definition between them: the
object reads the same after its problems are gone, a problem compiles the same after the objects
it was built from are gone, and the objects `constraints` hands out are the problem's own
definitions, added to another problem as any other."""

import gc

import brevanquist as bq

from instance_bytes import instance_bytes


def rows_model(rows=600):
    p = bq.Problem("rows")
    n = p.Length("N")
    x = p.BinaryVar("x", shape=(n + 1,))
    p += bq.sum(x)
    built = [p.Constraint(f"pair{i}", 1.5 * x[i] + x[i + 1] <= 1) for i in range(rows)]
    return p, x, built


def texts(constraints):
    return [(c.name, repr(c), repr(c.left), repr(c.right), c.sense) for c in constraints]


def test_objects_read_the_same_after_their_problems_are_gone():
    p, _, built = rows_model()
    before = texts(built)
    for c in built:
        p += c
    q = bq.Problem("other")
    q.BinaryVar("x", shape=(601,))
    for c in built[::3]:
        q += c
    held = [c for entry in p.constraints.values() for c in entry]
    del p, q
    gc.collect()
    assert texts(built) == before
    assert sorted(texts(held)) == sorted(before)


def test_a_problem_compiles_the_same_after_its_objects_are_gone():
    added, _, built = rows_model()
    for c in built:
        added += c
    expected = instance_bytes(added, {"N": 600}, detection=True)
    kept, _, built = rows_model()
    for c in built:
        kept += c
    del built
    gc.collect()
    assert instance_bytes(kept, {"N": 600}, detection=True) == expected


def test_constraints_handed_out_are_added_elsewhere_as_any_other():
    p, _, built = rows_model(rows=5)
    for c in built:
        p += c
    q, _, _ = rows_model(rows=0)
    for entry in p.constraints.values():
        for c in entry:
            q += c
    r, _, built_again = rows_model(rows=5)
    for c in built_again:
        r += c
    del p
    gc.collect()
    assert repr(q) == repr(r)
    assert instance_bytes(q, {"N": 5}) == instance_bytes(r, {"N": 5})
    # Added twice over: each name keeps both entries, as a row added twice does.
    for entry in list(q.constraints.values()):
        q += entry[0]
    assert all(len(entry) == 2 for entry in q.constraints.values())
