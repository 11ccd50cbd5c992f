"""A constraint held twice under its name (the same object added twice, an equal one built
apart, a family added again): the problem keeps both entries, and a compile holds the
constraint once, with one id and its hints once, as the problem holding it once compiles."""

import pytest

import brevanquist as bq


def one_hot_model(add_twice):
    p = bq.Problem("d")
    x = p.BinaryVar("x", shape=(3, 4))
    y = p.ContinuousVar("y", shape=(3,), lower_bound=0, upper_bound=5)
    p += bq.sum(x) + bq.sum(y)
    add_twice(p, x, y)
    # A neighbour under another name keeps its ids after the repeated one.
    p += p.Constraint("cap", lambda i: y[i] <= 5 * x[i, 0], domain=bq.range(3))
    return p


def same_object(p, x, y):
    c = p.Constraint("one", bq.sum(x[0]) == 1)
    return [c, c]


def built_apart(p, x, y):
    return [p.Constraint("one", bq.sum(x[0]) == 1), p.Constraint("one", bq.sum(x[0]) == 1)]


def family_again(p, x, y):
    make = lambda: p.Constraint("one", lambda i: bq.sum(x[i]) == 1, domain=bq.range(3))
    return [make(), make()]


def family_and_an_equal_instance_apart(p, x, y):
    # Two families under one name, one the other's repeat, beside a third over other rows.
    row = lambda r: p.Constraint("one", lambda i: bq.sum(x[i]) == 1, domain=r)
    return [row(bq.range(2)), row(bq.range(2)), row([2])]


WAYS = [same_object, built_apart, family_again, family_and_an_equal_instance_apart]


def models(way):
    def adding(times):
        def add(p, x, y):
            constraints = way(p, x, y)
            firsts = []
            for c in constraints:
                if not any(c is f or repr(c) == repr(f) for f in firsts):
                    firsts.append(c)
            for c in constraints if times == 2 else firsts:
                p += c

        return add

    return one_hot_model(adding(2)), one_hot_model(adding(1))


def instance_bytes(instance):
    return instance.to_bytes()


@pytest.mark.parametrize("way", WAYS, ids=lambda w: w.__name__)
@pytest.mark.parametrize("detection", [True, False], ids=["detection", "no-detection"])
def test_a_constraint_held_twice_compiles_as_held_once(way, detection):
    twice, once = models(way)
    assert len(twice.constraints["one"]) > len(once.constraints["one"])  # both entries kept
    compiled = twice.eval({}, constraint_detection=detection)
    ids = [c.id for c in compiled.raw.constraints]
    assert len(ids) == len(set(ids))
    reference = once.eval({}, constraint_detection=detection)
    assert instance_bytes(compiled) == instance_bytes(reference)
    if detection:
        one_hot = [h.id for h in compiled.raw.constraint_hints.one_hot_constraints]
        assert len(one_hot) == len(set(one_hot)) > 0


@pytest.mark.parametrize("way", WAYS, ids=lambda w: w.__name__)
def test_a_compiler_keeps_the_ids_of_a_constraint_held_twice(way):
    twice, once = models(way)
    compiler = bq.Compiler.from_problem(twice, {})
    first = compiler.eval_problem(twice)
    again = compiler.eval_problem(twice)
    assert instance_bytes(first) == instance_bytes(again)
    reference = bq.Compiler.from_problem(once, {})
    assert instance_bytes(first) == instance_bytes(reference.eval_problem(once))
    assert compiler.get_constraint_id_by_name("one") == reference.get_constraint_id_by_name("one")
    # The repeated constraint on its own gets the ids it had in the problem.
    ids = [c.id for c in compiler.eval_constraints(twice.constraints["one"][1])]
    assert set(ids) <= set(compiler.get_constraint_id_by_name("one").values())


def test_another_definition_under_a_used_name_and_subscript_still_fails():
    p = bq.Problem("d")
    x = p.BinaryVar("x", shape=(3,))
    p += p.Constraint("c", lambda i: x[i] <= 1, domain=bq.range(2))
    p += p.Constraint("c", lambda i: x[i] <= 1, domain=bq.range(2))  # a repeat: fine
    p += p.Constraint("c", lambda i: x[i] >= 1, domain=bq.range(1, 3))  # subscript 1 again
    with pytest.raises(bq.ModelingError, match=r"E-CE0302\].* conflicting definition for subscript 1"):
        p.eval({})
