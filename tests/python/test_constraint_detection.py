"""Constraint detection: the one-hot and SOS1 hints compiled instances carry by default."""

import os
import re
import subprocess
import sys
import textwrap

import pytest
from ommx.v1 import Instance

import brevanquist as bq
from child_process import expect_clean_exit


def var_ids(instance, name):
    """The ids of a decision variable's elements, by subscript."""
    return {tuple(v.subscripts): v.id for v in instance.decision_variables if v.name == name}


def constraint_ids(instance, name):
    return {tuple(c.subscripts): c.id for c in instance.constraints if c.name == name}


def hints(instance):
    """The hints as read back from the OMMX bytes by the ommx package."""
    raw = Instance.from_bytes(instance.to_bytes()).raw.constraint_hints
    one_hot = [(h.id, sorted(h.variables)) for h in raw.one_hot_constraints]
    sos1 = [
        (h.binary_constraint_id, sorted(h.big_m_constraint_ids), sorted(h.variables))
        for h in raw.sos1_constraints
    ]
    return one_hot, sos1


def three_scalars(kinds=("binary", "binary", "binary")):
    p = bq.Problem("p")
    make = {"binary": p.BinaryVar, "integer": lambda n: p.IntegerVar(n, lower_bound=0, upper_bound=3)}
    return p, [make[kind](f"x{k + 1}") for k, kind in enumerate(kinds)]


def scalar_ids(instance):
    return [var_ids(instance, f"x{k}")[()] for k in (1, 2, 3)]


@pytest.mark.parametrize(
    "detection",
    [None, True, bq.ConstraintDetectionConfig()],
    ids=["default", "true", "config"],
)
@pytest.mark.parametrize("entry", ["Problem.eval", "Compiler.eval_problem"])
def test_detection_runs_by_default_and_returns_hints(detection, entry):
    p, (x1, x2, x3) = three_scalars()
    p += p.Constraint("c", x1 + x2 + x3 == 1)
    kwargs = {} if detection is None else {"constraint_detection": detection}
    if entry == "Problem.eval":
        instance = p.eval({}, **kwargs)
    else:
        instance = bq.Compiler.from_problem(p, {}).eval_problem(p, **kwargs)
    c = constraint_ids(instance, "c")[()]
    assert hints(instance) == ([(c, sorted(scalar_ids(instance)))], [])


@pytest.mark.parametrize(
    "kinds, build, expected",
    [
        # one-hot: a sum of binaries equal to 1; one non-binary term spoils it
        (("binary",) * 3, lambda x1, x2, x3: x1 + x2 + x3 == 1, "one-hot"),
        (("binary", "integer", "binary"), lambda x1, x2, x3: x1 + x2 + x3 == 1, None),
        # SOS1: a sum of binaries at most 1; another bound or coefficient spoils it
        (("binary",) * 3, lambda x1, x2, x3: x1 + x2 + x3 <= 1, "sos1"),
        (("binary",) * 3, lambda x1, x2, x3: x1 + x2 + x3 <= 2, None),
        (("binary",) * 3, lambda x1, x2, x3: x1 + 2 * x2 <= 1, None),
    ],
    ids=["one-hot", "one-hot-with-integer", "sos1", "sos1-bound-2", "sos1-coefficient-2"],
)
def test_hints_of_scalar_sums(kinds, build, expected):
    p, xs = three_scalars(kinds)
    p += p.Constraint("c", build(*xs))
    instance = p.eval({})
    c = constraint_ids(instance, "c")[()]
    used = sorted(scalar_ids(instance))
    one_hot, sos1 = hints(instance)
    if expected == "one-hot":
        assert (one_hot, sos1) == ([(c, used)], [])
    elif expected == "sos1":
        assert (one_hot, sos1) == ([], [(c, [], used)])
    else:
        assert (one_hot, sos1) == ([], [])


def assignment(n_name="n"):
    p = bq.Problem("assignment")
    n = p.Length(n_name)
    x = p.BinaryVar("x", shape=(n, n))
    p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
    p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
    return p


def test_family_one_hot_records_follow_the_instances():
    instance = assignment().eval({"n": 3})
    x = var_ids(instance, "x")
    rows, cols = constraint_ids(instance, "row"), constraint_ids(instance, "col")
    one_hot, sos1 = hints(instance)
    assert sos1 == []
    expected_rows = [(rows[(i,)], sorted(x[(i, j)] for j in range(3))) for i in range(3)]
    expected_cols = [(cols[(j,)], sorted(x[(i, j)] for i in range(3))) for j in range(3)]
    assert sorted(one_hot) == sorted(expected_rows + expected_cols)
    # within one family, records come in instance order
    row_records = [r for r in one_hot if r[0] in rows.values()]
    assert row_records == expected_rows


@pytest.mark.parametrize("count", [3, 64, 70])
@pytest.mark.parametrize("keys", ["labels", "integers"])
def test_one_hot_records_of_a_family_over_a_listed_domain(count, keys):
    # A long listed domain is held by the engine as one value: each instance keeps its record.
    domain = [f"s{i}" for i in range(count)] if keys == "labels" else list(range(0, 2 * count, 2))
    p = bq.Problem("listed")
    y = p.BinaryVar("y", dict_keys=(domain, [0, 1, 2]))
    p += p.Constraint("pick", lambda l: y[l, 0] + y[l, 1] + y[l, 2] == 1, domain=domain)
    instance = p.eval({})
    y_ids, picks = var_ids(instance, "y"), constraint_ids(instance, "pick")
    # Subscripts are the integer keys, and the positions of string ones.
    at = range(count) if keys == "labels" else domain
    expected = [(picks[(k,)], sorted(y_ids[(k, j)] for j in range(3))) for k in at]
    assert hints(instance) == (expected, [])


def test_one_hot_records_of_a_large_assignment_are_its_rows_and_columns():
    # 600 sets of 300 ids: their ids are written into the instance in parts at once
    n = 300
    instance = assignment().eval({"n": n})
    x = var_ids(instance, "x")
    rows, cols = constraint_ids(instance, "row"), constraint_ids(instance, "col")
    one_hot, sos1 = hints(instance)
    assert sos1 == []
    assert sorted(one_hot) == sorted(
        [(rows[(i,)], sorted(x[(i, j)] for j in range(n))) for i in range(n)]
        + [(cols[(j,)], sorted(x[(i, j)] for i in range(n))) for j in range(n)]
    )


def named_records(instance, name_of=lambda c: (c.name, *c.subscripts)):
    """The hint records, each constraint named by `name_of`, each variable by its name and
    subscripts, in sorted order."""
    names = {c.id: name_of(c) for c in instance.constraints}
    var_names = {v.id: (v.name, *v.subscripts) for v in instance.decision_variables}
    one_hot, sos1 = hints(instance)
    return (
        sorted((names[c], sorted(var_names[v] for v in vs)) for c, vs in one_hot),
        sorted(
            (names[c], sorted(names[b] for b in big_m), sorted(var_names[v] for v in vs))
            for c, big_m, vs in sos1
        ),
    )


@pytest.mark.parametrize("rows", [1, 22, 150])  # three definitions a row
def test_hints_of_many_definitions_match_those_of_one_family(rows):
    # A loop of definitions, one-hot rows, at-most-one rows and their big-M ties, hints what
    # the same constraints written as one family over the rows do, record for record.
    def model(loop):
        p = bq.Problem("many")
        m, n = p.Length("m"), p.Length("n")
        x = p.BinaryVar("x", shape=(m, n))
        z = p.BinaryVar("z", shape=(m, n))
        y = p.ContinuousVar("y", shape=(m, n), lower_bound=0, upper_bound=4)
        if loop:
            for i in range(rows):
                p += p.Constraint(f"one_{i}", bq.sum(n, lambda j: x[i, j]) == 1)
                p += p.Constraint(f"pick_{i}", bq.sum(n, lambda j: z[i, j]) <= 1)
                p += p.Constraint(f"tie_{i}", lambda j: y[i, j] <= 4 * z[i, j], domain=n)
        else:
            p += p.Constraint("one", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=m)
            p += p.Constraint("pick", lambda i: bq.sum(n, lambda j: z[i, j]) <= 1, domain=m)
            p += p.Constraint("tie", lambda i, j: y[i, j] <= 4 * z[i, j], domain=bq.product(m, n))
        return p.eval({"m": rows, "n": 3})

    def by_row(instance):
        # Constraints named by row and subscripts: a looped definition's row is in its name, a
        # family's is its first subscript.
        def name_of(c):
            base, _, row = c.name.partition("_")
            return (base, *([int(row)] if row else []), *c.subscripts)

        return named_records(instance, name_of)

    looped, family = by_row(model(True)), by_row(model(False))
    assert len(looped[0]) == rows and len(looped[1]) == rows
    assert looped == family


def add_links(p, x, y, rows, spelling):
    """Links of two binaries, x[i, j] <= y[j], under names before and after the others'."""
    if spelling == "family":
        p += p.Constraint("a_link", lambda i, j: x[i, j] <= y[j], domain=bq.product(rows, 4))
    elif spelling == "loop":
        for i in range(rows):
            p += p.Constraint(f"link_{i}", lambda j: x[i, j] <= y[j], domain=4)
    elif spelling == "array":
        for i in range(rows):
            p += p.Constraint(f"z_link_{i}", x[i] >= y)
    else:
        p += p.Constraint("a_scalar_link", x[0, 0] <= y[1])
        p += p.Constraint("z_scalar_link", y[2] >= x[1, 3])


# Beside the one-hot rows: the inequalities that may be sides, with their SOS1 records.
LINK_NEIGHBOURS = {
    "one_hot_only": (lambda p, x, y: None, 0),
    "at_most_one": (lambda p, x, y: p.Constraint("m_pick", bq.sum(4, lambda j: y[j]) <= 1), 1),
    "pair": (lambda p, x, y: p.Constraint("m_pair", x[0, 0] + y[0] <= 1), 1),
    # a side only once rewritten; whatever the rules make of it, the links change nothing
    "one_minus": (lambda p, x, y: p.Constraint("m_pair", x[0, 0] <= 1 - y[0]), None),
}


@pytest.mark.parametrize("spelling", ["family", "loop", "array", "scalars"])
@pytest.mark.parametrize("neighbours", sorted(LINK_NEIGHBOURS))
def test_links_of_binaries_leave_the_hints_of_the_rest_unchanged(spelling, neighbours):
    # A comparison of two binaries is never a side; with no inequality that may be one beside
    # it, it is not loaded at all. Either way the hints are those of the model without it.
    rows = 3
    neighbour, sos1_records = LINK_NEIGHBOURS[neighbours]

    def model(links):
        p = bq.Problem("links")
        x = p.BinaryVar("x", shape=(rows, 4))
        y = p.BinaryVar("y", shape=(4,))
        p += p.Constraint("m_assign", lambda i: bq.sum(4, lambda j: x[i, j]) == 1, domain=rows)
        if (c := neighbour(p, x, y)) is not None:
            p += c
        if links:
            add_links(p, x, y, rows, spelling)
        return p.eval({})

    with_links, without = named_records(model(True)), named_records(model(False))
    assert with_links == without
    assert len(with_links[0]) == rows
    if sos1_records is not None:
        assert len(with_links[1]) == sos1_records


def big_m_model(sum_domain, family_domain):
    p = bq.Problem("big_m")
    n = p.Length("n")
    m = p.Float("M")
    z = p.BinaryVar("z", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=m)
    p += p.Constraint("pick", bq.sum(sum_domain(n), lambda i: z[i]) <= 1)
    p += p.Constraint("big_m", lambda i: y[i] <= m * z[i], domain=family_domain(n))
    return p


@pytest.mark.parametrize(
    "sum_domain, family_domain",
    [(lambda n: n, bq.range), (bq.range, bq.range), (lambda n: n, lambda n: n)],
    ids=["sum-over-n", "both-ranges", "both-n"],
)
def test_sos1_over_big_m_variables(sum_domain, family_domain):
    instance = big_m_model(sum_domain, family_domain).eval({"n": 3, "M": 5.0})
    z, y = var_ids(instance, "z"), var_ids(instance, "y")
    pick = constraint_ids(instance, "pick")[()]
    big_m = constraint_ids(instance, "big_m")
    one_hot, sos1 = hints(instance)
    assert one_hot == []
    # the binary hint stays beside the one over the bounded variables
    assert sorted(sos1) == sorted(
        [
            (pick, [], sorted(z.values())),
            (pick, sorted(big_m.values()), sorted(y.values())),
        ]
    )


@pytest.mark.parametrize("count", [3, 40, 64])
def test_sos1_over_big_m_variables_keyed_by_listed_labels(count):
    # The bounds of y[l] hold for l in the list the keys were written as; a list of 64 labels
    # or more is not written into the bound rules, and its links are left unmatched.
    labels = [f"s{(7 * i) % count}" for i in range(count)]
    p = bq.Problem("big_m")
    m = p.Float("M")
    z = p.BinaryVar("z", dict_keys=labels)
    y = p.ContinuousVar("y", dict_keys=labels, lower_bound=0, upper_bound=m)
    p += p.Constraint("pick", bq.sum(labels, lambda l: z[l]) <= 1)
    p += p.Constraint("big_m", lambda l: y[l] <= m * z[l], domain=labels)
    instance = p.eval({"M": 5.0})
    z_ids, y_ids = var_ids(instance, "z"), var_ids(instance, "y")
    pick = constraint_ids(instance, "pick")[()]
    big_m = constraint_ids(instance, "big_m")
    expected = [(pick, [], sorted(z_ids.values()))]
    if count < 64:
        expected.append((pick, sorted(big_m.values()), sorted(y_ids.values())))
    assert sorted(hints(instance)[1]) == sorted(expected)


@pytest.mark.parametrize("cap", [None, "plain", "builtin", "zero first"])
@pytest.mark.parametrize("read", [None, 2**64 - 1], ids=["default", "every hint read"])
@pytest.mark.parametrize("commuted", [True, False], ids=["commuted", "builtin"])
def test_big_m_records_come_in_the_order_of_their_sides(cap, read, commuted):
    # Two sides over the same binaries, the second written otherwise, a third side between them
    # by name, and a row that takes part in no hint: left out by default, loaded under a limit
    # on the hints read. The rows' merges moved the first side's big-M hint behind the
    # second's, or made one hint of both sides, whose records came side by side.
    p = bq.Problem("p")
    m, n = p.Float("M"), p.Length("n")
    z = [p.BinaryVar(f"z{k}") for k in range(2)]
    y = [p.ContinuousVar(f"y{k}", lower_bound=0, upper_bound=m) for k in range(2)]
    w = p.BinaryVar("w", shape=(n,))
    v = p.ContinuousVar("v", shape=(n,), lower_bound=0, upper_bound=m)
    p += p.Constraint("b_side", (bq.sum([z[1], z[0]]) if commuted else sum(t for t in z)) <= 1)
    p += p.Constraint("a_side", z[0] + z[1] <= 1)
    for k in range(2):
        p += p.Constraint(f"tie_{k}", y[k] <= m * z[k])
    p += p.Constraint("a_tail", bq.sum(n, lambda i: w[i]) <= 1)
    p += p.Constraint("tail_ties", lambda i: v[i] <= m * w[i], domain=bq.range(n))
    if cap is not None:
        total = {"plain": z[0] + z[1], "builtin": sum(t for t in z), "zero first": 0 + z[0] + z[1]}
        p += p.Constraint("cap", total[cap] <= 2)
    detection = True if read is None else bq.ConstraintDetectionConfig(max_hints=read)
    instance = p.eval({"M": 10.0, "n": 3}, constraint_detection=detection)
    a, b = constraint_ids(instance, "a_side")[()], constraint_ids(instance, "b_side")[()]
    tail = constraint_ids(instance, "a_tail")[()]
    ties = sorted(constraint_ids(instance, f"tie_{k}")[()] for k in range(2))
    tail_ties = sorted(constraint_ids(instance, "tail_ties").values())
    _, sos1 = hints(instance)
    assert [(c, t) for c, t, _ in sos1 if t] == [(a, ties), (tail, tail_ties), (b, ties)]


@pytest.mark.parametrize(
    "fixed, n, big_m_record",
    [
        ({}, 1, True),
        ({}, 1000, True),  # read a run at a time
        ({}, 60_000, True),  # the ties checked in parts at once
        ({"y": {50_000: 0.0}}, 60_000, False),  # big_m[50000] ties nothing, far along
        ({"y": {1: 0.0}}, 3, False),  # big_m[1] ties nothing
        ({"y": {1: 2.0}}, 3, False),  # the sum of the y holds a constant
        ({"z": {1: 0.0}}, 3, False),  # pick and big_m[1] lose z[1]
    ],
    ids=["one", "a thousand", "in parts", "y fixed to 0 far along", "y fixed to 0", "y fixed to 2",
         "z fixed to 0"],
)
def test_sos1_over_big_m_variables_with_fixed_values(fixed, n, big_m_record):
    instance = big_m_model(lambda n: n, bq.range).eval({"n": n, "M": 5.0},
                                                       fixed_variables=fixed)
    y = var_ids(instance, "y")
    pick = constraint_ids(instance, "pick")[()]
    big_m = constraint_ids(instance, "big_m")
    _, sos1 = hints(instance)
    with_big_m = [r for r in sos1 if r[1]]
    if big_m_record:
        assert with_big_m == [(pick, sorted(big_m.values()), sorted(y.values()))]
    else:
        assert with_big_m == []


def test_whole_array_sum():
    p = bq.Problem("p")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    p += p.Constraint("stream", x.sum() == 1)
    instance = p.eval({"n": 4})
    stream = constraint_ids(instance, "stream")[()]
    assert hints(instance) == ([(stream, sorted(var_ids(instance, "x").values()))], [])


def test_sum_built_in_a_loop():
    p = bq.Problem("p")
    vs = [p.BinaryVar(f"v{k}") for k in range(10_000)]
    total = vs[0]
    for v in vs[1:]:  # a sum 10^4 additions deep
        total = total + v
    p += p.Constraint("loop", total == 1)
    instance = p.eval({})
    by_name = {v.name: v.id for v in instance.decision_variables}
    loop = constraint_ids(instance, "loop")[()]
    assert hints(instance) == ([(loop, sorted(by_name[f"v{k}"] for k in range(10_000)))], [])


def test_a_variable_named_twice_gives_no_hint():
    p = bq.Problem("p")
    x = p.BinaryVar("x")
    n = p.Length("n")
    y = p.BinaryVar("y", shape=(n,))
    p += p.Constraint("twice", x + x == 1)
    p += p.Constraint("same_element", lambda i: y[i] + y[0] == 1, domain=bq.range(n))
    instance = p.eval({"n": 2})
    y_ids = var_ids(instance, "y")
    same = constraint_ids(instance, "same_element")
    # y[0] + y[0] names one variable twice: no record; y[1] + y[0] is a hint
    assert hints(instance) == ([(same[(1,)], sorted(y_ids.values()))], [])


@pytest.mark.parametrize(
    "detection, expected",
    [
        (False, ([], [])),
        (bq.ConstraintDetectionConfig.disable(), ([], [])),
        (bq.ConstraintDetectionConfig(constraint_hints=[bq.ConstraintHintName.OneHot]), (1, 0)),
        (bq.ConstraintDetectionConfig(constraint_hints=[bq.ConstraintHintName.Sos1]), (0, 1)),
        (bq.ConstraintDetectionConfig(constraint_hints=[]), (0, 0)),
        (bq.ConstraintDetectionConfig(max_iter=0), (0, 0)),
        (bq.ConstraintDetectionConfig(max_hints=0), (0, 0)),
        (bq.ConstraintDetectionConfig(max_iter=None), (1, 1)),
        # every limit up to the largest the settings take: past what the engine counts, a limit
        # is as good as none
        (bq.ConstraintDetectionConfig(max_iter=2**63), (1, 1)),
        (bq.ConstraintDetectionConfig(max_iter=2**64 - 1, max_hints=2**64 - 1), (1, 1)),
        (bq.ConstraintDetectionConfig(match_limit=2**63, ban_length=2**63), (1, 1)),
        (bq.ConstraintDetectionConfig(match_limit=2**64 - 1, ban_length=2**64 - 1), (1, 1)),
        (bq.ConstraintDetectionConfig(match_limit=0, ban_length=2**64 - 1), (1, 1)),
    ],
    ids=["false", "disabled", "one-hot-only", "sos1-only", "no-kinds", "max-iter-0", "max-hints-0",
         "max-iter-none", "max-iter-2^63", "largest-limits", "back-off-2^63", "largest-back-off",
         "banned-for-good"],
)
def test_configuration(detection, expected):
    p, (x1, x2, x3) = three_scalars()
    p += p.Constraint("eq", x1 + x2 + x3 == 1)
    p += p.Constraint("le", x1 + x2 <= 1)
    one_hot, sos1 = hints(p.eval({}, constraint_detection=detection))
    if isinstance(expected[0], list):
        assert (one_hot, sos1) == expected
    else:
        assert (len(one_hot), len(sos1)) == expected


def test_unbounded_iterations_end_on_the_big_m_model():
    p = big_m_model(lambda n: n, bq.range)
    detection = bq.ConstraintDetectionConfig(max_iter=None)
    _, sos1 = hints(p.eval({"n": 3, "M": 5.0}, constraint_detection=detection))
    assert any(big_m == [] for _, big_m, _ in sos1)


def test_instances_are_byte_identical_across_processes():
    script = textwrap.dedent(
        """
        import hashlib, brevanquist as bq
        p = bq.Problem("a")
        n = p.Length("n")
        m = p.Float("M")
        x = p.BinaryVar("x", shape=(n, n))
        z = p.BinaryVar("z", shape=(n,))
        y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=m)
        p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
        p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
        p += p.Constraint("pick", bq.sum(n, lambda i: z[i]) <= 1)
        p += p.Constraint("big_m", lambda i: y[i] <= m * z[i], domain=bq.range(n))
        print(hashlib.sha256(p.eval({"n": 4, "M": 3.0}).to_bytes()).hexdigest())
        """
    )
    digests = {expect_clean_exit(script, hash_seed=seed) for seed in (1, 2)}
    assert len(digests) == 1


@pytest.mark.parametrize("value, hinted", [(0, ["x2", "x3"]), (1, None)], ids=["fixed-0", "fixed-1"])
def test_fixed_variables_in_a_hint(value, hinted):
    p, (x1, x2, x3) = three_scalars()
    p += p.Constraint("c", x1 + x2 + x3 == 1)
    instance = p.eval({}, fixed_variables={"x1": value})
    c = constraint_ids(instance, "c")[()]
    # a variable fixed to 0 drops out of the one-hot set; fixed to 1 leaves no one-hot set
    expected = [] if hinted is None else [(c, sorted(var_ids(instance, n)[()] for n in hinted))]
    assert hints(instance) == (expected, [])


@pytest.mark.parametrize("way", ["loop", "list", "builtin"])
@pytest.mark.parametrize("sense, kind", [("==", "one-hot"), ("<=", "SOS1")])
def test_a_long_loop_sum_is_detected_in_linear_time(sense, kind, way):
    # x[0] + x[1] + ... built in a Python loop, bq.sum of a list or Python's sum() (from 0) is
    # kept as one compact sum; detection must read it as such: written out it is 10^5 terms
    # (tens of seconds to load, and the hint lost to the run limits), read in bulk it costs
    # milliseconds.
    build = {
        "loop": "e = x[0]\nfor i in range(1, N):\n    e = e + x[i]",
        "list": "e = bq.sum([x[i] for i in range(N)])",
        "builtin": "e = sum(x[i] for i in range(N))",
    }[way]
    script = textwrap.dedent("""
        import brevanquist as bq
        N = 100_000
        p = bq.Problem("deep")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n,))
        """) + build + textwrap.dedent(f"""
        p += p.Constraint("c", e {sense} 1)
        raw = p.eval({{"n": N}}).raw.constraint_hints
        print(len(raw.one_hot_constraints), len(raw.sos1_constraints),
              *[len(h.variables) for h in [*raw.one_hot_constraints, *raw.sos1_constraints]])
        """)
    env = dict(os.environ, BQ_PHASE_TIMES="1", PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         check=True)
    expected = "1 0 100000" if kind == "one-hot" else "0 1 100000"
    assert run.stdout.split() == expected.split()
    phases = re.findall(r"([a-z -]+?) ([0-9.]+) s", run.stderr.split("compile:", 1)[1])
    detection = sum(float(seconds) for name, seconds in phases
                    if name.strip().startswith("detection") or name.strip() == "constraint hints")
    assert detection < 1.5, phases


@pytest.mark.parametrize("written", ["elements", "scalars"])
@pytest.mark.parametrize(
    "integer_at, sense, side, expected",
    [
        (None, "==", "left", "one-hot"),
        (None, "<=", "left", "SOS1"),
        (None, "==", "right", "one-hot"),
        (7, "==", "left", None),  # one integer variable: no hint
        (7, "<=", "left", None),
    ],
)
def test_long_loop_sums_of_variables(written, integer_at, sense, side, expected):
    # 40 terms added in a loop: elements x[i] are kept as one compact sum, separate scalar
    # variables as a tree of additions; detection reads either as one sum of variables.
    p = bq.Problem("p")
    count = 40
    if written == "elements":
        x = p.BinaryVar("x", shape=(count,))
        z = p.IntegerVar("z", shape=(count,), lower_bound=0, upper_bound=1)
        terms = [z[k] if k == integer_at else x[k] for k in range(count)]
    else:
        terms = [p.IntegerVar(f"v{k}", lower_bound=0, upper_bound=1) if k == integer_at
                 else p.BinaryVar(f"v{k}") for k in range(count)]
    total = terms[0]
    for t in terms[1:]:
        total = total + t
    comparison = (total == 1 if sense == "==" else total <= 1) if side == "left" else (1 == total)
    p += p.Constraint("c", comparison)
    instance = p.eval({})
    c = constraint_ids(instance, "c")[()]
    ids = sorted(v.id for v in instance.decision_variables
                 if v.name in ("x", "z") or v.name.startswith("v"))
    if written == "elements":
        names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
        ids = sorted(i for i, (name, subs) in names.items()
                     if (name == "x" and subs[0] != integer_at) or (name == "z" and subs[0] == integer_at))
    one_hot, sos1 = hints(instance)
    if expected == "one-hot":
        assert (one_hot, sos1) == ([(c, ids)], [])
    elif expected == "SOS1":
        assert (one_hot, sos1) == ([], [(c, [], ids)])
    else:
        assert (one_hot, sos1) == ([], [])


@pytest.mark.parametrize("count", [20, 40])  # read with its monomials at once, or constant first
@pytest.mark.parametrize(
    "last, hinted",
    [
        ("x[count]", True),
        ("x[3]", False),  # an element named twice: no record
        ("2 * x[count]", False),
        ("x[count] * x[1]", False),
    ],
    ids=["distinct", "named-twice", "coefficient", "product"],
)
def test_loop_sums_read_term_by_term_keep_their_hints(count, last, hinted):
    # Beside a one-hot row, each row that cannot be a side is left out on its own: one that can
    # must still be loaded, however many terms it has.
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(count + 1,))
    y = p.BinaryVar("y", shape=(2,))
    total = x[0]
    for k in range(1, count):
        total = total + x[k]
    p += p.Constraint("c", total + eval(last, {"x": x, "count": count}) <= 1)
    p += p.Constraint("pair", y[0] + y[1] == 1)
    instance = p.eval({})
    one_hot, sos1 = hints(instance)
    assert one_hot == [(constraint_ids(instance, "pair")[()], sorted(var_ids(instance, "y").values()))]
    c = constraint_ids(instance, "c")[()]
    assert sos1 == ([(c, [], sorted(var_ids(instance, "x").values()))] if hinted else [])


def sliced_hints(instance):
    """Each record as (kind, constraint name and subscripts, the subscripts of its variables)."""
    raw = Instance.from_bytes(instance.to_bytes()).raw
    constraints = {c.id: (c.name, tuple(c.subscripts)) for c in raw.constraints}
    elements = {v.id: tuple(v.subscripts) for v in raw.decision_variables}

    def record(kind, cid, ids):
        return kind, constraints[cid], sorted(elements[i] for i in ids)

    return sorted([record("one-hot", h.id, h.variables) for h in raw.constraint_hints.one_hot_constraints]
                  + [record("SOS1", h.binary_constraint_id, h.variables)
                     for h in raw.constraint_hints.sos1_constraints if not h.big_m_constraint_ids])


@pytest.mark.parametrize("length", ["literal", "data"])
@pytest.mark.parametrize(
    "write, sense, selected",
    [
        (lambda x: x[0, 0:2].sum(), "<=", [(0, 0), (0, 1)]),
        (lambda x: bq.sum(x[1, 1:3]), "==", [(1, 1), (1, 2)]),
        (lambda x: x[0:2, 3].sum(), "<=", [(0, 3), (1, 3)]),
        (lambda x: x[0][0:2].sum(), "==", [(0, 0), (0, 1)]),
        (lambda x: x[:, 0][1:3].sum(), "==", [(1, 0), (2, 0)]),
        (lambda x: x[0:2].sum(), "<=", [(i, j) for i in range(2) for j in range(4)]),
        (lambda x: x[1:, 1:3].sum(), "==", [(1, 1), (1, 2), (2, 1), (2, 2)]),
        (lambda x: x[2, ::2].sum(), "==", [(2, 0), (2, 2)]),
        (lambda x: x[2, 1::2].sum(), "<=", [(2, 1), (2, 3)]),
        (lambda x: x[1, ::-1].sum(), "==", [(1, j) for j in range(4)]),
        (lambda x: x[1, 3:0:-2].sum(), "<=", [(1, 1), (1, 3)]),
        (lambda x: x[1, 2::-2].sum(), "==", [(1, 0), (1, 2)]),
        (lambda x: x[0, 1:9].sum(), "==", [(0, 1), (0, 2), (0, 3)]),  # past the end
        (lambda x: x[0, 1:2].sum(), "<=", [(0, 1)]),
    ],
    ids=["row-head", "bq-sum-middle", "column-head", "view-then-slice", "column-then-slice",
         "rows-whole", "block", "step", "step-from-one", "reversed", "reversed-by-two",
         "reversed-from-two", "stop-past-the-end", "one-element"],
)
def test_sums_over_slices_get_their_hints(write, sense, selected, length):
    p = bq.Problem("slices")
    rows = 3 if length == "literal" else p.Length("n")
    x = p.BinaryVar("x", shape=(rows, 4))
    p += p.Constraint("c", write(x) == 1 if sense == "==" else write(x) <= 1)
    kind = "one-hot" if sense == "==" else "SOS1"
    assert sliced_hints(p.eval({} if length == "literal" else {"n": 3})) == [(kind, ("c", ()), selected)]


def test_slices_bounded_by_the_data_and_the_family_index():
    p = bq.Problem("slices")
    n, k = p.Length("n"), p.Natural("k")
    x = p.BinaryVar("x", shape=(n, n))
    p += p.Constraint("head", lambda i: x[i, 0:k].sum() <= 1, domain=n)
    p += p.Constraint("tail", lambda i: x[i, i:].sum() == 1, domain=n)
    # empty slices (k = 0 rows, a start past the end) make no record
    p += p.Constraint("empty", x[0, 5:].sum() <= 1)
    assert sliced_hints(p.eval({"n": 3, "k": 2})) == sorted(
        [("SOS1", ("head", (i,)), [(i, 0), (i, 1)]) for i in range(3)]
        + [("one-hot", ("tail", (i,)), [(i, j) for j in range(i, 3)]) for i in range(3)])
    assert sliced_hints(p.eval({"n": 3, "k": 0})) == sorted(
        [("one-hot", ("tail", (i,)), [(i, j) for j in range(i, 3)]) for i in range(3)])


def test_a_compile_that_fails_beside_its_detection_run_reports_its_own_error():
    """Detection runs beside the compile of the constraints: a compile that fails meanwhile
    stops it and reports the compile's error, and the problem compiles with its hints later."""
    p = bq.Problem("fails")
    n, m = p.Length("n"), p.Length("m")
    x = p.BinaryVar("x", shape=(n,))
    p += p.Constraint("shifted", lambda i: x[i] + x[i + 1] <= 1, domain=m)
    p += p.Constraint("oh", x.sum() == 1)
    with pytest.raises(bq.ModelingError, match="out of"):
        p.eval({"n": 3, "m": 3})  # x[3] is past the end
    instance = p.eval({"n": 3, "m": 2})
    ids = var_ids(instance, "x")
    shifted = constraint_ids(instance, "shifted")
    assert hints(instance) == (
        [(constraint_ids(instance, "oh")[()], sorted(ids.values()))],
        [(shifted[(i,)], [], sorted([ids[(i,)], ids[(i + 1,)]])) for i in range(2)])


def test_a_problem_compiled_again_keeps_its_hints_until_it_changes():
    """Detection depends on the model and the options only: a problem compiled again (other
    data, other options, after a change) gets the hints a fresh run would give."""
    p = bq.Problem("again")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n, n))
    p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
    sos1_only = bq.ConstraintDetectionConfig(constraint_hints=[bq.ConstraintHintName.Sos1])

    def counts(instance):
        one_hot, sos1 = hints(instance)
        return len(one_hot), len(sos1)

    assert counts(p.eval({"n": 2})) == (2, 0)
    first = p.eval({"n": 3})
    assert counts(first) == (3, 0)
    assert p.eval({"n": 3}).to_bytes() == first.to_bytes()
    assert counts(p.eval({"n": 3}, constraint_detection=sos1_only)) == (0, 0)
    assert counts(p.eval({"n": 3}, constraint_detection=False)) == (0, 0)
    assert counts(p.eval({"n": 3})) == (3, 0)

    p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) <= 1, domain=bq.range(n))
    assert counts(p.eval({"n": 3})) == (3, 3)
    assert counts(p.eval({"n": 3}, constraint_detection=sos1_only)) == (0, 3)
    compiler = bq.Compiler.from_problem(p, {"n": 4})
    assert counts(compiler.eval_problem(p)) == (4, 4)


def test_a_constraint_made_before_a_compile_and_added_after_it_is_detected():
    p = bq.Problem("later")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    one_hot = p.Constraint("one", bq.sum(n, lambda i: x[i]) == 1)
    p += bq.sum(n, lambda i: x[i])
    assert hints(p.eval({"n": 3})) == ([], [])
    p += one_hot
    instance = p.eval({"n": 3})
    assert [ids for _, ids in hints(instance)[0]] == [sorted(var_ids(instance, "x").values())]


@pytest.mark.parametrize(
    "constraint, opening",
    [("c", "The detected one-hot hint of constraint `c` could not be compiled and was left out "
           "of the instance."),
     (None, "Constraint detection failed; the instance is compiled without constraint hints.")],
    ids=["hint", "run"],
)
def test_a_hint_left_out_is_a_warning_of_its_own_category(constraint, opening):
    """A detected hint that cannot be compiled is detection's fault: the compile goes on and a
    `ConstraintHintWarning` names the constraint with the error's report; a filter can make it
    an error (the differential test does)."""
    import warnings

    import _bq_testing as probe

    assert issubclass(bq.ConstraintHintWarning, UserWarning)
    with pytest.warns(bq.ConstraintHintWarning) as caught:
        assert probe.diag_warn_dropped_hint(constraint) is None
    [warning] = caught
    text = str(warning.message)
    assert text.startswith(opening + "\n\n")
    assert "E-CE0400" in text and "for constraint `c` is out of domain" in text
    with warnings.catch_warnings():
        warnings.simplefilter("error", bq.ConstraintHintWarning)
        with pytest.raises(bq.ConstraintHintWarning):
            probe.diag_warn_dropped_hint(constraint)


# Fixed cases: models on which detection used to fail a compile, write a hint that does not
# hold or a record twice, or find hints depending on how the model is written. Each is checked
# as the differential test checks a random model (detection_models.check: same instance apart
# from the hints, every hint holds, none twice, every plain one-hot and big-M record there) and
# by the records it must carry: (one-hot records, SOS1 records without big-M, SOS1 with big-M).

def others_filter(p, sense):
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    body = lambda i: bq.sum(bq.filter(lambda j: j != i, n), lambda j: x[j])
    p += p.Constraint("oh_others" if sense == "==" else "others",
                      lambda i: body(i) == 1 if sense == "==" else body(i) <= 1, domain=n)
    return {"n": 3}


def link_over_a_product(p):
    n = p.Length("n")
    y = p.BinaryVar("y", shape=(n,))
    x = p.ContinuousVar("x", shape=(n, n), lower_bound=0, upper_bound=1)
    p += p.Constraint("link", lambda i, j: x[i, j] <= y[j], domain=bq.product(n, n))
    p += p.Constraint("amo", bq.sum(n, lambda j: y[j]) <= 1)
    p.NamedExpr("a", bq.sum(n, lambda i: y[i]))
    p.NamedExpr("b", bq.sum(n, lambda k: y[k]))
    return {"n": 2}


def jagged_pairs_and_a_named_expression(p):
    n = p.Length("n")
    g = p.Natural("g", ndim=2, jagged=True, less_than=n)
    x = p.BinaryVar("x", shape=(g.len_at(0),))
    pairs = bq.flat_map(lambda s: bq.map(lambda e: (s, e), g[s]), g.len_at(0))
    p += p.Constraint("oh_part", lambda e: bq.sum(bq.filter(lambda s, f: f == e, pairs),
                                                  lambda s, f: x[s]) == 1, domain=n)
    p.NamedExpr("a", bq.sum(n, lambda j: j))
    return {"n": 2, "g": [[0, 1], [1]]}


def scalar_big_m(p):
    M = p.Float("M")
    z0, z1 = p.BinaryVar("z0"), p.BinaryVar("z1")
    y0 = p.ContinuousVar("y0", lower_bound=0, upper_bound=M)
    y1 = p.ContinuousVar("y1", lower_bound=0, upper_bound=M)
    p += p.Constraint("bm_pick", z0 + z1 <= 1)
    p += p.Constraint("b0", y0 <= M * z0)
    p += p.Constraint("b1", y1 <= M * z1)
    return {"M": 4.0}


def prefix(p, sense):
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    body = lambda i: bq.sum(bq.range(i), lambda j: x[j])
    p += p.Constraint("oh_prefix" if sense == "==" else "prefix",
                      lambda i: body(i) == 1 if sense == "==" else body(i) <= 1, domain=n)
    return {"n": 3}


def spelled(p, way):
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n, n))
    z = p.BinaryVar("z", shape=(20,))
    if way == "list":
        p += p.Constraint("oh", bq.sum([x[0, j] for j in range(3)]) == 1)
    elif way == "axis_rows":
        p += p.Constraint("oh", x.sum(axis=1) == 1)
    elif way == "axis_columns":
        p += p.Constraint("oh", x.sum(axis=0) == 1)
    elif way == "row_views":
        p += p.Constraint("oh", lambda i: x[i].sum() == 1, domain=n)
    elif way == "column_views":
        p += p.Constraint("oh", lambda j: bq.sum(x[:, j]) == 1, domain=n)
    elif way == "python_sum":  # sum(generator) starts from 0; 18 terms are kept compact
        p += p.Constraint("oh", sum(z[i] for i in range(18)) == 1)
    else:  # two constraints written alike share one e-class
        p += p.Constraint("oh_first", x.sum() == 1)
        p += p.Constraint("oh_second", x.sum() == 1)
    return {"n": 3}


def equalities(p):
    """Equalities only, one of which the first pass over the constraints as written does not
    recognise (1 == sum): the schedule must still run for it."""
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n, n))
    z = p.BinaryVar("z", shape=(n,))
    p += p.Constraint("oh_rows", x.sum(axis=1) == 1)
    p += p.Constraint("oh_flipped", 1 == z.sum())
    return {"n": 3}


def big_m_over(p, domain):
    M = p.Float("M")
    if domain == "labels":
        L = p.CategoryLabel("L")
        z = p.BinaryVar("z", dict_keys=L)
        y = p.ContinuousVar("y", dict_keys=L, lower_bound=0, upper_bound=M)
        p += p.Constraint("bm_pick", bq.sum(L, lambda l: z[l]) <= 1)
        p += p.Constraint("tie", lambda l: y[l] <= M * z[l], domain=L)
        return {"M": 5.0, "L": ["a", "b", "c"]}
    n = p.Length("n")
    if domain == "matrix":
        z = p.BinaryVar("z", shape=(n, n))
        y = p.ContinuousVar("y", shape=(n, n), lower_bound=0, upper_bound=M)
        p += p.Constraint("bm_pick", z.sum() <= 1)
        p += p.Constraint("tie", lambda i, j: y[i, j] <= M * z[i, j], domain=bq.product(n, n))
    else:  # a whole-array sum
        z = p.BinaryVar("z", shape=(n,))
        y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=M)
        p += p.Constraint("bm_pick", z.sum() <= 1)
        p += p.Constraint("tie", lambda i: y[i] <= M * z[i], domain=n)
    return {"M": 5.0, "n": 2}


def big_m_beside_a_row_in_no_record(p):
    """Ties `y[i] <= b[i] * M` beside a row that takes part in no record (`c_4`, `<= 2`): the
    schedule's budget and bans count the row's terms, so its records are those of a run with
    the row loaded."""
    n, m = p.Length("n"), p.Length("m")
    x = p.BinaryVar("x", shape=(n, m))
    M = p.Float("M")
    b = p.BinaryVar("b", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=M)
    z = [p.BinaryVar(f"z{i}") for i in range(3)]
    # unused, as written by the random model the fault was found on: the run's budget counts
    # their bound facts
    p.IntegerVar("iv", shape=(n,), lower_bound=0, upper_bound=3)
    p.ContinuousVar("cv", shape=(n,), lower_bound=-1, upper_bound=2)
    w = p.Float("w", shape=(n,))
    p.NamedExpr("ne5", bq.sum(n, lambda k: w[k] * b[k]))
    k = p.Natural("k")
    p += p.Constraint("c_1", lambda k: bq.sum(x[:, k]) <= 2, domain=m)
    p += p.Constraint("c_2", bq.sum(n, lambda i: b[i]) <= 1)
    p += p.Constraint("c_3", lambda i: y[i] <= b[i] * M, domain=bq.range(n))
    p += p.Constraint("c_4", z[0] + (z[2] + z[1]) <= 2)
    p += p.Constraint("c_6", bq.sum(k, lambda i: b[i]) <= 1)
    p += bq.sum(n, lambda i: b[i])
    return {"n": 3, "m": 3, "M": 10.0, "w": [5.0, 6.0, 5.0], "k": 1}


def commuted_ties(p, written):
    """Big-M ties with the product's factors swapped, `y <= b * M`: the tie `y <= M * b`."""
    M = p.Float("M")
    if written == "scalars":
        z = [p.BinaryVar(f"z{k}") for k in range(2)]
        y = [p.ContinuousVar(f"y{k}", lower_bound=0, upper_bound=M) for k in range(2)]
        p += p.Constraint("bm_pick", z[0] + z[1] <= 1)
        for k in range(2):
            p += p.Constraint(f"tie{k}", y[k] <= z[k] * M)
        return {"M": 4.0}
    n = p.Length("n")
    b = p.BinaryVar("b", shape=(n,))
    bound = 10.0 if written == "literal" else M
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=bound)
    p += p.Constraint("bm_pick", bq.sum(n, lambda i: b[i]) <= 1)
    p += p.Constraint("tie", lambda i: y[i] <= b[i] * bound, domain=n)
    return {"M": 4.0, "n": 3}


def commuted_tie_beside_rows(p):
    """A tie `y[i] <= b[i] * M` beside rows that take its match budget: the run with the rows
    in no record left out found the tie through the schedule's algebra, the run with them
    loaded did not."""
    n, m = p.Length("n"), p.Length("m")
    M = p.Float("M")
    x = p.BinaryVar("x", shape=(n, m))
    for i in range(4):
        p += p.Constraint(f"c_1_{i}", bq.sum(m, lambda j: x[i, j]) <= 1)
    xl = p.BinaryVar("xl", shape=(20,))
    p += p.Constraint("c_2", sum(xl[i] for i in range(16)) <= 1)
    doubled = 2 * xl[0]
    for i in range(1, 18):
        doubled = doubled + 2 * xl[i]
    p += p.Constraint("c_3", doubled <= 2)
    b = p.BinaryVar("b", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=M)
    p += p.Constraint("bm_pick", bq.sum(n, lambda i: b[i]) <= 1)
    p += p.Constraint("c_5", lambda i: y[i] <= b[i] * M, domain=n)
    return {"n": 4, "m": 3, "M": 1.0}


@pytest.mark.parametrize(
    "build, expected",
    [
        (lambda p: others_filter(p, "=="), (3, 0, 0)),
        (lambda p: others_filter(p, "<="), (0, 3, 0)),
        # y[j] <= 1 * y[j] is the algebra's: whether the diagonal x[j, j] <= y[j] is found
        # depends on the run's budget (any record found must hold)
        (link_over_a_product, (0, 1, None)),
        (jagged_pairs_and_a_named_expression, (2, 0, 0)),
        (scalar_big_m, (0, 1, 1)),
        (lambda p: prefix(p, "=="), (2, 0, 0)),  # prefix[0] sums nothing: no record
        (lambda p: prefix(p, "<="), (0, 2, 0)),
        (lambda p: spelled(p, "list"), (1, 0, 0)),
        (lambda p: spelled(p, "axis_rows"), (3, 0, 0)),
        (lambda p: spelled(p, "axis_columns"), (3, 0, 0)),
        (lambda p: spelled(p, "row_views"), (3, 0, 0)),
        (lambda p: spelled(p, "column_views"), (3, 0, 0)),
        (lambda p: spelled(p, "python_sum"), (1, 0, 0)),
        (lambda p: spelled(p, "alike"), (2, 0, 0)),
        (lambda p: big_m_over(p, "labels"), (0, 1, 1)),
        (lambda p: big_m_over(p, "matrix"), (0, 1, 1)),
        (lambda p: big_m_over(p, "array"), (0, 1, 1)),
        (equalities, (4, 0, 0)),
        (big_m_beside_a_row_in_no_record, (0, 2, 1)),
        (lambda p: commuted_ties(p, "family"), (0, 1, 1)),
        (lambda p: commuted_ties(p, "literal"), (0, 1, 1)),
        (lambda p: commuted_ties(p, "scalars"), (0, 1, 1)),
        (commuted_tie_beside_rows, (0, 6, 1)),
    ],
    ids=["filtered-one-hot", "filtered-sos1", "link-over-product", "jagged-pairs", "scalar-big-m",
         "empty-prefix-one-hot", "empty-prefix-sos1", "list-sum", "axis-sum-rows",
         "axis-sum-columns", "row-views", "column-views", "python-sum", "two-alike",
         "big-m-over-labels", "big-m-over-two-axes", "big-m-over-a-whole-array-sum",
         "equalities-one-flipped", "big-m-beside-a-row-in-no-record", "commuted-tie-family",
         "commuted-tie-literal", "commuted-ties-of-scalars", "commuted-tie-beside-rows"],
)
def test_fixed_cases_of_the_differential_test(build, expected):
    import detection_models

    p = bq.Problem("fixed")
    data = build(p)
    model = detection_models.Model(0, p, data)
    assert detection_models.check(model) == []
    raw = Instance.from_bytes(p.eval(data).to_bytes()).raw.constraint_hints
    counts = (len(raw.one_hot_constraints),
              sum(1 for h in raw.sos1_constraints if not h.big_m_constraint_ids),
              sum(1 for h in raw.sos1_constraints if h.big_m_constraint_ids))
    assert counts[:2] == expected[:2]
    assert expected[2] is None or counts[2] == expected[2]
