"""A chain written in a loop is read back from saved bytes level by level into one sum node, with
no frame or cell per level. What is read must be what the general walk reads, whatever the chain
holds: the same text, bytes written again and instance for every spelling (a chain that turns
into something else on the way, a base that needs a lambda's variables, a prefix that another
node holds), and the same error, at the same node, for a message broken anywhere in the chain."""

import pytest

import brevanquist as bq
import protobuf_schema as schema
from instance_bytes import instance_bytes
from read_back_roads import read_back, refused_past_the_limit_on_both_walks

_bq_testing = pytest.importorskip("_bq_testing")

N = 300


def negated(e, t, i):
    return -(e + t)


def negated_first(e, t, i):
    return -e + t


def times_constant(e, t, i):
    return (e + t) * 1.5


def constant_times(e, t, i):
    return -2 * (e - t)


def over_constant(e, t, i):
    return (e + t) / 4


def in_turn(e, t, i):
    """Every wrap, one or two a level, and plain additions and differences between them."""
    way = i % 7
    if way == 0:
        return -(e + t)
    if way == 1:
        return 3 * (-e + t)
    if way == 2:
        return (e - t) * 0.5 / 2
    if way == 3:
        return e - t
    if way == 4:
        return 1.0 * (e + t)
    if way == 5:
        return -(-(e + t))
    return e + t


def broken_by_other_operands(e, t, i):
    """Operands read as no term (a product of three elements, a styled term, a sum) and a styled
    addition, every so often: the levels above them go on as the general walk goes."""
    if i % 61 == 30:
        return -(e + t * t * t)
    if i % 83 == 40:
        return e + t.with_latex("T")
    if i % 97 == 50:
        return (e + t).with_latex("S")
    if i % 71 == 20:
        return e + (t + 1.5)
    return in_turn(e, t, i)


def on_the_right(e, t, i):
    return t + e


def right_differences(e, t, i):
    return t - e if i % 3 else t + e


def right_broken_by_other_operands(e, t, i):
    """A chain on the right broken every so often by an operand read as no term, a styled term or
    addition, a sum on the left, and an addition on the left: the levels above go on as the
    general walk goes, a chain on the right again after enough terms."""
    if i % 61 == 30:
        return t * t * t + e
    if i % 83 == 40:
        return t.with_latex("T") - e
    if i % 97 == 50:
        return (t + e).with_latex("S")
    if i % 71 == 20:
        return (t + 1.5) + e
    if i % 89 == 10:
        return e + t
    return right_differences(e, t, i)


def negated_on_the_right(e, t, i):
    return -(t + e)


def wrapped_on_either_side(e, t, i):
    return t - e if i % 2 else -(e + t)


def zigzag(e, t, i):
    return e + t if i % 2 == 0 else t + e


def mixed_steps(e, t, i):
    """Seven steps in turn: on either side, wrapped or not."""
    way = i % 7
    if way == 0:
        return e + t
    if way == 1:
        return t + e
    if way == 2:
        return e - t
    if way == 3:
        return -(e + t)
    if way == 4:
        return e + t + 1.5
    if way == 5:
        return 1.0 * (e + t)
    return t - e


def wrapped_on_the_right_broken(e, t, i):
    """A sum nested on the right under wraps, broken every so often by a term read as no term, a
    wrap no tree keeps (a product by a variable), a styled term, addition and negation."""
    if i % 61 == 30:
        return -(t * t * t + e)
    if i % 83 == 40:
        return e * t
    if i % 97 == 50:
        return -(t.with_latex("T") + e)
    if i % 71 == 20:
        return (-(t + e)).with_latex("N")
    if i % 89 == 10:
        return -(t + e).with_latex("S")
    return wrapped_on_either_side(e, t, i) if i % 5 else negated_on_the_right(e, t, i)


def factor_met_again(i):
    """One of 90 factors (more than the last wraps a tree's steps search), -0.0 and 0.0 among
    them, an integer beside the float of its value."""
    return {10: -0.0, 40: 0.0, 50: 2, 60: 2.0}.get(i % 90, 1 + (i % 90) * 1e-3)


def scaled_on_the_right_by_factors_met_again(e, t, i):
    """A difference on the right scaled by a factor met 90 levels back, now and then on its left,
    dividing, or with LaTeX settings of its own (a wrap written alike but for them)."""
    f = factor_met_again(i)
    if i % 7 == 3:
        return f * (t - e)
    if i % 11 == 5 and f != 0:
        return (t - e) / f
    if i % 101 == 6:
        return ((t - e) * f).with_latex("W")
    return (t - e) * f


WRAPPED_ON_THE_RIGHT = [negated_on_the_right, wrapped_on_either_side, zigzag, mixed_steps,
                        wrapped_on_the_right_broken, scaled_on_the_right_by_factors_met_again]

SPELLINGS = [negated, negated_first, times_constant, constant_times, over_constant, in_turn,
             broken_by_other_operands, on_the_right, right_differences,
             right_broken_by_other_operands, negated_on_the_right, wrapped_on_either_side,
             mixed_steps, wrapped_on_the_right_broken, scaled_on_the_right_by_factors_met_again]


def leaf(x, y, i):
    return x[i % 5] if i % 3 == 0 else (i % 7 - 3) * x[i] if i % 3 == 1 else 0.25 * x[i] * y[i % 4]


def written(x, y, spelling, terms, base=0):
    e = base
    for i in terms:
        e = spelling(e, leaf(x, y, i), i)
    return e


def models(spelling):
    """Problems whose objectives and constraints hold chains of `spelling`."""
    def problem():
        p = bq.Problem("chains")
        return p, p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))

    p, x, y = problem()
    p += written(x, y, spelling, range(N))
    p += p.Constraint("row", written(x, y, spelling, range(N), base=y[0]) <= 3)
    yield "alone", p

    p, x, y = problem()
    shared = written(x, y, spelling, range(N // 2))
    p += (shared + 2 * y[1]) * written(x, y, spelling, range(N // 2), base=shared)
    p += p.Constraint("twice", written(x, y, spelling, range(40), base=shared * shared) >= -1)
    yield "prefix held by another node", p

    p, x, y = problem()
    p += p.Constraint("family", lambda i: written(x, y, spelling, range(N), base=x[i]) <= 2,
                      domain=range(3))
    yield "base of a lambda's variable", p


def read_outcome(saved, general, read=lambda q: (repr(q), q.to_protobuf())):
    """What reading `saved` gives on the general walk or on the fast roads: the refusal's code and
    text, or what `read` takes of the problem read back."""
    try:
        q, _ = read_back(saved, general)
    except bq.ProtobufError as error:
        return "refused", error.error_code, str(error)
    return "read", *read(q)


@pytest.mark.parametrize("spelling", SPELLINGS, ids=lambda s: s.__name__)
def test_chains_read_back_as_the_general_walk_reads_them(spelling):
    for name, p in models(spelling):
        saved = p.to_protobuf()
        general, taken_generally = read_back(saved, True)
        fast, taken = read_back(saved, False)
        assert taken_generally == 0
        assert taken > 0, name
        assert repr(fast) == repr(general), name
        assert fast.to_protobuf() == general.to_protobuf() == saved, name
        assert instance_bytes(fast, {}) == instance_bytes(general, {}), name


def spine_nodes(expr):
    """The node ids of the chain from the root of `expr` down, each level's node."""
    ids = []
    at = expr.root_id
    while True:
        node = expr.expr_nodes[at]
        kind = node.WhichOneof("kind")
        if kind == "UnaryNumeric":
            below = node.UnaryNumeric.operand_id
        elif kind == "BinaryNumeric":
            b = node.BinaryNumeric
            literal = expr.expr_nodes[b.left_id].WhichOneof("kind") == "Literal"
            below = b.right_id if b.kind == 3 and literal else b.left_id
        else:
            return ids
        ids.append(at)
        at = below


def nan_literal(node):
    node.Literal.Number.type = 2
    node.Literal.Number.value = 0x7FF8000000000000


def level_kind(node):
    kind = node.WhichOneof("kind")
    if kind == "UnaryNumeric":
        return "negation"
    return "addition" if node.BinaryNumeric.kind in (1, 2) else "scaling"


def wrap_literal(expr, node):
    left = expr.expr_nodes[node.BinaryNumeric.left_id]
    return left if left.WhichOneof("kind") == "Literal" else expr.expr_nodes[node.BinaryNumeric.right_id]


def term(expr, node):
    return expr.expr_nodes[node.BinaryNumeric.right_id]


def set_field(message, field, value):
    setattr(message, field, value)


# (what breaks, the kind of level broken, from which level down, the break at that level's node)
BREAKS = [
    ("an operand that is its parent", "negation", 5,
     lambda expr, node, parent: set_field(node.UnaryNumeric, "operand_id", parent)),
    ("an operand past the list", "addition", 40,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "left_id", 1 << 40)),
    ("a term past the list", "addition", 41,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id", len(expr.expr_nodes))),
    ("an operand missing", "addition", 101,
     lambda expr, node, parent: node.BinaryNumeric.ClearField("left_id")),
    ("an operator out of range", "addition", 200,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "kind", 99)),
    ("a negation's operator unset", "negation", 300,
     lambda expr, node, parent: set_field(node.UnaryNumeric, "kind", 0)),
    ("a literal that is NaN", "scaling", 60,
     lambda expr, node, parent: nan_literal(wrap_literal(expr, node))),
    ("LaTeX settings refused", "scaling", 250,
     lambda expr, node, parent: node.latex.subscript_styles.append(9)),
    ("LaTeX settings missing", "negation", 120,
     lambda expr, node, parent: node.ClearField("latex")),
    ("a term's node of no kind", "addition", 3,
     lambda expr, node, parent: term(expr, node).ClearField("kind")),
    ("a term that is a string (refused by its type)", "addition", 163,
     lambda expr, node, parent: term(expr, node).Literal.CopyFrom(schema.new("Literal", String="s"))),
]


def saved_objective(spelling):
    """The message of a problem whose objective is a chain of `spelling`, and that objective."""
    p = bq.Problem("chains")
    x, y = p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))
    p += written(x, y, spelling, range(N))
    message = schema.parse(p.to_protobuf())
    return message, message.problem.objective


@pytest.mark.parametrize("description, kind, level, mutate", BREAKS, ids=[b[0] for b in BREAKS])
def test_a_broken_chain_fails_as_on_the_general_walk(description, kind, level, mutate):
    message, expr = saved_objective(in_turn)
    ids = spine_nodes(expr)
    at = next(k for k in range(level, len(ids)) if level_kind(expr.expr_nodes[ids[k]]) == kind)
    mutate(expr, expr.expr_nodes[ids[at]], ids[at - 1])
    broken = schema.serialize(message)
    general = read_outcome(broken, True)
    assert read_outcome(broken, False) == general
    assert general[0] == "refused", general


def negations_over(expr, below, count, negation):
    """Appends `count` copies of the node `negation`, each over the one before, the first over the
    node `below`: the id of the last."""
    for _ in range(count):
        negation.UnaryNumeric.operand_id = below
        below = len(expr.expr_nodes)
        expr.expr_nodes.append(negation)
    return below


def test_a_chain_deeper_than_the_reader_walks_is_refused_on_both_walks():
    """Negations around a compact chain count a level each, as the general walk counts them, and
    the limit holds below the top, where a term added shallows the chain again."""
    p = bq.Problem("chains")
    x = p.BinaryVar("x", shape=(N + 1,))
    e = 0
    for i in range(N):
        e = e + x[i]
    p += -e + x[N]
    message = schema.parse(p.to_protobuf())
    expr = message.problem.objective
    # The root, listed last, is listed again above the negations: no other node refers to them.
    assert expr.root_id == len(expr.expr_nodes) - 1
    nodes = list(expr.expr_nodes)[:-1]
    addition = schema.new("ExprNode")
    addition.CopyFrom(expr.expr_nodes[expr.root_id])
    root = addition.BinaryNumeric.left_id
    negation = schema.new("ExprNode")
    negation.CopyFrom(nodes[root])
    # The negation stands 19 levels deep: the chain counts the depth of its base (a tree of its
    # first additions, before it was compact) and of its terms, not of its records.
    root_depth = 19

    def deepened(depth):
        del expr.expr_nodes[:]
        expr.expr_nodes.extend(nodes)
        below = negations_over(expr, root, depth - root_depth, negation)
        addition.BinaryNumeric.left_id = below
        expr.expr_nodes.append(addition)
        expr.root_id = len(expr.expr_nodes) - 1
        return schema.serialize(message)

    refused_past_the_limit_on_both_walks(deepened)


@pytest.mark.parametrize("binder, offset", [(0, 0), (0, 1), (1, 0)])
def test_a_chain_over_a_lambdas_variable_keeps_its_scope(binder, offset):
    """The base's bound variable, out of the lambda's reach or not, reaches the lambda through the
    chain's levels."""
    p = bq.Problem("chains")
    x, y = p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))
    p += p.Constraint("family", lambda i: written(x, y, in_turn, range(N), base=x[i]) <= 2,
                      domain=range(3))
    message = schema.parse(p.to_protobuf())
    (definition,) = [c for entry in message.problem.constraints.values() for c in entry.constraints]
    expr = definition.ComparisonFamily.body
    patterns = {n.Lambda.pattern_id for n in expr.expr_nodes if n.WhichOneof("kind") == "Lambda"}
    (variable,) = [n for k, n in enumerate(expr.expr_nodes)
                   if n.WhichOneof("kind") == "BVar" and k not in patterns]
    variable.BVar.binder_index, variable.BVar.var_offset = binder, offset
    saved = schema.serialize(message)
    general = read_outcome(saved, True)
    assert read_outcome(saved, False) == general
    assert (general[0] == "read") == ((binder, offset) == (0, 0)), general[0]


def right_spine_nodes(expr):
    """The node ids of a chain on the right from the root of `expr` down, each level's node."""
    ids = []
    at = expr.root_id
    while expr.expr_nodes[at].WhichOneof("kind") == "BinaryNumeric" and \
            expr.expr_nodes[at].BinaryNumeric.kind in (1, 2):
        ids.append(at)
        at = expr.expr_nodes[at].BinaryNumeric.right_id
    return ids


def left_term(expr, node):
    return expr.expr_nodes[node.BinaryNumeric.left_id]


# (what breaks, from which level down, the break at that level's node)
RIGHT_BREAKS = [
    ("an operand that is its parent", 5,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id", parent)),
    ("an operand past the list", 40,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id", 1 << 40)),
    ("a term past the list", 41,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "left_id", len(expr.expr_nodes))),
    ("a term that is its parent", 42,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "left_id", parent)),
    ("a term missing", 101,
     lambda expr, node, parent: node.BinaryNumeric.ClearField("left_id")),
    ("an operand missing", 102,
     lambda expr, node, parent: node.BinaryNumeric.ClearField("right_id")),
    ("an operator out of range", 200,
     lambda expr, node, parent: set_field(node.BinaryNumeric, "kind", 99)),
    ("LaTeX settings refused", 250,
     lambda expr, node, parent: node.latex.subscript_styles.append(9)),
    ("LaTeX settings missing", 120,
     lambda expr, node, parent: node.ClearField("latex")),
    ("a term's node of no kind", 3,
     lambda expr, node, parent: left_term(expr, node).ClearField("kind")),
    ("a term's LaTeX settings refused", 7,
     lambda expr, node, parent: left_term(expr, node).latex.subscript_styles.append(9)),
    ("a term that is a string (refused by its type)", 163,
     lambda expr, node, parent: left_term(expr, node).Literal.CopyFrom(
         schema.new("Literal", String="s"))),
    ("a term that is a NaN", 290,
     lambda expr, node, parent: nan_literal(left_term(expr, node))),
]


@pytest.mark.parametrize("description, level, mutate", RIGHT_BREAKS,
                         ids=[b[0] for b in RIGHT_BREAKS])
def test_a_broken_chain_on_the_right_fails_as_on_the_general_walk(description, level, mutate):
    message, expr = saved_objective(right_differences)
    ids = right_spine_nodes(expr)
    assert len(ids) == N
    mutate(expr, expr.expr_nodes[ids[level]], ids[level - 1])
    broken = schema.serialize(message)
    general = read_outcome(broken, True)
    assert read_outcome(broken, False) == general
    assert general[0] == "refused", general


def scaled_before_on_the_right(e, t, i):
    return factor_met_again(i) * (t + e)


def scaled_levels(expr):
    """The products of a chain on the right scaled before each addition, from the root down."""
    ids = []
    at = expr.root_id
    while expr.expr_nodes[at].WhichOneof("kind") == "BinaryNumeric" and \
            expr.expr_nodes[at].BinaryNumeric.kind == 3:
        ids.append(at)
        at = expr.expr_nodes[expr.expr_nodes[at].BinaryNumeric.right_id].BinaryNumeric.right_id
    return ids


def new_node_of_no_kind(expr):
    expr.expr_nodes.add()
    return len(expr.expr_nodes) - 1


# (what breaks at a level's factor, what breaks deeper down or nothing): a factor met before is
# taken after the sum below it, one met first before it, as the general walk takes each.
FACTOR_BREAKS = [
    ("a factor of no kind", lambda expr, node, parent: set_field(
        node.BinaryNumeric, "left_id", new_node_of_no_kind(expr))),
    ("a factor that is its parent", lambda expr, node, parent: set_field(
        node.BinaryNumeric, "left_id", parent)),
    ("a factor past the list", lambda expr, node, parent: set_field(
        node.BinaryNumeric, "left_id", 1 << 40)),
    ("a factor met before", lambda expr, node, parent: None),
]
DEEPER_BREAKS = [
    ("nothing deeper", None),
    ("a sum past the list deeper", lambda expr, node: set_field(
        expr.expr_nodes[node.BinaryNumeric.right_id].BinaryNumeric, "right_id", 1 << 40)),
    ("a term of no kind deeper", lambda expr, node: set_field(
        expr.expr_nodes[node.BinaryNumeric.right_id].BinaryNumeric, "left_id",
        new_node_of_no_kind(expr))),
]


@pytest.mark.parametrize("at_factor", FACTOR_BREAKS, ids=[b[0] for b in FACTOR_BREAKS])
@pytest.mark.parametrize("deeper", DEEPER_BREAKS, ids=[b[0] for b in DEEPER_BREAKS])
def test_a_scaled_chain_broken_at_a_factor_fails_as_on_the_general_walk(at_factor, deeper):
    message, expr = saved_objective(scaled_before_on_the_right)
    ids = scaled_levels(expr)
    assert len(ids) == N
    at_factor[1](expr, expr.expr_nodes[ids[150]], ids[149])
    if deeper[1] is not None:
        deeper[1](expr, expr.expr_nodes[ids[220]])
    broken = schema.serialize(message)
    general = read_outcome(broken, True)
    assert read_outcome(broken, False) == general
    whole = at_factor[0] == "a factor met before" and deeper[1] is None
    assert (general[0] == "read") == whole, general


def zigzag_levels(expr):
    """The levels of a sum added to on either side in turn, from the root of `expr` down: each
    level's node and the fields of its term and of the level below."""
    levels = []
    at = expr.expr_nodes[expr.root_id]
    parent = expr.root_id
    while at.WhichOneof("kind") == "BinaryNumeric" and at.BinaryNumeric.kind in (1, 2):
        b = at.BinaryNumeric
        left_nests = expr.expr_nodes[b.left_id].WhichOneof("kind") == "BinaryNumeric" and \
            expr.expr_nodes[b.left_id].BinaryNumeric.kind in (1, 2)
        term_field, below_field = ("right_id", "left_id") if left_nests else ("left_id", "right_id")
        levels.append((parent, at, term_field, below_field))
        parent = getattr(b, below_field)
        at = expr.expr_nodes[parent]
    return levels


# (what breaks, at which level, the break at that level: its parent's id, node, term's field and
# field of the level below)
ZIGZAG_BREAKS = [
    ("an operand that is its parent", 5,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, below, parent)),
    ("an operand past the list", 40,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, below, 1 << 40)),
    ("a term past the list", 41,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, term,
                                                       len(expr.expr_nodes))),
    ("a term that is its parent", 42,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, term, parent)),
    ("a term missing", 101,
     lambda expr, parent, node, term, below: node.BinaryNumeric.ClearField(term)),
    ("an operand missing", 102,
     lambda expr, parent, node, term, below: node.BinaryNumeric.ClearField(below)),
    ("an operator out of range", 200,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, "kind", 99)),
    ("LaTeX settings refused", 250,
     lambda expr, parent, node, term, below: node.latex.subscript_styles.append(9)),
    ("a term's node of no kind", 3,
     lambda expr, parent, node, term, below:
         expr.expr_nodes[getattr(node.BinaryNumeric, term)].ClearField("kind")),
    ("a term that is a string (refused by its type)", 163,
     lambda expr, parent, node, term, below:
         expr.expr_nodes[getattr(node.BinaryNumeric, term)].Literal.CopyFrom(
             schema.new("Literal", String="s"))),
    ("the lowest level's operand past the list", N - 1,
     lambda expr, parent, node, term, below: set_field(node.BinaryNumeric, below, 1 << 40)),
]


@pytest.mark.parametrize("description, level, mutate", ZIGZAG_BREAKS,
                         ids=[b[0] for b in ZIGZAG_BREAKS])
def test_a_broken_sum_added_to_on_either_side_fails_as_on_the_general_walk(description, level,
                                                                            mutate):
    message, expr = saved_objective(zigzag)
    levels = zigzag_levels(expr)
    assert len(levels) == N
    mutate(expr, *levels[level])
    broken = schema.serialize(message)
    general = read_outcome(broken, True)
    assert read_outcome(broken, False) == general
    assert general[0] == "refused", general


def test_a_chain_on_the_right_deeper_than_the_reader_walks_is_refused_on_both_walks():
    """A chain on the right counts as the general walk counts it: the limit holds at the base, a
    tower of negations, whatever the chain's length (a loop builds it at any length)."""
    p = bq.Problem("chains")
    x = p.BinaryVar("x", shape=(N + 1,))
    e = x[N]
    for i in range(N):
        e = 2 * x[i] + e
    p += e
    message = schema.parse(p.to_protobuf())
    expr = message.problem.objective
    ids = right_spine_nodes(expr)
    nodes = list(expr.expr_nodes)
    lowest = ids[-1]
    base = nodes[lowest].BinaryNumeric.right_id
    negation = schema.new("ExprNode")
    negation.latex.SetInParent()
    negation.UnaryNumeric.kind = 2
    limit = 1_500_000
    # The base, x[N], stands 2 levels deep; each level adds one until the levels make a compact
    # chain (its 16th term), which counts the depth of its base and terms, not of its levels.
    depth_without = 2 + 16

    def deepened(depth):
        del expr.expr_nodes[:]
        expr.expr_nodes.extend(nodes)
        below = negations_over(expr, base, depth - depth_without, negation)
        # The levels, listed after the negations, so that children come first.
        for k in reversed(ids):
            level = schema.new("ExprNode")
            level.CopyFrom(nodes[k])
            if k == lowest:
                level.BinaryNumeric.right_id = below
            else:
                level.BinaryNumeric.right_id = len(expr.expr_nodes) - 1
            expr.expr_nodes.append(level)
        expr.root_id = len(expr.expr_nodes) - 1
        return schema.serialize(message)

    for depth, refused in ((limit, False), (limit + 1, True)):
        saved = deepened(depth)
        outcomes = [read_outcome(saved, general) for general in (True, False)]
        assert outcomes[0] == outcomes[1]
        assert outcomes[0][0] == ("refused" if refused else "read"), outcomes[0][:2]
        if refused:
            assert outcomes[0][1] == "E-PE0012"
            assert "nests more than 1500000 levels deep" in outcomes[0][2]
        else:
            assert read_back(saved, False)[1] > 0


def pairs_summed(level):
    """The pairs of a list summed level by level, an odd one out carried up as it is."""
    while len(level) > 1:
        pairs = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
        level = pairs + level[len(pairs) * 2:]
    return level[0]


def tree_leaves(x, y, count):
    return [leaf(x, y, i) for i in range(count)]


def pairs_differenced(level):
    """As pairs_summed, each pair a difference."""
    while len(level) > 1:
        pairs = [level[i] - level[i + 1] for i in range(0, len(level) - 1, 2)]
        level = pairs + level[len(pairs) * 2:]
    return level[0]


def chained(terms, on_the_right=False):
    e = terms[0]
    for t in terms[1:]:
        e = t + e if on_the_right else e + t
    return e


def chains_of_lengths(x, y, lengths, on_the_right):
    """Chains of the lengths given, about the length that makes a chain compact, summed in pairs."""
    starts = [sum(lengths[:k]) for k in range(len(lengths))]
    return pairs_summed([chained(tree_leaves(x, y, N)[s:s + n], on_the_right)
                         for s, n in zip(starts, lengths)])


TREES = [
    ("pairs of a power of two", lambda x, y: pairs_summed(tree_leaves(x, y, 256))),
    # Sides of 8,192 terms and more are copied into no tree: the levels above stay nodes.
    ("pairs past the copies a tree takes",
     lambda x, y: pairs_summed([leaf(x, y, i % N) for i in range(20_000)])),
    # A term and 15 make a node of 16 terms, which a tree may still take in.
    ("few terms", lambda x, y: sum(
        (pairs_summed(tree_leaves(x, y, N)[s:s + n]) for s, n in ((1, 15), (16, 16), (32, 17),
                                                                  (49, 31), (80, 33), (113, 14))),
        start=x[0])),
    ("terms of every form", lambda x, y: pairs_summed([
        [x[i], 2 * x[i], x[i] * 2.5, x[i] * y[i % 4], 3 * x[i] * y[i % 4], x[i] * 3 * y[i % 4],
         x[i] * y[i % 4] * 4.0, 5 * (x[i] * y[i % 4]), 1.5, x[i] * x[i]][i % 10] for i in range(120)])),
    ("nodes of their own and no tree", lambda x, y: (
        x[0] + (x[1] + pairs_summed(tree_leaves(x, y, 40)[2:17]))) + (x[2] + 2 * x[3])),
    ("a tree beside a pair", lambda x, y: pairs_summed(tree_leaves(x, y, 64)) + (x[1] + 2 * x[2])),
    ("a pair beside a tree", lambda x, y: (x[1] + 2 * x[2]) + pairs_summed(tree_leaves(x, y, 64))),
    ("a term beside a tree", lambda x, y: x[1] + pairs_summed(tree_leaves(x, y, 64)[3:])),
    ("differences in pairs", lambda x, y: pairs_differenced(tree_leaves(x, y, 200))),
    ("a pair added to itself within", lambda x, y: pairs_summed(
        tree_leaves(x, y, 62) + [(lambda s: s + s)(x[1] + x[2])] + tree_leaves(x, y, 70)[64:])),
    ("chains about a compact one's length on the left",
     lambda x, y: chains_of_lengths(x, y, [13, 14, 15, 16, 17, 2, 15, 3], False)),
    ("chains about a compact one's length on the right",
     lambda x, y: chains_of_lengths(x, y, [13, 14, 15, 16, 17, 2, 15, 3], True)),
    ("pairs with odd levels", lambda x, y: pairs_summed(tree_leaves(x, y, N))),
    ("differences of halves",
     lambda x, y: pairs_summed(tree_leaves(x, y, 64)) - pairs_summed(tree_leaves(x, y, 100)[36:])),
    ("chains as leaves",
     lambda x, y: pairs_summed([written(x, y, in_turn, range(k, k + 20)) for k in range(0, N, 20)])),
    ("a chain grown from a tree", lambda x, y: written(x, y, in_turn, range(40),
                                                       base=pairs_summed(tree_leaves(x, y, 64)))),
    ("a tree beside itself", lambda x, y: (lambda s: s + s)(pairs_summed(tree_leaves(x, y, 40)))),
]


@pytest.mark.parametrize("make", [t[1] for t in TREES], ids=[t[0] for t in TREES])
def test_trees_read_back_as_the_general_walk_reads_them(make):
    """Sums in any grouping walk their left spines down the chains' road and give the levels
    that make no chain back: what they read must be what the general walk reads."""
    p = bq.Problem("trees")
    x, y = p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))
    p += make(x, y)
    p += p.Constraint("row", make(x, y) <= 3)
    assert_trees_read_alike(p)


def test_a_tree_of_terms_written_in_many_ways_reads_back_as_the_general_walk_reads_it():
    """More ways of writing a term than a compact sum searches for its templates: the tree is
    built level by level, as the general walk builds it, with the templates that walk keeps."""
    p = bq.Problem("trees")
    names = [p.BinaryVar(f"v{k}", shape=(8,)) for k in range(70)]
    p += pairs_summed([(k % 5 + 1) * names[k % 70][k % 8] for k in range(3000)])
    assert_trees_read_alike(p)


def assert_trees_read_alike(p):
    saved = p.to_protobuf()
    general, _ = read_back(saved, True)
    fast, _ = read_back(saved, False)
    # Built alike (each compact tree with the same records, templates and additions, the same
    # nodes around them), so that the two print, write and compile alike at any size.
    assert _bq_testing.expr_sum_nodes(fast.objective) == _bq_testing.expr_sum_nodes(general.objective)
    assert repr(fast) == repr(general)
    assert fast.to_protobuf() == general.to_protobuf() == saved
    assert instance_bytes(fast, {}) == instance_bytes(general, {})


def tree_node(expr, path):
    """The node reached from the root of `expr` by `path` ("l" for a left operand, "r" for a
    right one) and its parent's id."""
    at, parent = expr.root_id, expr.root_id
    for side in path:
        b = expr.expr_nodes[at].BinaryNumeric
        parent, at = at, b.left_id if side == "l" else b.right_id
    return expr.expr_nodes[at], parent


def copied_subtree(expr, at):
    """Appends a copy of the additions of the subtree at `at` (its other nodes shared): the copy's id."""
    node = expr.expr_nodes[at]
    if node.WhichOneof("kind") != "BinaryNumeric" or node.BinaryNumeric.kind not in (1, 2):
        return at
    copy = schema.new("ExprNode")
    copy.CopyFrom(node)
    copy.BinaryNumeric.left_id = copied_subtree(expr, node.BinaryNumeric.left_id)
    copy.BinaryNumeric.right_id = copied_subtree(expr, node.BinaryNumeric.right_id)
    expr.expr_nodes.append(copy)
    return len(expr.expr_nodes) - 1


# (what breaks, the path to the node broken, the break at that node)
TREE_BREAKS = [
    # Two nodes written alike are one cell, which no tree takes in: the writer writes one node.
    ("operands written alike as two nodes", "rl",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id",
                                          copied_subtree(expr, node.BinaryNumeric.left_id))),
    ("an operand that is its parent", "lrl",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id", parent)),
    ("an operand that is the root", "rrrll",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "left_id", expr.root_id)),
    ("an operand past the list", "rlr",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "left_id", 1 << 40)),
    ("an operand missing", "llr",
     lambda expr, node, parent: node.BinaryNumeric.ClearField("right_id")),
    ("an operator out of range", "rl",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "kind", 99)),
    ("a product among the additions", "lll",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "kind", 3)),
    ("LaTeX settings refused", "rrl",
     lambda expr, node, parent: node.latex.subscript_styles.append(9)),
    ("LaTeX settings missing", "lr",
     lambda expr, node, parent: node.ClearField("latex")),
    ("LaTeX settings of an addition's own", "lrr",
     lambda expr, node, parent: set_field(node.latex, "custom_latex", "s")),
    ("an addition shared by two levels", "rl",
     lambda expr, node, parent: set_field(node.BinaryNumeric, "right_id",
                                          tree_node(expr, "lll")[0].BinaryNumeric.left_id)),
    # The leaves are 8 levels down; the last is x[0], which other leaves share.
    ("a term's node of no kind", "rrrrrrrr", lambda expr, node, parent: node.ClearField("kind")),
    ("a term that is a string (refused by its type)", "lllllllr",
     lambda expr, node, parent: node.Literal.CopyFrom(schema.new("Literal", String="s"))),
    ("a term's coefficient that is NaN", "lllllllr",
     lambda expr, node, parent: nan_literal(expr.expr_nodes[node.BinaryNumeric.left_id])),
]


@pytest.mark.parametrize("description, path, mutate", TREE_BREAKS, ids=[b[0] for b in TREE_BREAKS])
def test_a_broken_tree_reads_as_on_the_general_walk(description, path, mutate):
    """Whatever breaks a saved tree (a node refused, or no longer an addition of terms), the
    reader refuses it with the general walk's error or reads what that walk reads."""
    p = bq.Problem("trees")
    x, y = p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))
    p += pairs_summed(tree_leaves(x, y, 256))
    message = schema.parse(p.to_protobuf())
    expr = message.problem.objective
    node, parent = tree_node(expr, path)
    mutate(expr, node, parent)
    broken = schema.serialize(message)

    def read(q):
        return _bq_testing.expr_sum_nodes(q.objective), repr(q), q.to_protobuf(), instance_bytes(q, {})

    assert read_outcome(broken, False, read) == read_outcome(broken, True, read)



@pytest.mark.parametrize("spelling", WRAPPED_ON_THE_RIGHT, ids=lambda s: s.__name__)
def test_sums_nested_on_the_right_under_wraps_read_back_as_built(spelling):
    """Short and long, below and past the length that makes a sum compact: what is read back is
    built alike on either walk, node for node, and prints, writes and compiles as the problem
    written in Python does (whose additions also keep where they were written)."""
    for length in (1, 2, 14, 15, 16, 17, 31, 32, 33, 64, N):
        p = bq.Problem("chains")
        x, y = p.BinaryVar("x", shape=(N + 1,)), p.BinaryVar("y", shape=(4,))
        p += written(x, y, spelling, range(length))
        saved = p.to_protobuf()
        (general, _), (fast, _) = read_back(saved, True), read_back(saved, False)
        assert _bq_testing.expr_sum_nodes(fast.objective) == \
            _bq_testing.expr_sum_nodes(general.objective), length
        for q in (general, fast):
            assert repr(q) == repr(p) and q.to_protobuf() == saved, length
            assert instance_bytes(q, {}) == instance_bytes(p, {}), length


DEEP = 1_000_000


@pytest.mark.parametrize("spelling", [on_the_right, *WRAPPED_ON_THE_RIGHT[:4]],
                         ids=lambda s: s.__name__)
def test_a_sum_built_a_million_levels_deep_reads_back(spelling):
    """A compact sum counts the depth of its terms, not of the levels a loop added it in: what
    the Python operations build at any length and the writer writes is read back."""
    p = bq.Problem("deep")
    x = p.BinaryVar("x", shape=(10,))
    e = 0
    for i in range(DEEP):
        e = spelling(e, (i % 7 + 1) * x[i % 10], i)
    p += e
    saved = p.to_protobuf()
    q = bq.from_protobuf(saved)
    assert q.to_protobuf() == saved
    assert instance_bytes(q, {}) == instance_bytes(p, {})
