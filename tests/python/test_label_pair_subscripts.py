"""Families over a product of category labels and variables keyed by labels: each instance's
name, OMMX subscripts and JSON texts, as `ommx` decodes them, against texts made here with
`json.dumps` from the labels given (texts with quotes, backslashes, control characters and
non-ASCII letters, integers, empty texts, labels in both sets, empty sets), and the bytes of the
same family read one pair at a time."""

import json
import types

import ommx.v1
import pytest

import brevanquist as bq

from instance_bytes import REAL_FROM_BYTES, instance_bytes


def odd(n):
    """A label of `n` that its JSON text escapes or that is no ASCII; the empty text for 5."""
    return ['q"%d' % n, "b\\%d" % n, "t\t%d\n" % n, "\u00e9\u4e2d%d" % n, "c\x01\x1f%d" % n,
            "" if n == 5 else " %d " % n, "\U0001f600%d" % n, "/%d\x7f" % n][n % 8]


def label_lists(kind, sizes):
    m, k = sizes
    if kind == "plain":
        return [f"a{i}" for i in range(m)], [f"b{j}" for j in range(k)]
    if kind == "odd":
        return [odd(i) if i % 3 == 0 else f"a{i}" for i in range(m)], \
            [odd(j + 1) if j % 2 else f"b{j}" for j in range(k)]
    if kind == "integers":  # integers among texts, negative ones too
        return [i if i % 2 else f"s{i}" for i in range(m)], [-j if j % 3 else odd(j) for j in range(k)]
    # the same labels in both sets, in other orders
    both = [odd(i) if i % 4 == 0 else f"l{i}" for i in range(max(m, k))]
    return both[:m], list(reversed(both))[:k]


def text_ranks(labels):
    """The OMMX component a family gives each label: an integer's value, a text's rank among
    the texts before it."""
    ranks, texts = [], 0
    for label in labels:
        ranks.append(label if isinstance(label, int) else texts)
        texts += isinstance(label, str)
    return ranks


def key_positions(labels):
    """The OMMX component a keyed variable gives each label: an integer's value, a text's
    position among the labels."""
    return [label if isinstance(label, int) else n for n, label in enumerate(labels)]


def pairs_problem(filtered):
    p = bq.Problem("pairs")
    A, B = p.CategoryLabel("A"), p.CategoryLabel("B")
    w = p.Float("w", dict_keys=A)
    x = p.BinaryVar("x", dict_keys=(A, B))
    domain = bq.product(A, B)
    if filtered:  # keeps every pair, each evaluated as a value
        domain = bq.filter(lambda a, b: w[a] <= 1, domain)
    p += p.Constraint("c", lambda a, b: x[a, b] <= 1, domain=domain)
    return p


def jtext(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


@pytest.mark.parametrize("kind", ["plain", "odd", "integers", "shared"])
@pytest.mark.parametrize("sizes", [(3, 4), (1, 1), (0, 3), (3, 0), (300, 250)])
def test_a_family_over_a_product_of_labels_names_every_pair_by_its_labels(kind, sizes):
    # 75,000 pairs are evaluated and written in parts at once; every constraint and variable
    # keeps its id, subscripts and texts, whichever part made it.
    A, B = label_lists(kind, sizes)
    assert len(set(map(repr, A))) == len(A) and len(set(map(repr, B))) == len(B)
    data = {"A": A, "B": B, "w": dict.fromkeys(A, 0.0)}
    instance = ommx.v1.Instance.from_bytes(instance_bytes(pairs_problem(False), data))
    pairs = [(a, b) for a in A for b in B]
    ranks_a, ranks_b = text_ranks(A), text_ranks(B)
    constraints = [(c.id, c.name, list(c.subscripts), dict(c.parameters)) for c in instance.constraints]
    assert constraints == [
        (n, "c", [ranks_a[n // len(B)], ranks_b[n % len(B)]],
         {"forall.0": jtext(a), "forall.1": jtext(b)}) for n, (a, b) in enumerate(pairs)]
    keys_a, keys_b = key_positions(A), key_positions(B)
    variables = [(v.id, v.name, list(v.subscripts), dict(v.parameters))
                 for v in instance.decision_variables]
    assert variables == [
        (n, "x", [keys_a[n // len(B)], keys_b[n % len(B)]], {"subscripts": jtext([a, b])})
        for n, (a, b) in enumerate(pairs)]


@pytest.mark.parametrize("kind", ["odd", "integers", "shared"])
def test_a_family_over_a_product_of_labels_writes_the_bytes_of_one_pair_at_a_time(kind):
    A, B = label_lists(kind, (40, 30))
    data = {"A": A, "B": B, "w": dict.fromkeys(A, 0.0)}
    assert instance_bytes(pairs_problem(False), data) == instance_bytes(pairs_problem(True), data)


def test_a_second_family_under_the_name_continues_the_labels_ranks():
    # The second family, over (B, A) under the same name, ranks B's texts at the first position
    # after the first family's A and A's at the second after B: the ranks of first appearance
    # over both families, as the namespace keeps them across registrations.
    A, B = ["p", 'q"', 5, "r", ""], ["s", "\u00e9", -1, "p\\"]
    p = bq.Problem("twice")
    LA, LB = p.CategoryLabel("A"), p.CategoryLabel("B")
    x = p.BinaryVar("x", dict_keys=(LA, LB))
    y = p.BinaryVar("y", dict_keys=(LB, LA))
    p += p.Constraint("c", lambda a, b: x[a, b] <= 1, domain=bq.product(LA, LB))
    p += p.Constraint("c", lambda b, a: y[b, a] <= 1, domain=bq.product(LB, LA))
    instance = p.eval({"A": A, "B": B}, constraint_detection=False)
    seen = [{}, {}]

    def rank(position, label):
        if isinstance(label, int):
            return label
        return seen[position].setdefault(label, len(seen[position]))

    pairs = [(a, b) for a in A for b in B] + [(b, a) for b in B for a in A]
    want = [(n, [rank(0, first), rank(1, second)], {"forall.0": jtext(first), "forall.1": jtext(second)})
            for n, (first, second) in enumerate(pairs)]
    assert [(c.id, list(c.subscripts), dict(c.parameters)) for c in instance.constraints] == want


@pytest.mark.parametrize("labels", [["a", 'b"', "c\\", "", "\u00e9", "\x02"], [3, "x", -4, ""], []])
def test_variables_keyed_by_one_label_are_named_by_its_texts(labels):
    p = bq.Problem("sum")
    L = p.CategoryLabel("L")
    x = p.BinaryVar("x", dict_keys=L)
    p += bq.sum(L, lambda l: x[l])
    instance = p.eval({"L": labels}, constraint_detection=False)
    variables = [(v.id, list(v.subscripts), dict(v.parameters)) for v in instance.decision_variables]
    assert variables == [(n, [key], {"subscripts": jtext([label])})
                         for n, (label, key) in enumerate(zip(labels, key_positions(labels)))]


@pytest.mark.parametrize("spelling", ["A, A", "A"])
def test_a_product_of_one_label_or_of_a_label_with_itself(spelling):
    # One set at both positions (its texts shared by them), or a product of one label whose
    # elements are tuples of one label: the texts and components of each position's own.
    labels = ["a", 3, 'q"', "", "\u00e9\n", -2]
    p = bq.Problem("self")
    A = p.CategoryLabel("A")
    keys = (A, A) if spelling == "A, A" else (A,)
    x = p.BinaryVar("x", dict_keys=keys)
    body = (lambda a, b: x[a, b] <= 1) if spelling == "A, A" else (lambda a: x[a] <= 1)
    p += p.Constraint("c", body, domain=bq.product(*keys))
    instance = p.eval({"A": labels}, constraint_detection=False)
    tuples = [(a, b) for a in labels for b in labels] if spelling == "A, A" else [(a,) for a in labels]
    ranks = dict(zip(map(repr, labels), text_ranks(labels)))
    keys_at = dict(zip(map(repr, labels), key_positions(labels)))
    assert [(list(c.subscripts), dict(c.parameters)) for c in instance.constraints] == [
        ([ranks[repr(k)] for k in t], {f"forall.{i}": jtext(k) for i, k in enumerate(t)}) for t in tuples]
    assert [(list(v.subscripts), dict(v.parameters)) for v in instance.decision_variables] == [
        ([keys_at[repr(k)] for k in t], {"subscripts": jtext(list(t))}) for t in tuples]


def test_variables_keyed_by_tuples_of_texts_are_named_by_their_texts():
    # Keys given as tuples (no category label's labels): each text escaped where the tuple's
    # text is made, each string's component its position among its position's strings.
    keys = [("a", 'q"'), ("b\\", "2"), ("", "\x03"), ("a", "\u00e9")]
    p = bq.Problem("tuples")
    x = p.BinaryVar("x", dict_keys=keys)
    p += bq.sum(keys, lambda a, b: x[a, b])
    instance = p.eval({}, constraint_detection=False)
    firsts, seconds = ["a", "b\\", ""], ['q"', "2", "\x03", "\u00e9"]
    assert [(list(v.subscripts), dict(v.parameters)) for v in instance.decision_variables] == [
        ([firsts.index(a), seconds.index(b)], {"subscripts": jtext([a, b])}) for a, b in keys]


@pytest.mark.parametrize("with_family", [True, False])
def test_variables_keyed_by_one_label_of_a_family_over_labels_share_its_texts(with_family):
    # `y` keyed by A alone is named by the texts the family over (A, B) made for A, or by its
    # own when no family made any: the same texts either way.
    A, B = ["a", 'q"', 4, "", "\u00e9\\"], ["b", "\x05"]
    p = bq.Problem("shared")
    LA, LB = p.CategoryLabel("A"), p.CategoryLabel("B")
    x = p.BinaryVar("x", dict_keys=(LA, LB))
    y = p.BinaryVar("y", dict_keys=LA)
    if with_family:
        p += p.Constraint("c", lambda a, b: x[a, b] + y[a] <= 1, domain=bq.product(LA, LB))
    else:
        p += bq.sum(LA, lambda a: y[a]) + bq.sum(bq.product(LA, LB), lambda a, b: x[a, b])
    instance = p.eval({"A": A, "B": B}, constraint_detection=False)
    got = [(list(v.subscripts), dict(v.parameters)) for v in instance.decision_variables
           if v.name == "y"]
    assert got == [([key], {"subscripts": jtext([a])}) for a, key in zip(A, key_positions(A))]


@pytest.mark.parametrize("kind", ["odd", "integers"])
@pytest.mark.parametrize("pruned", [False, True])
def test_many_variables_keyed_by_a_product_keep_their_keys_in_every_part(kind, pruned):
    # 168,000 variables are written in pieces at once, each piece from a pair inside a row of
    # the product; pruned, only the pairs a family uses are written, with gaps between them.
    A, B = label_lists(kind, (420, 400))
    p = bq.Problem("many")
    LA, LB = p.CategoryLabel("A"), p.CategoryLabel("B")
    keep = p.Float("keep", dict_keys=(LA, LB))
    x = p.BinaryVar("x", dict_keys=(LA, LB))
    p += p.Constraint("c", lambda a, b: x[a, b] <= 1,
                      domain=bq.filter(lambda a, b: keep[a, b] > 0, bq.product(LA, LB)))
    kept = {(a, b): float((i * 7 + j) % 5 != 0) for i, a in enumerate(A) for j, b in enumerate(B)}
    instance = p.eval({"A": A, "B": B, "keep": kept}, prune_unused_dec_vars=pruned,
                      constraint_detection=False)
    keys_a, keys_b = key_positions(A), key_positions(B)
    want = [(n, [keys_a[n // len(B)], keys_b[n % len(B)]], {"subscripts": jtext([a, b])})
            for n, (a, b) in enumerate((a, b) for a in A for b in B)
            if not pruned or kept[a, b]]
    got = [(v.id, list(v.subscripts), dict(v.parameters)) for v in instance.decision_variables]
    assert got == want


BODIES = {
    # x keyed by (A, B), y by (B, A), z by (A, A), u by B; the data c by (A, B), d by B
    "x[a, b]": lambda h: (lambda a, b: h.x[a, b] <= 1),
    "y[b, a]": lambda h: (lambda a, b: h.y[b, a] >= 0),
    "z[a, a] + x[a, b]": lambda h: (lambda a, b: h.z[a, a] + h.x[a, b] <= 1),
    "z[b, a] over (B, A)": lambda h: (lambda b, a: h.z[a, a] - h.y[b, a] == 0),
    "2 * x[a, b] - z[a, a]": lambda h: (lambda a, b: 2 * h.x[a, b] - h.z[a, a] <= 1),
    "x[a, b] <= u[b]": lambda h: (lambda a, b: h.x[a, b] <= h.u[b]),
    "c[a, b] * x[a, b] >= d[b]": lambda h: (lambda a, b: h.c[a, b] * h.x[a, b] >= h.d[b]),
    "x[a, b] - d[b] * u[b] == c[a, b]": lambda h: (lambda a, b: h.x[a, b] - h.d[b] * h.u[b] == h.c[a, b]),
}


@pytest.mark.parametrize("body", BODIES)
@pytest.mark.parametrize("fixed", [False, True])
def test_entries_of_a_family_over_a_product_read_by_position_are_the_entries_of_the_pairs(body, fixed):
    # 67,600 pairs, in parts at once, the variables' entries read at the labels' positions;
    # filtered by a test every pair passes, the same family is evaluated pair by pair as values.
    A, B = label_lists("shared", (260, 260))

    def problem(filtered):
        p = bq.Problem("read")
        LA, LB = p.CategoryLabel("A"), p.CategoryLabel("B")
        w = p.Float("w", dict_keys=LA)
        h = types.SimpleNamespace(
            x=p.BinaryVar("x", dict_keys=(LA, LB)), y=p.BinaryVar("y", dict_keys=(LB, LA)),
            z=p.BinaryVar("z", dict_keys=(LA, LA)), u=p.BinaryVar("u", dict_keys=LB),
            c=p.Float("c", dict_keys=(LA, LB)), d=p.Float("d", dict_keys=LB))
        domain = bq.product(LB, LA) if body.endswith("(B, A)") else bq.product(LA, LB)
        if filtered:
            domain = bq.filter(lambda u, v: w[u if not body.endswith("(B, A)") else v] <= 1, domain)
        p += p.Constraint("c", BODIES[body](h), domain=domain)
        return p

    data = {"A": A, "B": B, "w": dict.fromkeys(A, 0.0),
            "c": {(a, b): float((i + 2 * j) % 7) - 3.0 for i, a in enumerate(A) for j, b in enumerate(B)},
            "d": {b: 0.5 * (j % 5) - 1.0 for j, b in enumerate(B)}}
    fixed_variables = {"x": {(A[i], B[(7 * i) % len(B)]): 1.0 for i in range(0, len(A), 3)},
                       "z": {(A[i], A[i]): 0.0 for i in range(1, len(A), 5)},
                       "u": {B[j]: 1.0 for j in range(2, len(B), 9)}} if fixed else None
    ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
    try:
        fast, slow = (problem(filtered).eval(data, fixed_variables=fixed_variables,
                                             constraint_detection=False)
                      for filtered in (False, True))
    finally:
        ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
    assert fast == slow
    assert len(ommx.v1.Instance.from_bytes(fast).constraints) == len(A) * len(B)


def test_families_over_one_label_under_one_name_rank_its_texts_in_order_of_first_appearance():
    # The first family's labels take their ranks without a lookup; the second family under
    # the same name, over other labels, continues them.
    L = ["p", 'q"', 5, "", "r\\", -2, "\u00e9"]
    M = ["s", "t\n", 7, "u"]
    p = bq.Problem("one")
    LL, LM = p.CategoryLabel("L"), p.CategoryLabel("M")
    x = p.BinaryVar("x", dict_keys=LL)
    y = p.BinaryVar("y", dict_keys=LM)
    p += p.Constraint("c", lambda l: x[l] <= 1, domain=LL)
    p += p.Constraint("c", lambda m: y[m] <= 1, domain=LM)
    instance = p.eval({"L": L, "M": M}, constraint_detection=False)
    seen = {}

    def rank(label):
        return label if isinstance(label, int) else seen.setdefault(label, len(seen))

    want = [(n, [rank(label)], {"forall.0": jtext(label)}) for n, label in enumerate(L + M)]
    assert [(c.id, list(c.subscripts), dict(c.parameters)) for c in instance.constraints] == want


@pytest.mark.parametrize("longest", [20, 113, 114, 115, 116, 200])
@pytest.mark.parametrize("single", [False, True])
def test_labels_about_as_long_as_a_one_byte_parameter_holds(longest, single):
    # A label's JSON text of up to 115 bytes beside the key "forall.0" keeps the parameter's
    # lengths one byte wide, which the writer of a run of constraints takes; a longer one is
    # written constraint by constraint. Constraints whose bodies pass 127 bytes with the long
    # labels only: their lengths two bytes wide. The same bytes as the family read as values.
    A = ["a" * (longest - 2), "s", 'q"' * 3, 7] + [f"a{n}" for n in range(40)]
    B = [f"b{n}" for n in range(30)] + ["b" * (longest - 2)]
    w = {a: 0.0 for a in A}
    if single:
        def problem(filtered):
            p = bq.Problem("one")
            L = p.CategoryLabel("A")
            W = p.Float("w", dict_keys=L)
            x = p.BinaryVar("x", dict_keys=L)
            domain = bq.filter(lambda a: W[a] <= 1, L) if filtered else L
            p += p.Constraint("c", lambda a: x[a] <= 1, domain=domain)
            return p
        data = {"A": A, "w": w}
    else:
        def problem(filtered):
            return pairs_problem(filtered)
        data = {"A": A, "B": B, "w": w}
    fast = instance_bytes(problem(False), data)
    assert fast == instance_bytes(problem(True), data)
    instance = ommx.v1.Instance.from_bytes(fast)
    texts = {c.parameters["forall.0"] for c in instance.constraints}
    assert jtext(A[0]) in texts and len(jtext(A[0])) == longest
