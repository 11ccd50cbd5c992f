"""Models past every size where a fast road switches on compile to the bytes of the general
road, which the test-only switch forces: every fast road gives up while it is on. Each model
also names the fast roads it must take when they may, so that a road that stopped switching on
(and so is no longer held to the general one) fails here too.

The sizes where the roads switch on: blocks of 256 terms, families of 512 elements batched,
filters of 4,096 runs, lists of 4,096 str kept as their texts, 4,096 quadratic pairs tabled,
logs of 8,192 terms merged through buckets, families of 65,536 elements in parts (and short
families of as many constraints in all, written at once) and category labels of 131,072 hashed
in parts. The encoder's runs, data blocks and in-place reads switch on at any size."""

import os

import numpy as np
import pytest
from ommx.v1 import instance_pb2

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import REAL_FROM_BYTES, instance_bytes, squared_differences_kept_as

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

PAST_BLOCK = 300  # more than one block of 256 terms
PAST_BATCH = 600  # a family of 512 elements or more is batched
PAST_LIST = 5_000  # a Python list of 4,096 str or more is kept as its texts
PAST_MERGE = 9_000  # an unsorted log of 8,192 terms or more is merged through buckets
PAST_TREE_COPY = 9_000  # an addition copies up to 4,096 records into a compact tree
PAST_PARTS = 70_000  # a family of twice 32,768 elements runs in parts
PAST_LABEL_PARTS = 131_072  # labels hashed in parts of 65,536
PAST_ROW_LIMIT = 500_000  # listings of 250,000 positions pass detection's 10^6 rows loaded


def rng():
    return np.random.default_rng(91)


def sum_over_range(n):
    p = bq.Problem("range")
    m = p.Length("n")
    c = p.Float("c", shape=(m,))
    x = p.IntegerVar("x", shape=(m,), lower_bound=-3, upper_bound=3)
    p += bq.sum(m, lambda i: c[i] * x[i] + 1)
    p += p.Constraint("cap", bq.sum(m, lambda i: x[i]) <= 5)
    return p, {"n": n, "c": rng().integers(-2, 3, n).astype(float)}


def sum_of_products(n):
    p = bq.Problem("products")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    y = p.BinaryVar("y", shape=(m,))
    p += bq.sum(m, lambda i: x[i] * y[i] - 2 * x[i] * x[(i + 1) % m])
    return p, {"n": n}


def dense_pairs(n):
    # Every pair of a small set of variables: a table of the pairs holds them.
    p = bq.Problem("pairs")
    m = p.Length("n")
    q = p.Float("q", shape=(m, m))
    x = p.BinaryVar("x", shape=(m,))
    p += bq.sum(bq.product(m, m), lambda i, j: q[i, j] * x[i] * x[j])
    return p, {"n": n, "q": rng().integers(-3, 4, (n, n)).astype(float)}


def differences(n):
    p = bq.Problem("differences")
    m = p.Length("n")
    s = p.IntegerVar("s", shape=(m,), lower_bound=0, upper_bound=9)
    d = p.IntegerVar("d", shape=(m,), lower_bound=0, upper_bound=9)
    p += bq.sum(m - 1, lambda i: s[i] - s[i + 1] - d[i])
    p += p.Constraint("step", lambda i: s[i] - s[i + 1] <= d[i], domain=m - 1)
    return p, {"n": n}


def squares(n):
    p = bq.Problem("squares")
    m = p.Length("n")
    x = p.IntegerVar("x", shape=(m,), lower_bound=-4, upper_bound=4)
    c = p.Float("c", shape=(m,))
    p += bq.sum(m - 1, lambda i: (x[i] - x[i + 1]) ** 2 + c[i] * (x[i] + 2))
    return p, {"n": n, "c": rng().integers(-2, 3, n).astype(float)}


def scattered_terms(n):
    # Terms read through a permutation: the log of the sum is far from sorted.
    p = bq.Problem("scattered")
    m = p.Length("n")
    order = p.Natural("order", shape=(m,))
    c = p.Float("c", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    p += bq.sum(m, lambda i: c[i] * x[order[i]] + x[i] * x[order[i]])
    return p, {"n": n, "order": rng().permutation(n), "c": rng().integers(1, 4, n).astype(float)}


def filtered_sum(n):
    p = bq.Problem("filtered")
    m = p.Length("n")
    w = p.Float("w", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    p += bq.sum(bq.filter(lambda i: w[i] > 0.5, m), lambda i: w[i] * x[i])
    p += p.Constraint("kept", bq.sum(bq.filter(lambda i: i % 3 != 1, m), lambda i: x[i]) >= 2)
    return p, {"n": n, "w": rng().random(n)}


def family_over_range(n):
    p = bq.Problem("family")
    m = p.Length("n")
    b = p.Float("b", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    p += p.Constraint("pair", lambda i: x[i] + x[(i + 1) % m] <= b[i], domain=m)
    p += p.Constraint("scaled", lambda i: 3 * x[i] - i >= -b[i], domain=m)
    return p, {"n": n, "b": rng().integers(1, 3, n).astype(float)}


def family_over_product(n):
    k = 300
    p = bq.Problem("grid")
    rows, cols = p.Length("rows"), p.Length("cols")
    x = p.BinaryVar("x", shape=(rows, cols))
    y = p.BinaryVar("y", shape=(cols,))
    p += p.Constraint("cell", lambda i, j: x[i, j] <= y[j], domain=bq.product(rows, cols))
    return p, {"rows": n // k + 1, "cols": k}


def family_over_filtered_range(n):
    p = bq.Problem("kept")
    m = p.Length("n")
    w = p.Float("w", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    p += p.Constraint("kept", lambda i: w[i] * x[i] <= 0.75, domain=bq.filter(lambda i: w[i] > 0.25, m))
    return p, {"n": n, "w": rng().random(n)}


def family_over_labels(n):
    p = bq.Problem("labels")
    L = p.CategoryLabel("L")
    cost = p.Float("cost", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    p += bq.sum(L, lambda l: cost[l] * z[l])
    p += p.Constraint("cap", lambda l: 2 * z[l] <= cost[l], domain=L)
    labels = [f"s{i:07d}" for i in range(n)]
    costs = rng().integers(1, 5, n).astype(float)
    return p, {"L": labels, "cost": dict(zip(labels, costs))}


def family_over_label_pairs(n):
    k = 300
    p = bq.Problem("label pairs")
    A, B = p.CategoryLabel("A"), p.CategoryLabel("B")
    x = p.BinaryVar("x", dict_keys=(A, B))
    y = p.BinaryVar("y", dict_keys=A)
    p += p.Constraint("pair", lambda a, b: x[a, b] + y[a] <= 1, domain=bq.product(A, B))
    return p, {"A": [f"a{i}" for i in range(n // k + 1)], "B": [f"b{j}" for j in range(k)]}


def family_over_listed_arcs(n):
    # Arcs written as a Python list of label pairs, their costs beside them: the list's type
    # gathers each component's labels.
    arcs = [(f"v{i % 97}", f"w{i}", 1 + i % 4) for i in range(n)]
    p = bq.Problem("arcs")
    f = p.BinaryVar("f", dict_keys=[(a, b) for a, b, _ in arcs])
    p += bq.sum(arcs, lambda a, b, c: c * f[a, b])
    p += p.Constraint("cap", lambda a, b, c: c * f[a, b] <= 3, domain=arcs)
    return p, {}


def family_over_listed_groups(n):
    # Groups written as a Python list of labels beside a list of their members, and pairs as a
    # list of lists: the lists' type gathers the members' labels.
    groups = [(f"g{i}", [f"v{i % 97}", f"v{(i * 7 + 1) % 97}"]) for i in range(n)]
    pairs = [[f"v{i % 97}", f"v{(i * 3 + 2) % 97}"] for i in range(n)]
    p = bq.Problem("groups")
    y = p.BinaryVar("y", dict_keys=[f"v{i}" for i in range(97)])
    p += bq.sum(pairs, lambda v: y[v])
    p += p.Constraint("pick", lambda g, members: bq.sum(members, lambda v: y[v]) <= 1, domain=groups)
    return p, {}


def family_over_listed_str(n):
    # Labels written as a Python list: kept as their texts, and taken as a label's labels.
    labels = [f"s{i:07d}" for i in range(n)]
    p = bq.Problem("listed")
    z = p.BinaryVar("z", dict_keys=labels)
    p += p.Constraint("one", bq.sum(labels, lambda l: z[l]) <= 1)
    p += p.Constraint("each", lambda l: 2 * z[l] <= 1, domain=labels)
    # Labels no dictionary is keyed by: distinct by their names.
    others = [f"t{i:07d}" for i in range(n)]
    w = p.BinaryVar("w")
    p += p.Constraint("other", lambda l: w <= 1, domain=others)
    return p, {}


def families_in_a_loop(n):
    # A family per row, each long enough to be batched; the rows' bodies differ in a literal.
    p = bq.Problem("loop")
    rows, cols = p.Length("rows"), p.Length("cols")
    x = p.BinaryVar("x", shape=(rows, cols))
    y = p.BinaryVar("y", shape=(cols,))
    for i in range(6):
        p += p.Constraint(f"row{i}", lambda j: x[i, j] <= y[j], domain=cols)
    return p, {"rows": 6, "cols": n}


def many_families_in_a_loop(n):
    # More families than a batch holds, and more elements: batches run while the loop goes on.
    p = bq.Problem("long loop")
    rows, cols = p.Length("rows"), p.Length("cols")
    x = p.BinaryVar("x", shape=(rows, cols))
    y = p.BinaryVar("y", shape=(cols,))
    for i in range(520):
        p += p.Constraint(f"row{i}", lambda j: x[i, j] <= y[j], domain=cols)
    return p, {"rows": 520, "cols": n}


def family_over_listed_integers(n):
    # A Python list of integers long enough to be typed in parts.
    p = bq.Problem("listed integers")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    listed = [(7 * i) % n for i in range(n)]
    p += p.Constraint("each", lambda i: x[i] <= 1, domain=listed)
    return p, {"n": n}


def element_reads_of_records(n):
    p = bq.Problem("elements")
    m = p.Length("n")
    c = p.Float("c", shape=(m,))
    x = p.IntegerVar("x", shape=(m,), lower_bound=-5, upper_bound=5)
    y = p.IntegerVar("y", shape=(m,), lower_bound=-5, upper_bound=5)
    w = 2 * x - y
    p += bq.sum(m, lambda i: w[i]) + bq.sum(m, lambda i: (c * x + y)[i])
    p += p.Constraint("gap", lambda i: (x - y)[i] <= c[i], domain=m)
    p += p.Constraint("rows", (x + y) <= 3)
    return p, {"n": n, "c": rng().integers(-2, 3, n).astype(float)}


def array_comparisons(n):
    k = 4
    p = bq.Problem("arrays")
    m, cols = p.Length("n"), p.Length("cols")
    c = p.Float("c", shape=(m,))
    x = p.BinaryVar("x", shape=(m,))
    y = p.BinaryVar("y", shape=(m,))
    X = p.BinaryVar("X", shape=(m, cols))
    p += p.Constraint("gap", x - 2 * y <= c)
    p += p.Constraint("rows", X.sum(axis=1) + x >= 1)
    p += p.Constraint("rolled", bq.roll(x, 1) + y <= 1)
    return p, {"n": n, "cols": k, "c": rng().integers(-1, 3, n).astype(float)}


def genarray(n):
    p = bq.Problem("genarray")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    g = bq.genarray(lambda i: 2 * x[i] - x[(i + 3) % m] + i, (m,))
    p += bq.sum(m, lambda i: g[i])
    p += p.Constraint("g", lambda i: g[i] <= 4, domain=m)
    return p, {"n": n}


def nested_sums(n):
    k = 80
    p = bq.Problem("nested")
    rows, cols = p.Length("rows"), p.Length("cols")
    c = p.Float("c", shape=(cols,))
    X = p.BinaryVar("X", shape=(rows, cols))
    y = p.BinaryVar("y", shape=(rows,))
    p += p.Constraint("row", lambda i: bq.sum(cols, lambda j: c[j] * X[i, j]) - y[i] <= 1, domain=rows)
    p += p.Constraint(
        "off", lambda i: bq.sum(bq.filter(lambda j: j != i % cols, cols), lambda j: X[i, j]) <= 2,
        domain=rows)
    return p, {"rows": n // k + 1, "cols": k, "c": rng().integers(1, 4, k).astype(float)}


def nested_filtered_sums(n):
    # A filter of the sum's variable alone within a family's side: read once while it has at
    # most 4,096 runs, left to the fused fold past them.
    p = bq.Problem("nested filters")
    few, many = p.Length("few"), p.Length("many")
    c = p.Float("c", shape=(many,))
    X = p.BinaryVar("X", shape=(3, many))
    def evens(length):
        return bq.filter(lambda j: j % 2 == 0, length)

    p += p.Constraint("few", lambda i: bq.sum(evens(few), lambda j: c[j] * X[i, j]) <= 1, domain=3)
    p += p.Constraint("many", lambda i: bq.sum(evens(many), lambda j: X[i, j]) <= 1, domain=3)
    return p, {"few": 2 * 4_000, "many": 2 * 4_200,
               "c": rng().integers(1, 4, 2 * 4_200).astype(float)}


def dict_keyed(n):
    p = bq.Problem("dicts")
    L = p.CategoryLabel("L")
    M = p.CategoryLabel("M")
    w = p.Float("w", dict_keys=(L, M))
    z = p.BinaryVar("z", dict_keys=(L, M))
    p += bq.sum(bq.product(L, M), lambda l, m: w[l, m] * z[l, m])
    p += p.Constraint("z", lambda l, m: z[l, m] <= w[l, m], domain=bq.product(L, M))
    ls, ms = [f"l{i}" for i in range(n // 3)], ["a", "b", "c"]
    weights = rng().integers(1, 4, (len(ls), 3)).astype(float)
    return p, {"L": ls, "M": ms, "w": {(l, m): weights[i, j] for i, l in enumerate(ls)
                                         for j, m in enumerate(ms)}}


def written_sum(n):
    # A sum written term by term in Python: one long sum of terms.
    p = bq.Problem("written")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    p += sum(x[i] * (i % 5) for i in range(n))
    p += p.Constraint("written", sum(x[i] for i in range(0, n, 2)) <= 3)
    return p, {"n": n}


def rows_written_again(n):
    # A long written row added again and again from one expression, as a loop run more than once
    # adds it, past the definitions compared pair by pair, beside another row written in turn.
    p = bq.Problem("again")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    e = sum(x[i] * (1 + i % 7) for i in range(n))
    for _ in range(12):
        p += p.Constraint("row", e <= n)
        p += p.Constraint("twice", e >= 1)
    return p, {"n": n}


def rows_rebuilt(n):
    # A long written row rebuilt by a loop of its own before each time it is added, past the
    # definitions compared pair by pair, beside another row rebuilt in turn.
    p = bq.Problem("rebuilt")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m,))
    for _ in range(12):
        p += p.Constraint("row", sum(x[i] * (1 + i % 7) for i in range(n)) <= n)
        p += p.Constraint("twice", sum(x[i] for i in range(n)) >= 1)
    return p, {"n": n}


def written_squares(n, zeros=True):
    # Squared differences added in a Python loop: each term's records joined to the sum. A
    # coefficient of 0 sends a sum of squares kept as records to its tree.
    p = bq.Problem("written squares")
    m = p.Length("n")
    x = p.IntegerVar("x", shape=(m + 1,), lower_bound=-4, upper_bound=4)
    c = rng().integers(-3, 4, n).astype(float)
    if not zeros:
        c[c == 0] = 2.0
    e = 0
    for i in range(n):
        d = x[i] - x[i + 1]
        e = e + c[i] * d * d
    p += e
    return p, {"n": n}


def written_squares_as_trees(n):
    # The same squares built as trees: each term's records read from its nodes, joined to the
    # sum.
    with squared_differences_kept_as(False):
        return written_squares(n)


def written_squares_read_back(n):
    # The same squares read back: the objective's chain is typed as it is taken apart.
    p, data = written_squares(n)
    return bq.from_protobuf(p.to_protobuf()), data


def encoder_runs(n):
    # Families of variables and of constraints of one layout each, written by the encoder as
    # runs: over a shape, over labels and over a product of labels; beside them a family of
    # varying constants, which its plain writer writes constraint by constraint, and one of
    # quadratic functions, which only the writer of any family takes.
    k = 4
    p = bq.Problem("encoder runs")
    m = p.Length("n")
    L, K = p.CategoryLabel("L"), p.CategoryLabel("K")
    x = p.BinaryVar("x", shape=(m,))
    y = p.IntegerVar("y", dict_keys=(L, K), lower_bound=0, upper_bound=4)
    z = p.BinaryVar("z", dict_keys=L)
    w = p.IntegerVar("w", dict_keys=L, lower_bound=0, upper_bound=4)
    b = p.Float("b", shape=(m,))
    p += p.Constraint("cap", lambda i: x[i] + x[(i + 1) % m] <= 1, domain=m)
    p += p.Constraint("tie", lambda l, j: y[l, j] <= 4 * z[l], domain=bq.product(L, K))
    p += p.Constraint("one", lambda l: z[l] <= 1, domain=L)
    p += p.Constraint("rhs", lambda i: 2 * x[i] <= b[i], domain=m)
    p += p.Constraint("pairs", lambda l: w[l] * z[l] - 2 * w[l] >= -4, domain=L)
    labels = [f"l{i}" for i in range(n // k)]
    return p, {"n": n, "L": labels, "K": [f"k{j}" for j in range(k)],
               "b": rng().integers(1, 4, n).astype(float)}


def data_blocks(n):
    # Instance data given as NumPy arrays of each kind, of two axes, as a jagged array, and as
    # flat Python lists.
    p = bq.Problem("blocks")
    m, k = p.Length("n"), p.Length("k")
    f = p.Float("f", shape=(m,))
    g = p.Integer("g", shape=(m, k))
    u = p.Natural("u", shape=(m,), less_than=m)
    on = p.Binary("on", shape=(m,))
    listed = p.Float("listed", shape=(m,))
    J = p.Float("J", ndim=2, jagged=True)
    x = p.IntegerVar("x", shape=(m,), lower_bound=-3, upper_bound=3)
    p += bq.sum(m, lambda i: f[i] * x[i] + listed[i] * x[u[i]] + on[i] * x[i])
    p += p.Constraint("g", lambda i: g[i, 0] * x[i] - g[i, 1] * x[(i + 1) % m] <= 3, domain=m)
    p += p.Constraint("J", lambda i: J[i % 4][1] * x[i] <= 2, domain=m)
    r = rng()
    return p, {"n": n, "k": 2, "f": r.random(n), "g": r.integers(-3, 4, (n, 2)),
               "u": r.permutation(n), "on": r.integers(0, 2, n).astype(bool),
               "listed": [float(v) for v in r.integers(-2, 3, n)],
               "J": r.integers(1, 5, (4, 3)).astype(float)}


def subscripts_read_in_place(n):
    # Subscripts of data that the evaluator reads where the data lie: an element of a tensor
    # and of a jagged array, and a dict's entry, in filters whose predicates no step reads.
    p = bq.Problem("subscripts")
    m = p.Length("n")
    L = p.CategoryLabel("L")
    c = p.Float("c", shape=(m,))
    J = p.Natural("J", ndim=2, jagged=True)
    d = p.Float("d", dict_keys=L)
    x = p.BinaryVar("x", shape=(m,))
    z = p.BinaryVar("z", dict_keys=L)
    p += bq.sum(bq.filter(lambda i: bq.band(c[i] > 0.5, J[i % 3][i % 2] < 5), m), lambda i: x[i])
    p += bq.sum(bq.filter(lambda l: bq.band(d[l] > 1, d[l] < 4), L), lambda l: z[l])
    labels = [f"s{i}" for i in range(n)]
    return p, {"n": n, "c": rng().random(n), "J": [[1, 2], [3, 4, 5], [6, 7]], "L": labels,
               "d": {l: float(v) for l, v in zip(labels, rng().integers(1, 5, n))}}


def dicts_in_label_order(n):
    # Dicts keyed in their label's order: of plain numbers (read in parts when long), of NumPy
    # numbers (an entry at a time), and over texts listed as the keys of a dict.
    p = bq.Problem("keys in order")
    L = p.CategoryLabel("L")
    plain = p.Float("plain", dict_keys=L)
    scalars = p.Float("scalars", dict_keys=L)
    names = [f"t{i}" for i in range(100)]
    listed = p.Float("listed", dict_keys=names)
    z = p.BinaryVar("z", dict_keys=L)
    w = p.BinaryVar("w", dict_keys=names)
    p += bq.sum(L, lambda l: (plain[l] + scalars[l]) * z[l])
    p += bq.sum(names, lambda t: listed[t] * w[t])
    labels = [f"s{i:07d}" for i in range(n)]
    values = rng().integers(1, 5, n).astype(float)
    return p, {"L": labels, "plain": dict(zip(labels, values.tolist())),
               "scalars": dict(zip(labels, values)),
               "listed": {t: float(k % 7) for k, t in enumerate(names)}}


def big_m_hint(n):
    # An at-most-one of binaries with big-M links: its SOS1 hint's variables read as the sum
    # they describe.
    p = bq.Problem("big-M")
    m = p.Length("n")
    z = p.BinaryVar("z", shape=(m,))
    y = p.ContinuousVar("y", shape=(m,), lower_bound=0, upper_bound=5)
    p += bq.sum(m, lambda i: y[i])
    p += p.Constraint("amo", bq.sum(m, lambda i: z[i]) <= 1)
    p += p.Constraint("bigm", lambda i: y[i] <= 5 * z[i], domain=m)
    return p, {"n": n}


big_m_hint.detection = True


def one_hot_rows(n):
    # Families of one-hot rows: of one length each, whose hint records are written whole from
    # the family's terms, and of lengths that vary, whose sets are read one row at a time.
    k = 4
    p = bq.Problem("one-hot rows")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(m, k))
    c = p.Float("c", shape=(m, k))
    p += bq.sum(bq.product(m, k), lambda i, j: c[i, j] * x[i, j] + y[i, j])
    p += p.Constraint("row", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=m)
    p += p.Constraint(
        "ragged", lambda i: bq.sum(bq.filter(lambda j: j <= i % 3 + 1, k), lambda j: y[i, j]) == 1,
        domain=m)
    return p, {"n": n, "c": rng().random((n, k))}


one_hot_rows.detection = True


def written_capacity(n):
    # A knapsack row written term by term, compiled with detection: no comparison has a side's
    # constant term, so none is loaded.
    p = bq.Problem("written capacity")
    x = p.BinaryVar("x", shape=(n,))
    e = 0
    for i in range(n):
        e = e + (i % 5 + 2) * x[i]
    p += e
    p += p.Constraint("cap", e <= n / 4)
    return p, {}


written_capacity.detection = True


def wrapped_rows(n):
    # Rows of chains negated or scaled at every step, compiled with detection: their
    # differences are read from their records (one a side, the sum of its terms, two none).
    p = bq.Problem("wrapped rows")
    x = p.BinaryVar("x", shape=(n,))
    side, none, scaled = 0, 0, 0
    for i in range(n):
        side = -(side + x[i]) if i % 2 == 0 else -(side - x[i])
        none = (none + (i % 3 + 1) * x[i]) * 1.0
        scaled = (scaled + (i % 3 + 1) * x[i]) * 1.001
    p += p.Constraint("side", side <= 1)
    p += p.Constraint("none", none <= n / 4)
    p += p.Constraint("scaled", scaled <= n / 4)
    return p, {}


wrapped_rows.detection = True


def wrapped_rows_read_back(n):
    # The wrapped rows saved and read back: each chain read level by level into one sum node.
    p, data = wrapped_rows(n)
    return bq.from_protobuf(p.to_protobuf()), data


wrapped_rows_read_back.detection = True


def written_lot_sizing(n):
    # Balances of continuous production and stock, each under its own name, beside set-up links
    # and a demand of one: a side's constant term, but no side's terms, so none is loaded.
    p = bq.Problem("written lot sizing")
    periods = n // 4
    make = p.ContinuousVar("make", shape=(periods,), lower_bound=0, upper_bound=9)
    stock = p.ContinuousVar("stock", shape=(periods,), lower_bound=0, upper_bound=99)
    on = p.BinaryVar("on", shape=(periods,))
    e = 0
    for t in range(periods):
        e = e + 2.5 * on[t] + 0.5 * stock[t]
        before = stock[t - 1] if t > 0 else 0
        p += p.Constraint(f"balance{t}", before + make[t] - stock[t] == 1)
        p += p.Constraint(f"setup{t}", make[t] <= 9 * on[t])
    p += e
    return p, {}


written_lot_sizing.detection = True


def written_quotients(n):
    # Rows whose sides are divided by numbers: no side is read as records, their difference is
    # written node by node.
    p = bq.Problem("written quotients")
    m = n // 2
    x = p.ContinuousVar("x", shape=(m + 1,), lower_bound=-3, upper_bound=3)
    z = p.ContinuousVar("z", shape=(m,), lower_bound=-5, upper_bound=5)
    for t in range(m):
        p += p.Constraint(f"spread{t}", (x[t] - z[t]) / 4.0 <= x[t + 1] / 3)
    p += x[0]
    return p, {}


def one_hot_rows_of_two_lengths(n):
    # One-hot rows written one by one, short and long in turn: gathered into one source whose
    # rows are not alike, each hinted row's record written from its own terms, a long one's
    # past the room claimed at once for many.
    long_terms = 7_000
    p = bq.Problem("one-hot rows of two lengths")
    x = p.BinaryVar("x", shape=(n * long_terms,))
    z = p.BinaryVar("z", shape=(2 * n + 1,))
    for k in range(2 * n):
        if k % 2 == 0:
            p += p.Constraint(f"a_{k:04d}", z[k] + z[k + 1] == 1)
        else:
            start = (k // 2) * long_terms
            p += p.Constraint(f"a_{k:04d}", sum(x[start + j] for j in range(long_terms)) == 1)
    return p, {}


one_hot_rows_of_two_lengths.detection = True


def written_colouring(n, some_colour=True):
    # A graph colouring written row by row, each row under its own name: one-hot rows, conflicts
    # (one with an element named twice, one from Python's sum, starting at 0) and links, whose
    # sides' descriptions go in through detection's store of terms; a whole variable summed
    # (its family united with the sum) goes in as engine actions. Without that sum no other
    # row names the colours' binaries: the links can tie nothing and are left out.
    colours = 3
    nodes = max(3, n // (2 * colours))
    p = bq.Problem("written colouring")
    x = p.BinaryVar("x", shape=(nodes, colours))
    w = p.BinaryVar("w", shape=(colours,))
    p += w.sum()
    for u in range(nodes):
        p += p.Constraint(f"one_{u}", sum(x[u, c] for c in range(colours)) == 1)
        for c in range(colours):
            p += p.Constraint(f"conf_{u}_{c}", x[u, c] + x[(u + 1) % nodes, c] <= 1)
            p += p.Constraint(f"used_{u}_{c}", x[u, c] <= w[c])
    p += p.Constraint("twice", x[0, 0] + x[0, 0] <= 1)
    p += p.Constraint("from_zero", sum(x[1, c] for c in range(2)) <= 1)
    if some_colour:
        p += p.Constraint("some_colour", w.sum() >= 1)
    return p, {}


written_colouring.detection = True


def written_colouring_of_untied_links(n):
    return written_colouring(n, some_colour=False)


written_colouring_of_untied_links.detection = True


def past_the_detection_row_limit(n):
    # Two one-hot rows summed over lists of n / 2 positions each: loaded, their listings pass
    # detection's database size limit from n = 500,000, and a run past it finds no hint. The
    # pairs after them (a group of written rows, whose at-most-one hints are of another kind
    # than the single rows': a kind naming a family and a single row goes to the general run)
    # are then loaded neither by the run over the rows' family nor by the general run, which
    # both stop there.
    p = bq.Problem("past the row limit")
    x = p.BinaryVar("x", shape=(n,))
    for k in range(2):
        p += p.Constraint(f"spread{k}", bq.sum(list(range(k, n, 2)), lambda i: x[i]) == 1)
    for i in range(100):
        p += p.Constraint(f"pair{i}", x[i] + x[i + 1] <= 1)
    return p, {}


past_the_detection_row_limit.detection = True


def written_rows(n):
    # Rows of three templates, each written under its own names in a loop: pairs whose subscripts
    # step alike and one-hot rows over a constant column, each loaded as a family over a range,
    # and pairs whose second subscript steps otherwise, loaded over the list of their literals;
    # pairs of every such pair with every column, over the product of the two.
    p = bq.Problem("written rows")
    x = p.BinaryVar("x", shape=(n + 1,))
    y = p.BinaryVar("y", shape=(n, 2))
    z = p.BinaryVar("z", shape=(2 * n, 3))
    for i in range(n):
        p += p.Constraint(f"pair{i}", x[i] + x[i + 1] <= 1)
        p += p.Constraint(f"one{i}", y[i, 0] + y[i, 1] == 1)
        p += p.Constraint(f"far{i:05d}", x[i] + x[(7 * i) % n] <= 1)
        for c in range(3):
            p += p.Constraint(f"mesh{i:05d}_{c}", z[i, c] + z[n + (i * i) % n, c] <= 1)
    return p, {}


written_rows.detection = True


def rare_sides_written_in_a_loop(n):
    # Rows written one by one, a few of them sides (the first, the last, and one in 97 of each
    # sense): their records' sets read at their rows' places, the rows between passed unread.
    p = bq.Problem("rare sides")
    x = p.BinaryVar("x", shape=(n + 1,))
    for i in range(n):
        side = i in (0, n - 1) or i % 97 == 5
        if i % 2 == 0:
            p += p.Constraint(f"pair{i}", (1 if side else 2 + i % 5) * x[i] + x[i + 1] <= 1)
        else:
            p += p.Constraint(f"pair{i}", (1 if side else 3) * x[i] + x[i + 1] == 1)
    return p, {}


rare_sides_written_in_a_loop.detection = True


def rows_hinted_one_by_one(n):
    # Rows written one by one, each a side of its own hint's group: a stretch in the order of
    # their names, broken now and then in its second half by a row that is no side (the first
    # half's records written as one run of pairs), rows registered against their
    # names' order, and rows whose names sort otherwise than their numbers (pair10 before pair2).
    p = bq.Problem("rows hinted one by one")
    x = p.BinaryVar("x", shape=(n + 1,))
    y = p.BinaryVar("y", shape=(n + 1,))
    for i in range(n):
        p += p.Constraint(f"link{i:06d}", x[i] + x[i + 1] <= 1)
        if i % 53 == 7 and i > n // 2:
            p += p.Constraint(f"gap{i:06d}", 2 * x[i] + x[i + 1] <= 1)
    for i in reversed(range(n // 4)):
        p += p.Constraint(f"back{i:06d}", y[i] + y[i + 1] <= 1)
    for i in range(n // 4):
        p += p.Constraint(f"pair{i}", y[i] + y[i + 1] == 1)
    return p, {}


rows_hinted_one_by_one.detection = True


def written_rows_in_and_out_of_order(n):
    # Pairs of two templates whose names' order is not their literals', more than the 4,096 rows
    # whose literals sort by their digits: of three columns of 28 bits together at n = 5,000 (two
    # passes) and of one of 13 (one pass). Beside them pairs named in their literals' order,
    # taken as they are, and pairs out of order in their last row alone.
    p = bq.Problem("written rows in and out of order")
    x = p.BinaryVar("x", shape=(n + 1, 3))
    y = p.BinaryVar("y", shape=(n,))
    z = p.BinaryVar("z", shape=(n + 1,))
    w = p.BinaryVar("w")
    for k, i in enumerate(rng().permutation(n).tolist()):
        p += p.Constraint(f"pair{k:05d}", x[i, i % 3] + x[i + 1, i % 3] <= 1)
        p += p.Constraint(f"link{k:05d}", y[i] + w <= 1)
    for k, i in enumerate([*range(1, n), 0]):
        p += p.Constraint(f"next{k:05d}", z[i] + z[i + 1] <= 1)
    return p, {}


written_rows_in_and_out_of_order.detection = True


def other_associations(n):
    # Sums written in Python in other associations than `e = e + t`: on the right, as
    # differences on either side (of products and constants too), scaled by 1 at every step,
    # negated at every step (around the sum or before it, differences among them), scaled by
    # other numbers (products of two variables, mostly met once), nested on the left and on the
    # right in turn; the variables repeat.
    p = bq.Problem("associations")
    x = p.BinaryVar("x", shape=(31,))
    right, diff, flip, scaled, mixed, negated, before = 0, 0, 0, 0, 0, 0, 0
    grown, shrunk, turning = 0, 0, 0
    for i in range(n):
        t = (0.1 * (i % 7) + 0.3) * x[i % 31]
        right, diff, flip, scaled = t + right, diff - t, t - flip, (scaled + t) * 1.0
        mixed = mixed - t + 1.5 - x[i % 31] * x[(i + 1) % 31] - (i % 3) - x[i % 31]
        negated, before = -(negated + t) if i % 5 else -(negated - t), -before + t
        grown = (grown + (i % 3 + 1) * x[i % 31] * x[i // 31 % 31]) * 1.0001
        shrunk = 1.5 * (shrunk - t) / 1.5 if i % 2 else -(shrunk + 2 * x[i % 31]) * 1.25
        turning = [turning + t, t + turning, turning - t, -(turning + x[i % 7]),
                   turning + t + 1.5, 1.0 * (turning + t), t - turning][i % 7]
    p += p.Constraint("negated", negated + before <= 4)
    p += p.Constraint("scaled by others", grown + shrunk <= 4)
    # Each chain taken as one term of an outer sum, ending in a difference or in an addition.
    p += right + diff + mixed
    p += p.Constraint("mixed", x[0] - (mixed + 0.7 * x[3]) <= 5)
    p += p.Constraint("flip", flip <= 3)
    p += p.Constraint("scaled", scaled >= -3)
    p += p.Constraint("turning", turning <= 2)
    return p, {}


def other_associations_read_back(n):
    # The same sums saved and read back: the chains on the right, the left and the wrapped ones
    # each read level by level into one sum node.
    p, data = other_associations(n)
    return bq.from_protobuf(p.to_protobuf()), data


def turning_chain_read_back(n):
    # A sum nested on the left, on the right and under negations and factors in turn, typed as
    # it is built and again as it is read back: over a sum of a list of two, which no compact
    # tree reads, its levels stay nodes (from a number they are one compact tree).
    p = bq.Problem("turns")
    x = p.BinaryVar("x", shape=(n,))
    e = bq.sum([x[0], x[1]])
    for i in range(n):
        t = 2 * x[i]
        e = [e + t, t + e, -(e + x[i % 10]), 1.5 * (e + t), t - e][i % 5]
    p += e
    p += p.Constraint("row", e <= n)
    return bq.from_protobuf(p.to_protobuf()), {}


def pairs_summed(level):
    """The sum of `level` as a balanced tree: pairs summed until one is left."""
    while len(level) > 1:
        paired = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
        level = paired + level[len(paired) * 2:]
    return level[0]


def sums_as_trees(n):
    # Sums written as trees of pairs, balanced and not, of terms, of chains accumulated on either
    # side and of lists (compact sums among tree nodes), with repeated variables, coefficients
    # of -0.0, terms that cancel and one subtree written twice: most nodes, occurrences and
    # child lists of a tree are new, appended without a lookup, the rest looked up among them.
    p = bq.Problem("trees")
    x = p.BinaryVar("x", shape=(23,))

    def t(i):
        c = 0.1 * (i % 7) + 0.3
        return (-0.0, c, -c, 2.5)[i % 4] * x[i % 23]

    terms = [t(i) for i in range(n)]
    balanced = pairs_summed(terms)
    unbalanced = pairs_summed(terms[: n // 3]) + (pairs_summed(terms[n // 3:]) - t(5)) + t(5)
    pieces = []
    for k in range(0, n, 40):
        left, right = 0, 0
        for i in range(k, min(n, k + 20)):
            left, right = left + t(i), t(i + 1) - right
        pieces += [left, right, bq.sum([t(i) for i in range(k, k + 20)])]
    mixed = pairs_summed(pieces) - pairs_summed([t(i) for i in range(64)])
    p += balanced + pairs_summed([t(i) for i in range(64)])
    p += p.Constraint("unbalanced", unbalanced <= 7)
    p += p.Constraint("mixed", mixed >= -3)
    return p, {}


def trees_of_sums_and_differences(n):
    # Trees grown by terms added and subtracted on either side, over few variables (each one's
    # coefficient a fold of many terms), read as sums of signed records: one holding terms
    # subtracted from it, one subtracted from a term at every other step.
    p = bq.Problem("signed trees")
    x = p.BinaryVar("x", shape=(13,))

    def t(i):
        return (0.1 * (i % 7) + 0.3, -2.5, -0.0)[i % 3] * x[i % 13]

    grown, turned = pairs_summed([t(i) for i in range(40)]), pairs_summed([t(i) for i in range(40)])
    for i in range(n):
        grown = (grown + t(i), t(i) + grown, grown - t(i))[i % 3]
        turned = t(i) - turned if i % 2 else turned + t(i)
    p += grown
    p += p.Constraint("turned", turned <= 3)
    return p, {}


def trees_with_scalings(n):
    # Pairs scaled at every other level (a factor changing), negated and subtracted among them,
    # and a tree grown by terms on a spine scaled at every level, over few variables.
    p = bq.Problem("scaled trees")
    x = p.BinaryVar("x", shape=(11,))

    def t(i):
        return (0.1 * (i % 7) + 0.3, 2, -1.5)[i % 3] * x[i % 11]

    level, depth = [t(i) for i in range(n)], 0
    while len(level) > 1:
        join = (lambda a, b: (a + b) * 1.0001, lambda a, b: a - b,
                lambda a, b: -(a + b) / 3, lambda a, b: a + b)[depth % 4]
        level = [join(level[i], level[i + 1]) if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
        depth += 1
    spine = pairs_summed([t(i) for i in range(40)])
    for i in range(n):
        spine = (t(i) + spine) * 1.0001 if i % 2 else 2 * (spine - t(i))
    p += level[0]
    p += p.Constraint("spine", spine <= 3)
    return p, {}


def trees_past_the_copying_limit(n):
    # Balanced trees of pairs past the 4,096 records an addition copies (compact trees under
    # tree nodes), one built twice and added (written alike: one operand, doubled), one grown by
    # terms, in a row with detection on.
    p = bq.Problem("big trees")
    x = p.BinaryVar("x", shape=(31,))

    def tree():
        return pairs_summed([(0.1 * (i % 7) + 0.3) * x[i % 31] for i in range(n)])

    grown = tree()
    for i in range(300):
        grown = grown + (-0.0 if i % 5 == 0 else 1.5) * x[i % 31]
    p += tree() + tree()
    p += p.Constraint("row", grown - pairs_summed([x[i % 31] for i in range(n // 2)]) <= 3)
    return p, {}


trees_past_the_copying_limit.detection = True


def constraints_written_in_a_loop(n):
    # A constraint per row under its own name, as other libraries' users write them: the rows
    # differ in their integers and floats (some equal to another number of the row, so that
    # the lowered sides merge literals), and in the NumPy scalars of their coefficients; a
    # product of two variables now and then is held as its message; the links' bounds are
    # numbers alone, each row's own.
    p = bq.Problem("rows")
    m = p.Length("n")
    x = p.BinaryVar("x", shape=(m, 3))
    z = p.IntegerVar("z", shape=(m,), lower_bound=-5, upper_bound=5)
    c = rng().integers(-3, 4, n).astype(float)
    for i in range(n):
        p += p.Constraint(f"link{i}", z[i] - 5 * x[i, i % 3] <= i % 4)
        p += p.Constraint(f"pair{i}", c[i] * x[i, 0] + 0.5 * x[(i + 1) % n, 1] - float(i % 3)
                          >= -(z[i] * 2.0))
        if i % 10 == 0:
            p += p.Constraint(f"both{i}", x[i, 0] * x[i, 1] <= z[i])
    p += sum(c[i] * z[i] for i in range(n))
    return p, {"n": n}


def lone_reads_written_in_a_loop(n):
    # Links of one element read a side (`x[i, j] <= y[j]`), the diagonal's indices equal: each
    # read at the row's indices without a module set for it, where the row before found the read.
    side = int(n**0.5) + 1
    p = bq.Problem("links")
    m = p.Length("m")
    x = p.ContinuousVar("x", shape=(m, m), lower_bound=0, upper_bound=1)
    y = p.BinaryVar("y", shape=(m,))
    for i in range(side):
        for j in range(side):
            p += p.Constraint(f"open{i}_{j}", x[i, j] <= y[j])
    return p, {"m": side}


def pairs_written_in_a_loop(n):
    # Rows of two terms under names of their own, their coefficients -0.0 among others.
    p = bq.Problem("pairs")
    x = p.BinaryVar("x", shape=(n + 1,))
    for i in range(n):
        p += p.Constraint(f"pair{i}", (-0.0, 1.5, -2.0)[i % 3] * x[i] + x[i + 1] <= 1)
    return p, {}


def senses_written_in_turn(n):
    # Rows of two binaries under `<=`, `==` and `>=` in turn (at-most-one and one-hot sets for
    # detection), gathered into one family whose equalities differ row after row.
    p = bq.Problem("senses")
    x = p.BinaryVar("x", shape=(n + 1,))
    for i in range(n):
        side = x[i] + x[i + 1]
        p += p.Constraint(f"pair{i}", (side <= 1, side == 1, -side >= -1)[i % 3])
    return p, {}


def without_hints(raw):
    instance = instance_pb2.Instance.FromString(raw)
    hints = instance.constraint_hints
    counts = len(hints.sos1_constraints), len(hints.one_hot_constraints)
    instance.ClearField("constraint_hints")
    return instance.SerializeToString(), counts


def test_hints_of_rows_of_each_sense_in_turn_are_one_a_row_at_every_size(general_road):
    # The general road's run finds them while its budget lasts (every row's at 40,000 rows, some at
    # 50,000, none from 60,000); the rows' groups, one a template, find them at every size.
    for size, general_finds_them in ((20_000, True), (PAST_PARTS, False)):
        detecting = lambda n: senses_written_in_turn(n)  # noqa: E731 - the model with detection on
        detecting.detection = True
        fast, taken = general_road(False, detecting, size)
        general, _ = general_road(True, detecting, size)
        assert {"row_families", "plain_constraints"} <= taken
        if general_finds_them:
            assert fast == general
        fast_rest, counts = without_hints(fast)
        assert counts == (size - (size + 1) // 3, (size + 1) // 3)
        assert fast_rest == without_hints(general)[0]


# name: (the model, its size, the fast roads it must take)
MODELS = {
    "a sum over a range": (sum_over_range, PAST_PARTS, {"fused_fold", "direct_terms"}),
    "a sum of products": (sum_of_products, PAST_MERGE, {"direct_terms", "bucketed_merge"}),
    "a sum over every pair": (dense_pairs, 70, {"pair_table"}),
    "differences": (differences, PAST_BLOCK, {"record_sum_plan", "direct_family"}),
    "squares": (squares, PAST_BLOCK, {"record_sum_plan"}),
    "terms read through a permutation": (scattered_terms, PAST_MERGE, {"bucketed_merge"}),
    "filtered sums": (filtered_sum, PAST_LIST, {"sum_filter"}),
    "a family over a range": (family_over_range, PAST_PARTS, {"family_grid", "in_parts"}),
    "a family over a product": (family_over_product, PAST_PARTS, {"family_grid", "in_parts"}),
    "a family over a filtered range": (family_over_filtered_range, PAST_PARTS,
                                       {"family_grid", "in_parts"}),
    "a family over category labels": (family_over_labels, PAST_LABEL_PARTS,
                                      {"family_labels", "python_in_place", "in_parts"}),
    "a family over pairs of labels": (family_over_label_pairs, PAST_PARTS,
                                      {"family_labels", "in_parts"}),
    "a family over a long list of str": (family_over_listed_str, PAST_LIST,
                                         {"text_list", "listed_labels", "listed_label_order"}),
    "families in a Python loop": (families_in_a_loop, PAST_BATCH,
                                  {"family_batch", "family_body_memo", "family_typing_memo",
                                   "family_domain_memo"}),
    "many families in a Python loop": (many_families_in_a_loop, PAST_BATCH,
                                       {"family_batch", "short_segments"}),
    "a family over a list of arcs": (family_over_listed_arcs, PAST_BLOCK * 10, {"tuple_joins"}),
    "a family over lists of labels": (family_over_listed_groups, PAST_BLOCK * 10, {"tuple_joins"}),
    "a family over a long list of integers": (family_over_listed_integers, PAST_PARTS, {"in_parts"}),
    "element reads of arrays of records": (element_reads_of_records, PAST_BLOCK,
                                           {"element_records", "term_arrays"}),
    "array comparisons": (array_comparisons, PAST_PARTS, {"term_arrays", "in_parts"}),
    "genarray": (genarray, PAST_BLOCK, {"planned_genarray"}),
    "nested sums in family sides": (nested_sums, PAST_LIST, {"nested_sum", "sum_filter"}),
    "nested filtered sums": (nested_filtered_sums, 0, {"nested_sum", "fused_fold"}),
    "dict-keyed variables": (dict_keyed, PAST_LIST, {"family_labels", "direct_terms"}),
    "a sum written term by term": (written_sum, PAST_BLOCK, {"term_sum_records"}),
    "a row written again": (rows_written_again, PAST_BLOCK, {"repeated_rows", "term_sum_records"}),
    "a row rebuilt by its loop": (rows_rebuilt, PAST_BLOCK, {"sums_in_bulk", "repeats_as_added",
                                                            "term_sum_records"}),
    "squares written term by term": (lambda n: written_squares(n, zeros=False), PAST_BLOCK,
                                     {"squared_difference_records",
                                                                 "term_sum_records"}),
    "squares written term by term as trees": (written_squares_as_trees, PAST_BLOCK,
                                              {"spine_term_records", "known_subscripts",
                                               "numeric_operands", "pair_record_runs",
                                               "spine_term_shapes", "squared_differences"}),
    "squares written term by term read back": (written_squares_read_back, PAST_BLOCK,
                                               {"taken_chains", "spine_term_records"}),
    "the encoder's runs": (encoder_runs, PAST_PARTS,
                           {"variable_runs", "constraint_runs", "plain_constraints",
                            "constraint_writer", "in_parts"}),
    "data as NumPy blocks and lists": (data_blocks, PAST_BLOCK, {"number_blocks"}),
    "subscripts read in place": (subscripts_read_in_place, PAST_BLOCK, {"subscript_in_place"}),
    "dicts in their label's order": (dicts_in_label_order, PAST_LABEL_PARTS,
                                     {"keys_in_order", "in_parts"}),
    "an SOS1 hint over big-M links": (big_m_hint, PAST_LIST, {"summed_variable_set"}),
    "one-hot rows": (one_hot_rows, PAST_PARTS, {"side_record_runs", "side_sets_in_place"}),
    # Each template's rows one family (64 rows or more) in the run, their hints one.
    "one-hot rows of two lengths": (one_hot_rows_of_two_lengths, 64,
                                    {"side_record_runs", "side_sets_in_place"}),
    "a written capacity": (written_capacity, PAST_BLOCK, {"side_constant_term"}),
    "a written lot sizing": (written_lot_sizing, PAST_BLOCK, {"side_constant_term", "lone_names",
                                                          "row_families",
                                                          "written_side_records"}),
    "rows of quotients": (written_quotients, PAST_BLOCK, {"linear_sides", "lone_names"}),
    "sums written in other associations": (other_associations, PAST_BLOCK,
                                           {"term_sum_records", "right_sums",
                                            "in_place_arithmetic", "right_differences",
                                            "wrapped_chains", "wrapped_chain_signs",
                                            "wrapped_chain_scales", "turning_spines"}),
    "sums written in other associations read back": (other_associations_read_back, PAST_BLOCK,
                                                     {"chains_read", "right_sums",
                                                      "right_differences"}),
    "a chain turning left and right read back": (turning_chain_read_back, PAST_BLOCK,
                                                 {"numeric_chains"}),
    "a written colouring": (written_colouring, PAST_BLOCK, {"stored_row_actions", "lone_names",
                                                        "row_families"}),
    "a written colouring of untied links": (written_colouring_of_untied_links, PAST_BLOCK,
                                            {"untied_links"}),
    "written rows of one template": (written_rows, PAST_BLOCK, {"written_row_families",
                                                                "written_row_products"}),
    "rare sides written in a loop": (rare_sides_written_in_a_loop, 2_000,
                                     {"side_sets_by_place"}),
    "rows hinted one by one": (rows_hinted_one_by_one, PAST_BLOCK * 4, {"single_source_runs",
                                                                     "lone_names",
                                                                     "pair_side_records"}),
    "written rows in and out of order": (written_rows_in_and_out_of_order, PAST_LIST,
                                         {"written_row_families"}),
    "past the detection row limit": (past_the_detection_row_limit, PAST_ROW_LIMIT,
                                     {"detection_row_limit"}),
    # Under the limit every hint is found (a run cut early would find none).
    "under the detection row limit": (past_the_detection_row_limit, PAST_ROW_LIMIT * 2 // 5,
                                      {"written_row_families"}),
    "sums written as trees": (sums_as_trees, PAST_BLOCK, {"fresh_entries", "term_trees"}),
    "trees of sums and differences": (trees_of_sums_and_differences, PAST_BLOCK,
                                      {"term_trees", "signed_trees"}),
    "trees with scalings": (trees_with_scalings, PAST_BLOCK, {"term_trees", "scaled_trees"}),
    "trees past the copying limit": (trees_past_the_copying_limit, PAST_TREE_COPY,
                                     {"term_trees"}),
    "wrapped rows": (wrapped_rows, PAST_BLOCK, {"wrapped_chain_sides", "wrapped_chain_signs",
                                                "wrapped_chain_scales"}),
    "wrapped rows read back": (wrapped_rows_read_back, PAST_BLOCK, {"chains_read",
                                                                   "wrapped_chain_sides"}),
    "constraints written in a loop": (constraints_written_in_a_loop, PAST_BLOCK,
                                      {"family_body_memo", "kept_eval_context",
                                       "written_side_plan", "sources_in_order",
                                       "lone_names", "row_families", "kept_module",
                                       "written_side_records", "literal_row_sides",
                                       "row_literal_places", "recent_subscripts",
                                       "planned_side_at_places"}),
    "lone reads written in a loop": (lone_reads_written_in_a_loop, PAST_BLOCK,
                                     {"lone_read_at_places", "row_literal_places"}),
    # Rows gathered into one family (their senses in turn) past the size where a family's
    # constraints are written in parts, some functions held as messages: the writer of any
    # family, which writes such a family's constraints one at a time.
    "many constraints written in a loop": (constraints_written_in_a_loop, PAST_PARTS // 2,
                                           {"row_families", "constraint_writer"}),
    "many pairs written in a loop": (pairs_written_in_a_loop, PAST_PARTS,
                                     {"row_families", "plain_constraints", "in_parts"}),
    "many rows of each sense in turn": (senses_written_in_turn, PAST_PARTS,
                                        {"row_families", "plain_constraints", "in_parts"}),
}


@pytest.fixture
def general_road():
    """Sets the switch for a compile (and the model's build: a list is kept as its texts when
    it converts) and gives the fast roads taken meanwhile."""

    def compile_with(general, model, size):
        _bq_testing.reset_fast_roads_taken()
        _bq_testing.set_general_road_only(general)
        try:
            problem, data = model(size)
            raw = instance_bytes(problem, data, detection=getattr(model, "detection", False))
        finally:
            _bq_testing.set_general_road_only(False)
        return raw, {road for road, count in _bq_testing.fast_roads_taken().items() if count}

    yield compile_with
    _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("name", list(MODELS))
def test_the_fast_roads_give_the_general_roads_bytes(name, general_road):
    model, size, roads = MODELS[name]
    fast, taken = general_road(False, model, size)
    general, taken_generally = general_road(True, model, size)
    if (os.cpu_count() or 1) < 2:  # no helper thread runs a part or a batch
        roads = roads - {"in_parts", "family_batch", "short_segments"}
    assert roads <= taken, f"fast roads not taken: {sorted(roads - taken)}"
    assert taken_generally == set()
    assert fast == general


def test_the_switch_reports_every_road_and_what_it_was():
    # Every road the switch knows is held by a model of the table, but detection over listed
    # labels, the LaTeX of written chains and plain terms and subscripts by texts, which
    # test_detection_listed_labels.py, test_chain_latex_from_records.py and
    # test_text_subscripts.py hold at their own sizes, and the detection vocabulary's table,
    # taken once a process and held command by command by vocabulary_table_test.cpp.
    held = {road for _, _, roads in MODELS.values() for road in roads}
    assert set(_bq_testing.fast_roads_taken()) - held == {"listed_label_detection",
                                                          "latex_chain_records",
                                                          "latex_plain_terms",
                                                          "text_subscripts",
                                                          "vocabulary_table"}
    assert held <= set(_bq_testing.fast_roads_taken())
    assert _bq_testing.set_general_road_only(True) is False
    assert _bq_testing.set_general_road_only(False) is True


# A rounding operator on an integer no float holds, against Python's value: the filter keeps
# the one element at which the two meet, 1, on either road (through a float it keeps another).
EXACT = {
    "floor past 2^53": (bq.floor, 2**53 + 1, 2**53 + 1),
    "ceil of a negative past 2^60": (bq.ceil, -(2**60) + 1, -(2**60) + 1),
    "abs of a negative past 2^53": (bq.abs, -(2**53) - 1, 2**53 + 1),
    "negation past 2^53": (lambda e: -e, 2**53 + 1, -(2**53) - 1),
}


@pytest.mark.parametrize("general", [False, True], ids=["fast roads", "general road"])
@pytest.mark.parametrize("name", list(EXACT))
def test_rounding_operators_keep_integers_past_floats(name, general, general_road):
    op, k, value = EXACT[name]

    def model(_):
        p = bq.Problem("exact")
        K = p.Integer("K")
        x = p.BinaryVar("x", shape=(5,))
        kept = bq.filter(lambda i: op(K) - i == value - 1, 5)
        p += bq.sum(kept, lambda i: x[i])
        p += p.Constraint("kept", lambda i: x[i] <= 0, domain=kept)
        return p, {"K": k}

    raw, _ = general_road(general, model, 0)
    instance = REAL_FROM_BYTES(raw)
    names = {v.id: tuple(v.subscripts) for v in instance.decision_variables}
    assert [names[ids[0]] for ids in instance.objective.terms if ids] == [(1,)]
    assert [tuple(c.subscripts) for c in instance.constraints] == [(1,)]
