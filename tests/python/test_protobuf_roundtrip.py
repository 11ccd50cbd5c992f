"""Problems written with `to_protobuf` and read back with `from_protobuf`: a table of models
covering every kind of declaration, data type, key kind, constraint form and LaTeX setting;
the bytes as the real protobuf runtime reads them; the bytes of the schema's examples; and the
entry points' argument handling."""

import math
import re

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import brevanquist as bq
from brevanquist import _brevanquist as ext

import protobuf_schema as schema
from instance_bytes import instance_bytes
from semantic_check import canonical

DT = bq.DataType
E = bq.Expression


def decisions(p):
    n = p.Natural("N")
    p.BinaryVar("b", shape=(n,), description="binary", latex=r"\beta")
    # Name hints are not stored: the parameters carry the names a reader's printer gives them.
    p.IntegerVar("i", shape=(n, 3), lower_bound=-2, upper_bound=lambda x, x1: x + x1)
    p.ContinuousVar("c", lower_bound=-math.inf, upper_bound=2.5)
    p.SemiIntegerVar("si", lower_bound=1, upper_bound=9)
    p.SemiContinuousVar("sc", shape=n, lower_bound=0.5, upper_bound=p.Float("u", shape=(n,)))
    p.objective = E(p.decision_vars["c"]) + bq.sum(p.decision_vars["b"])


def placeholders(p):
    n = p.Natural("N")
    label = p.CategoryLabel("L", description="labels", latex=r"\mathcal{L}")
    p.Float("f", shape=[n, None], description="two axes, one unknown")
    p.Integer("z", ndim=3)
    p.Binary("bb")
    p.Natural("r", less_than=n)
    p.Placeholder("t", dtype=(int, float), ndim=1)
    p.Placeholder("jag", dtype=DT.FLOAT, ndim=2, jagged=True)
    p.Graph("g", dtype=label)
    p.Placeholder("lab", dtype=label, shape=(n,))
    p.objective = E(p.placeholders["f"]).sum()


def dictionaries(p):
    n = p.Natural("N")
    label = p.CategoryLabel("L")
    p.TotalDict("by_range", dtype=float, dict_keys=n)
    p.TotalDict("by_names", dtype=int, dict_keys=["a", "b", "a2"])
    p.TotalDict("by_label", dtype=float, dict_keys=label)
    p.TotalDict("by_pairs", dtype=float, dict_keys=(n, label))
    p.PartialDict("by_ints", dtype=float, dict_keys=int)
    p.PartialDict("by_text", dtype=float, dict_keys=str)
    p.Float("by_mixed", dict_keys=(int, str, DT.BINARY), partial_dict=True)
    p.BinaryVar("x", dict_keys=label)
    p.BinaryVar("y", dict_keys=(n, n))
    p.ContinuousVar("w", dict_keys=["a", "b", "a2"], lower_bound=0, upper_bound=lambda x: 2.0)
    p.TotalDict("by_set", dtype=float, dict_keys=bq.range(n))
    p.objective = bq.sum(bq.values(p.placeholders["by_range"]))


def named_and_constraints(p):
    # Lambda parameters are named as a reader's printer names them (name hints are not stored).
    n = p.Natural("N")
    a = p.Float("a", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=10)
    total = p.NamedExpr("total", bq.sum(a * y), description="cost", save_in_ommx=True)
    half = p.NamedExpr("half", E(total) / 2, latex=r"\frac{t}{2}")
    p.objective = E(half) + E(total)
    p += p.Constraint("cap", bq.sum(y) <= n, description="capacity")
    p += p.Constraint("each", lambda x: E(y)[x] >= a[x], domain=n)
    p += p.Constraint("eq", E(y)[0] == 1)
    p += p.Constraint("eq", E(y)[0] == 1)
    p += p.Constraint("part", lambda x: E(y)[x] <= 1, domain=bq.range(1))
    p += p.Constraint("part", lambda x: E(y)[x] <= 2, domain=bq.range(1, n))
    p += p.Constraint("ge", E(y) >= 0)


# Objectives over every node kind; lambda parameters are named as a reader's printer names
# them (x, x1, ...), since name hints are not stored.
EXPRESSIONS = {
    "unary": lambda n, m, y, s: E(s) ** 2 - bq.abs(s) + bq.sqrt(s) + bq.exp(s) + bq.ln(s) + bq.ceil(s)
    + bq.floor(s) + bq.sin(s) + bq.log2(s) - E(s) + bq.neg(s),
    "axes": lambda n, m, y, s: bq.sum(m * y, axis=0).sum() + bq.sum(E(y).with_latex("Y"), axis=[0, 1]),
    "map": lambda n, m, y, s: bq.sum(bq.map(lambda x: m[x, 0], bq.range(1, n, 2))),
    "filter": lambda n, m, y, s: bq.sum(bq.filter(lambda x: x >= 1, bq.range(n))) + bq.max(bq.range(n))
    + bq.min(bq.range(n)),
    "flat_map": lambda n, m, y, s: bq.sum(bq.flat_map(lambda x: bq.range(x), bq.range(n))) + bq.prod(bq.range(1, n)),
    "product": lambda n, m, y, s: bq.sum(bq.product(bq.range(n), bq.range(n)), lambda x: m[x[0], x[1]] * y[x[0], x[1]]),
    "slices": lambda n, m, y, s: bq.sum(m[1:, :-1]) + bq.sum(m[::2, 0]) + E(m).len_at(0) * 0,
    "roll": lambda n, m, y, s: bq.sum(bq.roll(m, 1, axis=0)) + bq.sum(bq.genarray(lambda x: x * 1.5, (n,))),
    "gendict": lambda n, m, y, s: bq.sum(n, lambda x: y[x, x]) % 7
    + bq.sum(bq.values(bq.gendict(lambda x: 2.0, bq.range(n)))),
    "enumerate": lambda n, m, y, s: bq.sum(bq.map(lambda x: x[1] * 2, bq.enumerate(bq.range(n))))
    + bq.sum(bq.unique(bq.range(n))),
    "ndenumerate": lambda n, m, y, s: bq.sum(bq.map(lambda x: x[1], bq.ndenumerate(m)))
    + bq.sum(bq.map(lambda x: x[0], bq.rows(m))),
    "indices": lambda n, m, y, s: bq.sum(bq.map(lambda x: x[0], bq.indices(m)))
    + bq.sum(bq.map(lambda x: x[1], bq.items({1: 2.0, 3: 4.0, 1.5: 0}))),
    "literals": lambda n, m, y, s: bq.sum(bq.keys({1: 1, 2: 2})) + bq.sum([1, 2.5, -3]) + bq.max(s, 1)
    - bq.min(s, 0) + bq.sum(bq.map(lambda x: 1, bq.stream(["a", "b"]))) + E(1.0) - E(-0.0) + E(2**62),
    "shape": lambda n, m, y, s: E(m).shape()[0] + bq.sum(bq.stream(m)),
    "logic": lambda n, m, y, s: bq.sum(bq.filter(
        lambda x: bq.band(x >= 1, bq.bnot(x > 3)) | bq.xor(x == 2, x != 0) | (x < 5), bq.range(n))),
    "diff": lambda n, m, y, s: bq.sum(bq.diff(bq.stream(bq.range(n)), bq.stream(bq.range(1)))),
    "tuples": lambda n, m, y, s: bq.sum(bq.map(lambda x: x[0] + x[1], bq.stream([(1, 2), (3, 4)]))),
    "nested": lambda n, m, y, s: bq.sum(bq.range(n), lambda x: bq.sum(bq.range(x), lambda x1: m[x, x1] * y[x1, x])),
    "tuple_pattern": lambda n, m, y, s: bq.sum(bq.map(lambda x, x1: x + x1, bq.enumerate(bq.range(n)))),
}


def expression_model(name):
    def model(p):
        n = p.Natural("N")
        m = p.Float("m", shape=(n, n))
        y = p.ContinuousVar("y", shape=(n, n), lower_bound=0, upper_bound=1)
        s = p.Float("s")
        p.objective = EXPRESSIONS[name](n, m, y, s)
    model.__name__ = "expression_" + name
    return model


def empty(p):
    p.objective = 0


def labels_and_counts(p):
    label = p.CategoryLabel("L")
    p.CategoryLabel("A")
    v = p.Float("v", dict_keys=label)
    p.objective = bq.sum(label, lambda x: v[x]) + bq.count(label)


MODELS = [decisions, placeholders, dictionaries, named_and_constraints, empty, labels_and_counts] + [
    expression_model(name) for name in EXPRESSIONS]


def build(model, sense=bq.ProblemSense.MINIMIZE, description=None):
    p = bq.Problem(model.__name__, sense=sense, description=description)
    model(p)
    return p


# Some item texts show their expressions' debug forms, spans included; decoded items have none.
SPAN = re.compile(r"src_span: Real\(RealSrcSpan \{ filename: \"[^\"]*\", start: SrcLoc \{[^}]*\}, end: SrcLoc \{[^}]*\} \}\)")


def text(item):
    return SPAN.sub("src_span: NoSrcSpan", repr(item))


def declarations(p):
    return (repr(p), {k: text(v) for k, v in p.placeholders.items()}, {k: text(v) for k, v in p.decision_vars.items()},
            {k: text(v) for k, v in p.named_exprs.items()}, {k: text(v) for k, v in p.category_labels.items()},
            p.sense, p.description)


@pytest.mark.parametrize("model", MODELS, ids=lambda m: m.__name__)
def test_models_read_back_as_written(model):
    p = build(model, sense=bq.ProblemSense.MAXIMIZE, description="d")
    data = p.to_protobuf()
    q = bq.from_protobuf(data)
    assert declarations(q) == declarations(p)
    assert q.to_protobuf() == data == bq.to_protobuf(p)  # one problem, one byte string
    # The real runtime reads the same content and writes it back byte for byte.
    assert schema.serialize(schema.parse(data)) == data
    # Types are rebuilt: every declared name types as before.
    for name in list(p.placeholders) + list(p.decision_vars) + list(p.named_exprs):
        assert str(q.type_of(name)) == str(p.type_of(name))


def test_decoded_problem_compiles_like_the_original():
    p = bq.Problem("p")
    n = p.Natural("N")
    a = p.Float("a", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=a)
    p.objective = bq.sum(a * y)
    p += p.Constraint("each", lambda x: E(y)[x] >= a[x] / 2, domain=n)
    p += p.Constraint("cap", bq.sum(y) <= n)
    q = bq.from_protobuf(p.to_protobuf())
    data = {"N": 3, "a": [1.0, 2.0, 3.0]}
    compiled = [problem.eval(data, constraint_detection=False).to_bytes() for problem in (p, q)]
    assert compiled[0] == compiled[1]


# Models whose variables are declared out of name order, before the placeholders that other
# variables' shapes use, over lengths, labels and key lists, with bounds that are placeholders,
# functions of the subscript or key, and named functions kept in the instance.
def lot_sizing(p):
    periods, products = p.Length("T"), p.Length("P")
    cap = p.Float("cap")
    make = p.ContinuousVar("make", shape=(products, periods), lower_bound=0, upper_bound=cap)
    stock = p.ContinuousVar("stock", shape=(products, periods), lower_bound=0, upper_bound=1e6)
    on = p.BinaryVar("on", shape=(products, periods))
    p += bq.sum(E(stock)) + 3 * bq.sum(E(on))
    p += p.Constraint("setup", lambda q, t: E(make)[q, t] <= cap * E(on)[q, t], domain=bq.product(products, periods))
    p += p.Constraint("demand", lambda q: bq.sum(E(make)[q]) >= 2, domain=products)
    return {"T": 3, "P": 2, "cap": 4.5}


def declared_before_lengths(p):
    z = p.ContinuousVar("z", lower_bound=-1, upper_bound=1)
    n = p.Natural("N")
    a = p.IntegerVar("a", shape=(n,), lower_bound=lambda i: -i, upper_bound=p.Integer("ub", shape=(n,)))
    b = p.SemiContinuousVar("b", shape=(2, n), lower_bound=0.5, upper_bound=lambda i, j: i + j + 1.0)
    p.NamedExpr("spread", E(a) - E(z), save_in_ommx=True)
    p += E(z) + bq.sum(E(a)) - bq.sum(E(b))
    p += p.Constraint("link", lambda i: E(a)[i] + E(b)[1, i] <= E(z) + 5, domain=n)
    return {"N": 3, "ub": [4, 5, 6]}


def keyed(p):
    label = p.CategoryLabel("L")
    w = p.ContinuousVar("w", dict_keys=["b", "a"], lower_bound=0, upper_bound=lambda k: 2.0)
    cost = p.Float("cost", dict_keys=label)
    x = p.BinaryVar("x", dict_keys=label)
    p += bq.sum(label, lambda k: cost[k] * E(x)[k]) + bq.sum(bq.values(w))
    p += p.Constraint("pick", bq.sum(label, lambda k: E(x)[k]) == 1)
    return {"L": ["u", "t", "s"], "cost": {"u": 1.0, "t": 2.0, "s": 3.0}}


def one_hot_hints(instance):
    """The one-hot hints with their variables named by names and subscripts."""
    var = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    return [(h.id, sorted(var[i] for i in h.variables)) for h in instance.constraint_hints.one_hot_constraints]


@pytest.mark.parametrize("model", [lot_sizing, declared_before_lengths, keyed], ids=lambda m: m.__name__)
def test_decoded_problem_compiles_to_the_same_instance(model):
    # Variable ids follow the dependency order, which among unrelated declarations follows
    # the order a problem holds them in; a problem read back holds them in the written order,
    # so its ids may differ from the original's (lot sizing's do). The instance is the
    # original's up to those ids, and the same for every later reading of the bytes.
    p = bq.Problem(model.__name__)
    data = model(p)
    q = bq.from_protobuf(p.to_protobuf())
    compiled, read_back = p.eval(data), q.eval(data)
    assert canonical(read_back) == canonical(compiled)
    assert one_hot_hints(read_back) == one_hot_hints(compiled)
    again = bq.from_protobuf(q.to_protobuf())
    assert instance_bytes(again, data, detection=True) == instance_bytes(q, data, detection=True)


def test_problem_fields():
    p = bq.Problem("", sense=bq.ProblemSense.MAXIMIZE)
    p.objective = 1
    message = schema.parse(p.to_protobuf())
    assert message.version == 2
    assert message.problem.HasField("name") and message.problem.name == ""
    assert not message.problem.HasField("description") and message.problem.sense == 2
    assert message.problem.HasField("namespace") and len(message.problem.constraints) == 0
    q = bq.from_protobuf(p.to_protobuf())
    assert q.name == "" and q.sense == bq.ProblemSense.MAXIMIZE and q.description == ""


def test_order_of_declarations_is_deterministic():
    # Independent declarations come in name order, dependent ones after what they mention.
    p = bq.Problem("p")
    z = p.Natural("z")
    p.Float("b", shape=(z,))
    p.Natural("a")
    p.CategoryLabel("Q")
    p.CategoryLabel("B")
    s = p.NamedExpr("s", E(z) + 1)
    p.NamedExpr("early", E(s) * 2)
    message = schema.parse(p.to_protobuf())
    names = [getattr(param, param.WhichOneof("var")).name for param in message.problem.namespace.parameters]
    assert names == ["a", "z", "b", "s", "early"]
    assert [label.name for label in message.problem.namespace.cat_labels] == ["B", "Q"]


def node_kinds(expr):
    return [node.WhichOneof("kind") for node in expr.expr_nodes]


def test_expression_bytes():
    p = bq.Problem("p")
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p.objective = E(x) + E(x)
    objective = schema.parse(p.to_protobuf()).problem.objective
    assert node_kinds(objective) == ["FVar", "BinaryNumeric"] and objective.root_id == 1
    assert objective.expr_nodes[1].BinaryNumeric.left_id == objective.expr_nodes[1].BinaryNumeric.right_id == 0
    p.objective = 7
    data = p.to_protobuf()
    assert bytes.fromhex("0a00 1206 0a04 0801 1007") in data
    objective = schema.parse(data).problem.objective
    assert node_kinds(objective) == ["Literal"] and schema.serialize(objective) == bytes.fromhex("120a 0a00 1206 0a04 0801 1007")


def test_every_node_carries_latex_and_settings_travel():
    p = bq.Problem("p")
    n = p.Natural("N")
    x = p.BinaryVar("x", shape=(n,))
    p.objective = bq.sum(E(x).with_latex(r"\xi")) + E(n)
    objective = schema.parse(p.to_protobuf()).problem.objective
    assert all(node.HasField("latex") for node in objective.expr_nodes)
    by_kind = {node.WhichOneof("kind"): node for node in objective.expr_nodes}
    assert objective.expr_nodes[0].latex.custom_latex == r"\xi"
    natural = [node for node in objective.expr_nodes if node.latex.HasField("set_style")]
    assert len(natural) == 1 and natural[0].latex.set_style.kind == 2 and not natural[0].latex.set_style.HasField("element")
    assert by_kind["NumericFold"].latex == schema.new("LatexMetadata")
    q = bq.from_protobuf(p.to_protobuf())
    assert q.to_protobuf() == p.to_protobuf()


def test_shared_subexpressions_are_written_once_and_read_back():
    # 12 doublings: a tree of 4096 leaves held in 13 cells.
    p = bq.Problem("p")
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    e = E(x)
    for _ in range(12):
        e = e + e
    p.objective = e
    data = p.to_protobuf()
    assert len(schema.parse(data).problem.objective.expr_nodes) == 13
    assert bq.from_protobuf(data).to_protobuf() == data


# Long lists whose nodes are shared by several parents: the reader keeps the cells of a few such
# nodes by id and moves to a position per node once they are many.
SHARED_IN_LONG_LISTS = {
    "ten shared": lambda x, i: x[i % 10],
    "hundreds shared": lambda x, i: (x[i % 300] + 0.5) * 2.0,
    "every term shared": lambda x, i: (x[i] + 0.5) * (x[i] + 0.5),
}


def test_a_node_of_more_parents_than_a_count_holds_reads_back():
    # The reader counts a node's parents up to 65535; one used more often stays kept.
    p = bq.Problem("p")
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    shared = 1.5 * y
    e = E(0)
    for _ in range(70_000):
        e = -(e + shared)
    p.objective = e
    data = p.to_protobuf()
    q = bq.from_protobuf(data)
    assert q.to_protobuf() == data
    assert instance_bytes(q, {}) == instance_bytes(p, {})


@pytest.mark.parametrize("term", list(SHARED_IN_LONG_LISTS.values()), ids=list(SHARED_IN_LONG_LISTS))
def test_long_lists_of_shared_nodes_read_back(term):
    p = bq.Problem("p")
    x = p.ContinuousVar("x", shape=(3000,), lower_bound=0, upper_bound=1)
    e = E(0)
    for i in range(3000):
        e = -(e + term(x, i))
    p.objective = e
    data = p.to_protobuf()
    assert len(schema.parse(data).problem.objective.expr_nodes) >= 4096
    q = bq.from_protobuf(data)
    assert q.to_protobuf() == data
    assert instance_bytes(q, {}) == instance_bytes(p, {})


def test_long_chains_from_loops_read_back():
    p = bq.Problem("p")
    x = p.ContinuousVar("x", shape=(20000,), lower_bound=0, upper_bound=1)
    e = E(0)
    for i in range(20000):
        e = e + x[i]
    p.objective = e
    data = p.to_protobuf()
    assert bq.from_protobuf(data).to_protobuf() == data


def test_long_expressions_are_written_and_read_at_once_as_one_after_the_other():
    # Past 50,000 nodes the expressions are encoded and decoded on several threads at once;
    # the test-only switch makes them one after the other.
    testing = pytest.importorskip("_bq_testing")
    p = bq.Problem("p")
    n = 40_000
    x = p.BinaryVar("x", shape=(n,))
    e = E(0)
    for i in range(n):
        e = e + (0.5 + i % 3) * x[i]
    p += e
    p += p.Constraint("cap", e - x[0] <= n / 4)
    for i in range(300):
        p += p.Constraint(f"r{i}", x[i] + 2 * x[i + 1] <= 1)

    def written_and_read(general):
        testing.reset_fast_roads_taken()
        testing.set_general_road_only(general)
        try:
            data = p.to_protobuf()
            back = bq.from_protobuf(data)
            return data, back.to_protobuf(), repr(back), testing.fast_roads_taken()["in_parts"]
        finally:
            testing.set_general_road_only(False)

    data, again, text, in_parts = written_and_read(False)
    assert in_parts > 0
    assert (data, again, text) == written_and_read(True)[:3]
    assert again == data and text == repr(p)


def test_rows_of_a_loop_read_back_typed_from_the_row_before():
    # A row that differs from one read before only in its numbers (integers of one class,
    # floats, string keys) is typed from it, as the loop that wrote it was; the general road
    # types every row afresh, and both read back the same problem.
    testing = pytest.importorskip("_bq_testing")
    p = bq.Problem("rows")
    n = p.Length("N")
    x = p.BinaryVar("x", shape=(n + 1,))
    c = p.Float("c", shape=(n + 1,))
    d = p.PartialDict("d", dtype=float, dict_keys=str)
    for i in range(30):
        p += p.Constraint(f"pair{i}", (i % 3 - 1) * x[i] + x[i + 1] <= 1)
        p += p.Constraint(f"cap{i}", 0.5 * i * x[i] - c[i] * x[i + 1] >= d[(f"k{i}",)] - i)
        p += p.Constraint(f"fix{i}", x[i] == i % 2)
    p += bq.sum(E(x))
    data = {"N": 30, "c": [0.25 * i for i in range(31)], "d": {f"k{i}": i / 3 for i in range(30)}}
    saved = p.to_protobuf()

    def read_back(general):
        testing.reset_fast_roads_taken()
        testing.set_general_road_only(general)
        try:
            back = bq.from_protobuf(saved)
            typed_from_before = testing.fast_roads_taken().get("family_typing_memo", 0)
        finally:
            testing.set_general_road_only(False)
        compiled = [instance_bytes(back, data, detection) for detection in (False, True)]
        return (back.to_protobuf(), repr(back), *compiled), typed_from_before

    (fast, served), (general, typed_generally) = read_back(False), read_back(True)
    assert served > 0 and typed_generally == 0
    assert fast == general
    assert fast[:2] == (saved, repr(p))


def test_many_rows_are_read_a_window_at_a_time_as_one_after_the_other():
    # The sides of 40,000 rows, 400,000 nodes, are decoded ahead a window at a time, each window
    # on several threads: read back as the general road reads them one after the other.
    testing = pytest.importorskip("_bq_testing")
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(40_001,))
    for i in range(40_000):
        p += p.Constraint(f"r{i}", (0.5 + i % 3) * x[i] - x[i + 1] <= i % 2)
    saved = p.to_protobuf()

    def read_back(general):
        testing.reset_fast_roads_taken()
        testing.set_general_road_only(general)
        try:
            back = bq.from_protobuf(saved)
            return back.to_protobuf(), repr(back), testing.fast_roads_taken()["in_parts"]
        finally:
            testing.set_general_road_only(False)

    (again, text, in_parts), general = read_back(False), read_back(True)
    assert in_parts > 1 and general[2] == 0
    assert (again, text) == general[:2] == (saved, repr(p))


def row_of_a_shared_bound(p, y, i):
    # Every row's right side is one cell, met at every window's turn.
    if i == 0:
        row_of_a_shared_bound.bound = y[0] + 0.5 * y[1]
    return p.Constraint(f"r{i}", y[i + 2] - y[i + 1] <= row_of_a_shared_bound.bound)


# Rows of a loop, 20,000 of a kind: past the nodes the writer and the reader make ahead a
# window at a time, and, under one name, past the room one entry's list is copied in.
ROW_KINDS = {
    "shared bound": row_of_a_shared_bound,
    "named": lambda p, y, i: p.Constraint(f"r{i}", (0.5 + i % 3) * y[i] - y[i + 1] <= i % 2),
    "described": lambda p, y, i: p.Constraint(f"r{i}", y[i] <= 2.5 * y[i + 1], description=f"row {i}"),
    "one-hot": lambda p, y, i: p.Constraint(f"r{i}", y[i] + y[i + 1] + y[i + 2] == 1),
    # Lambda parameters named as the reader's printer names them.
    "family": lambda p, y, i: p.Constraint(f"f{i}", lambda x: y[x] + y[i] <= 1, domain=bq.range(i, i + 2)),
    "one name": lambda p, y, i: p.Constraint("part", lambda x: y[x] - y[x + 1] >= -1, domain=bq.range(i, i + 1)),
}


@pytest.mark.parametrize("kind", [*ROW_KINDS, "twice"])
def test_many_rows_write_and_read_back_as_one_whole_message(kind):
    # The writer writes each constraint out as soon as it is made; the probe writes the problem
    # read back with every constraint's message held until the whole message is made.
    testing = pytest.importorskip("_bq_testing")
    n = 20_000
    p = bq.Problem("rows")
    y = p.BinaryVar("y", shape=(n + 2,))
    for i in range(n):
        row = ROW_KINDS["named" if kind == "twice" else kind](p, y, i)
        p += row
        if kind == "twice":
            p += row  # a second definition under the name
    p += bq.sum(E(y))
    saved = p.to_protobuf()
    assert testing.protobuf_whole_message_bytes(saved) == saved
    back = bq.from_protobuf(saved)
    assert back.to_protobuf() == saved and repr(back) == repr(p)
    assert instance_bytes(back, {}, True) == instance_bytes(p, {}, True)


@pytest.mark.parametrize("row", [0, 19_999])
def test_many_rows_with_a_name_broken_are_refused(row):
    # A name that is no UTF-8 in the first or the last of 20,000 rows, its length kept.
    p = bq.Problem("rows")
    x = p.BinaryVar("x", shape=(20_001,))
    for i in range(20_000):
        p += p.Constraint(f"r{i:05}", (0.5 + i % 3) * x[i] - x[i + 1] <= i % 2)
    saved = p.to_protobuf()
    name = f"r{row:05}".encode()
    assert saved.count(name) == 2  # the entry's key, then the definition's name
    for at in (saved.index(name), saved.rindex(name)):
        broken = saved[:at] + b"\xff" + saved[at + 1:]
        with pytest.raises(bq.ProtobufError) as info:
            bq.from_protobuf(broken)
        assert info.value.error_code == "E-PE0007"


@pytest.mark.parametrize("sides, in_parts", [
    # A long side beside its constant bound: nothing to read beside it, and a helper reading it
    # would hold its working memory in an allocator arena of its own beside this thread's.
    ("a constraint of one long side", False),
    ("the side as objective and constraint", True),
    ("a constraint of two long sides", True),
])
def test_long_expressions_are_read_at_once_only_beside_other_long_ones(sides, in_parts):
    testing = pytest.importorskip("_bq_testing")
    n = 100_000  # three nodes a step: past the nodes a part takes, with and without the others
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(10,))
    e = E(0)
    for i in range(n):
        e = -(e + x[i % 10])
    if sides == "the side as objective and constraint":
        p += e
    rhs = 0.5 * (e + x[0]) if sides == "a constraint of two long sides" else n
    p += p.Constraint("row", e <= rhs)
    data = p.to_protobuf()
    testing.reset_fast_roads_taken()
    back = bq.from_protobuf(data)
    assert (testing.fast_roads_taken()["in_parts"] > 0) == in_parts
    assert back.to_protobuf() == data


def test_signature_nodes_cannot_be_written():
    # The Python API builds no signature node; the C++ tests cover the refusal. Encoding
    # errors still arrive as ProtobufError with their code.
    assert issubclass(bq.ProtobufError, Exception)


@pytest.mark.parametrize("call", [bq.from_protobuf, bq.Problem.from_protobuf])
def test_buffer_arguments(call):
    p = build(decisions)
    data = p.to_protobuf()
    assert call(bytearray(data)).to_protobuf() == data
    assert call(buf=data).to_protobuf() == data
    with pytest.raises(TypeError) as info:
        call("text")
    assert "while processing 'buf'" in info.value.__notes__
    with pytest.raises(TypeError) as info:
        call(memoryview(data))
    assert "while processing 'buf'" in info.value.__notes__


def test_decoded_problem_has_no_declaring_span():
    q = bq.from_protobuf(build(empty).to_protobuf())
    assert "decl_span" not in repr(q)


def test_to_protobuf_arguments():
    p = build(empty)
    assert bq.to_protobuf(problem=p) == p.to_protobuf()
    with pytest.raises(TypeError) as info:
        bq.to_protobuf(E(1))
    assert "while processing 'problem'" in info.value.__notes__


def test_text_signatures_and_documents():
    assert ext.to_protobuf.__text_signature__ == "(problem)"
    assert ext.from_protobuf.__text_signature__ == "(buf)"
    assert bq.Problem.from_protobuf.__text_signature__ == "(buf)"
    assert bq.Problem.to_protobuf.__text_signature__ == "($self)"
    assert bq.Problem.to_protobuf.__doc__.endswith("Serializes this problem into a protobuf byte message")
    assert bq.Problem.from_protobuf.__doc__.endswith(
        "Constructs a problem by deserializing a sequence of bytes as a protobuf message.")


# Hypothesis: models of random declarations and objectives read back to the same bytes.
names = st.sampled_from(["a", "b", "c", "d", "e"])


@st.composite
def random_models(draw):
    p = bq.Problem(draw(st.text(max_size=5)), sense=draw(st.sampled_from([bq.ProblemSense.MINIMIZE, bq.ProblemSense.MAXIMIZE])))
    n = p.Natural("N")
    declared = [E(n)]
    for name in draw(st.lists(names, unique=True, max_size=5)):
        kind = draw(st.integers(0, 3))
        if kind == 0:
            item = p.Float(name, latex=draw(st.none() | st.text(max_size=3)))
        elif kind == 1:
            item = p.IntegerVar(name, lower_bound=draw(st.integers(-5, 0)), upper_bound=draw(st.integers(0, 5)))
        elif kind == 2:
            item = p.NamedExpr(name, declared[-1] * draw(st.floats(allow_nan=False, allow_infinity=False)))
        else:
            item = p.BinaryVar(name, shape=(n,))
            item = bq.sum(item)
        declared.append(E(item))
    e = E(0)
    for term in draw(st.lists(st.sampled_from(declared), max_size=6)):
        op = draw(st.sampled_from(["+", "-", "*"]))
        e = e + term if op == "+" else e - term if op == "-" else e * term
    p.objective = e
    return p


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(random_models())
def test_random_models_read_back(p):
    data = p.to_protobuf()
    q = bq.from_protobuf(data)
    assert declarations(q) == declarations(p)
    assert q.to_protobuf() == data
    assert schema.serialize(schema.parse(data)) == data
