"""A sum over a list of terms is read back from saved bytes element by element into one list sum,
with no cell per element. What is read must be what the general walk reads, whatever the list
holds: the same text, LaTeX, bytes written again and instance, and the same error for a message
broken in the list."""

import pytest

import brevanquist as bq
import protobuf_schema as schema
from instance_bytes import instance_bytes
from read_back_roads import read_back, refused_past_the_limit_on_both_walks

N = 200
DATA = {"c": [0.5 * k - 3 for k in range(N)]}


def problem():
    p = bq.Problem("lists")
    x = p.BinaryVar("x", shape=(N,))
    y = p.BinaryVar("y", shape=(4,))
    z = p.BinaryVar("z")
    c = p.Placeholder("c", dtype=float, ndim=1)
    return p, x, y, z, c


# (what the list holds, whether the list is read element by element, the objective)
LISTS = [
    ("float products", True, lambda x, y, z, c: bq.sum([(0.25 * k - 7) * x[k] for k in range(N)])),
    ("int products, either side", True,
     lambda x, y, z, c: bq.sum([(k % 7 - 3) * x[k] if k % 2 else x[k] * (k % 5) for k in range(N)])),
    ("negative zeros and zeros", True,
     lambda x, y, z, c: bq.sum([(-0.0 if k % 3 else 0) * x[k] for k in range(N)])),
    ("bare elements", True, lambda x, y, z, c: bq.sum([x[k] for k in range(N)])),
    # Read as no term in place: the general walk reads the list.
    ("a bare variable among them", False,
     lambda x, y, z, c: bq.sum([z if k % 9 == 0 else x[k] for k in range(N)])),
    ("products of two elements", True,
     lambda x, y, z, c: bq.sum([1.5 * x[k] * y[k % 4] for k in range(N)])),
    ("a placeholder's elements", True, lambda x, y, z, c: bq.sum([c[k] * x[k] for k in range(N)])),
    ("one term over and over", True, lambda x, y, z, c: bq.sum([2 * x[0]] * 40)),
    ("the fewest a list sum takes", True, lambda x, y, z, c: bq.sum([x[k] for k in range(16)])),
    ("one short of that", False, lambda x, y, z, c: bq.sum([x[k] for k in range(15)])),
    ("a list of one", False, lambda x, y, z, c: bq.sum([3 * x[1]])),
    ("nested lists", True,
     lambda x, y, z, c: bq.sum([bq.sum([(j + 1) * x[(j + k) % N] for j in range(20)])
                                for k in range(20)])),
    ("an element that is no term", False,
     lambda x, y, z, c: bq.sum([x[k] if k != 17 else x[k] * x[k] * x[k] for k in range(N)])),
    ("a styled element", False,
     lambda x, y, z, c: bq.sum([x[k].with_latex("X") if k == 30 else x[k] for k in range(N)])),
    ("a styled sum", False, lambda x, y, z, c: bq.sum([x[k] for k in range(N)]).with_latex("S")),
    ("the same list summed twice", False,
     lambda x, y, z, c: bq.sum([2 * x[k] for k in range(N)]) - bq.sum([2 * x[k] for k in range(N)])),
]


def model(make):
    p, x, y, z, c = problem()
    shared = 2 * x[0]  # a term another part of the model holds too
    p += make(x, y, z, c) + bq.sum([shared] + [x[k] for k in range(1, 30)])
    p += p.Constraint("held", shared <= 1)
    p += p.Constraint("row", make(x, y, z, c) >= -4)
    return p


def shown(q):
    return (repr(q), q._repr_latex_(), q.to_protobuf(), instance_bytes(q, DATA))


@pytest.mark.parametrize("what, in_place, make", LISTS, ids=[case[0] for case in LISTS])
def test_list_sums_read_back_as_the_general_walk_reads_them(what, in_place, make):
    p = model(make)
    saved = p.to_protobuf()
    general, taken_generally = read_back(saved, True)
    fast, taken = read_back(saved, False)
    assert taken_generally == 0
    # The second objective list (its first element held elsewhere) is always read in place.
    assert taken >= (3 if in_place else 1), what
    assert shown(fast) == shown(general), what
    assert fast.to_protobuf() == saved, what


def list_nodes(expr):
    """The objective's first list summed: the fold's node and the list's."""
    for node in expr.expr_nodes:
        if node.WhichOneof("kind") == "NumericFold":
            fold = node
            inner = expr.expr_nodes[node.NumericFold.operand_id]
            if inner.WhichOneof("kind") == "List" and len(inner.List.element_ids) == N:
                return fold, inner
    raise AssertionError("no list of N elements summed")


def set_element(index, value):
    def mutate(expr, fold, elements):
        elements.List.element_ids[index] = value(expr, fold, elements)
    return mutate


def fold_id(expr, fold, elements):
    return list(expr.expr_nodes).index(fold)


def list_id(expr, fold, elements):
    return fold.NumericFold.operand_id


# (what breaks, the break)
BREAKS = [
    ("an element past the list", set_element(5, lambda expr, fold, elements: 1 << 40)),
    ("the last element past the list",
     set_element(N - 1, lambda expr, fold, elements: len(expr.expr_nodes))),
    ("an element that is the fold", set_element(3, fold_id)),
    ("an element that is the list", set_element(N // 2, list_id)),
    ("an element's node of no kind",
     lambda expr, fold, elements: expr.expr_nodes[elements.List.element_ids[7]].ClearField("kind")),
    ("a fold with no operand", lambda expr, fold, elements: fold.NumericFold.ClearField("operand_id")),
    ("a fold of an unknown kind", lambda expr, fold, elements: setattr(fold.NumericFold, "kind", 99)),
    ("a fold whose operand is itself", lambda expr, fold, elements: setattr(
        fold.NumericFold, "operand_id", fold_id(expr, fold, elements))),
]


@pytest.mark.parametrize("description, mutate", BREAKS, ids=[b[0] for b in BREAKS])
def test_a_broken_list_sum_fails_as_on_the_general_walk(description, mutate):
    p, x, y, z, c = problem()
    p += bq.sum([(k % 5 + 1) * x[k] for k in range(N)])
    message = schema.parse(p.to_protobuf())
    expr = message.problem.objective
    fold, elements = list_nodes(expr)
    mutate(expr, fold, elements)
    broken = schema.serialize(message)

    def outcome(general):
        try:
            q, _ = read_back(broken, general)
        except bq.ProtobufError as error:
            return "refused", error.error_code, str(error)
        return "read", repr(q), q.to_protobuf()

    general = outcome(True)
    assert outcome(False) == general
    assert general[0] == "refused", general


def test_a_list_sum_deeper_than_the_reader_walks_is_refused_on_both_walks():
    """A list sum counts the depth of its elements and the list, as the general walk counts it:
    negations above it reach the limit at the same level on both walks."""
    p, x, y, z, c = problem()
    p += -bq.sum([(k % 5 + 1) * x[k] for k in range(N)])
    message = schema.parse(p.to_protobuf())
    expr = message.problem.objective
    assert expr.root_id == len(expr.expr_nodes) - 1
    nodes = list(expr.expr_nodes)
    negation = schema.new("ExprNode")
    negation.CopyFrom(nodes[-1])
    fold = negation.UnaryNumeric.operand_id
    # A product of a literal and an element (3 levels), the list, the fold.
    fold_depth = 5

    def deepened(depth):
        del expr.expr_nodes[:]
        expr.expr_nodes.extend(nodes[:-1])
        below = fold
        for _ in range(depth - fold_depth):
            negation.UnaryNumeric.operand_id = below
            below = len(expr.expr_nodes)
            expr.expr_nodes.append(negation)
        expr.root_id = below
        return schema.serialize(message)

    refused_past_the_limit_on_both_walks(deepened)
