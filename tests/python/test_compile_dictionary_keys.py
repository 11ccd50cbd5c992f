"""Decision variables keyed by dictionary keys: category labels that mix integers and strings,
keys given as a list of strings, and the key domains messages show for each form of
`dict_keys`."""

import collections
import json
import re
import textwrap

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext
from child_process import expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}


def plain(exc):
    return re.sub(r"\x1b\[[0-9;]*m", "", str(exc))


# Each case compiles in the child: (labels, dict_keys form, objective form, prune), then the
# OMMX integer subscripts and the subscripts parameter of every variable, in id order.
MIXED_LABEL_CASES = [
    ([1, "a"], "L", None, False, [[1], [1]], ["[1]", '["a"]']),
    ([0, "x"], "L", None, False, [[0], [1]], ["[0]", '["x"]']),
    ([-5, "x"], "L", None, False, [[-5], [1]], ["[-5]", '["x"]']),
    ([1, "1"], "L", None, False, [[1], [1]], ["[1]", '["1"]']),
    (["a", 0], "L", None, False, [[0], [0]], ['["a"]', "[0]"]),
    (["a", 7, "b"], "L", None, False, [[0], [7], [2]], ['["a"]', "[7]", '["b"]']),
    ([1, "a"], "(n, L)", None, False, [[0, 1], [0, 1], [1, 1], [1, 1]],
     ["[0,1]", '[0,"a"]', "[1,1]", '[1,"a"]']),
    ([1, "a"], "(L, L)", None, False, [[1, 1], [1, 1], [1, 1], [1, 1]],
     ["[1,1]", '[1,"a"]', '["a",1]', '["a","a"]']),
    ([1, "a"], "L", "x.sum()", False, [[1], [1]], ["[1]", '["a"]']),
    ([1, "a"], "L", "x.sum()", True, [[1], [1]], ["[1]", '["a"]']),
]


def test_mixed_category_labels_compile_one_variable_per_label():
    script = textwrap.dedent(
        f"""
        import json, brevanquist as bq
        out = []
        for labels, keys, objective, prune, _, _ in {MIXED_LABEL_CASES!r}:
            p = bq.Problem("p"); L = p.CategoryLabel("L"); n = p.Natural("n")
            x = p.BinaryVar("x", dict_keys=eval(keys))
            if objective: p += eval(objective)
            inst = p.eval({{"L": labels, "n": 2}}, constraint_detection=False,
                          prune_unused_dec_vars=prune)
            df = inst.decision_variables_df
            out.append([df["subscripts"].tolist(), df["parameters.subscripts"].tolist()])
        print(json.dumps(out))
        """
    )
    results = json.loads(expect_clean_exit(script))
    for case, (subscripts, parameters) in zip(MIXED_LABEL_CASES, results):
        assert (subscripts, parameters) == (case[4], case[5]), case[:4]


def test_mixed_category_labels_lookups_bounds_and_fixed_values():
    script = textwrap.dedent(
        """
        import json, brevanquist as bq
        out = []
        for labels in ([1, "a"], ["a", 0]):
            p = bq.Problem("p"); L = p.CategoryLabel("L")
            ub = p.Float("ub", dict_keys=L)
            x = p.IntegerVar("x", dict_keys=L, lower_bound=0, upper_bound=ub)
            d = p.NamedExpr("d", bq.gendict(lambda l: x[l] + 1, L))
            p += d.sum()
            data = {"L": labels, "ub": {labels[0]: 3, labels[1]: 4}}
            compiler = bq.Compiler.from_problem(p, data, fixed_variables={"x": {("a",): 1}})
            found = [compiler.get_decision_variable_by_name("x", [label]) for label in labels]
            inst = compiler.eval_problem(p, constraint_detection=False)
            out.append([[[v.id, v.bound.upper, v.substituted_value] for v in found],
                        inst.objective.constant_term, sorted(inst.objective.linear_terms.items())])
        print(json.dumps(out))
        """
    )
    (int_first, string_first) = json.loads(expect_clean_exit(script))
    # "a" is fixed to 1, so the objective is (x[other] + 1) + (1 + 1).
    assert int_first == [[[0, 3.0, None], [1, 4.0, 1.0]], 3.0, [[0, 1.0]]]
    assert string_first == [[[0, 3.0, 1.0], [1, 4.0, None]], 3.0, [[1, 1.0]]]


def test_a_list_of_strings_is_one_key_set():
    p = bq.Problem("p")
    y = p.ContinuousVar("y", dict_keys=["a", "b", "c"], lower_bound=0, upper_bound=1)
    s = p.TotalDict("s", dtype=float, dict_keys=["a", "b", "c"])
    assert 'keys=Literal["a", "b", "c"]' in repr(y)
    p += (s * y).sum()
    inst = p.eval({"s": {"a": 1, "b": 2, "c": 3}}, **OFF)
    assert inst.objective.linear_terms == {0: 1.0, 1: 2.0, 2: 3.0}
    df = inst.decision_variables_df
    assert df["subscripts"].tolist() == [[0], [1], [2]]
    assert df["parameters.subscripts"].tolist() == ['["a"]', '["b"]', '["c"]']


# A sum over the keys of a variable keyed by a list of strings, in their order or not: each
# term lands on its own key's variable (keys met in order are found by their neighbours).
@pytest.mark.parametrize(
    "order",
    [
        list(range(30)),
        list(reversed(range(30))),
        [0, 0, 1, 3, 2, 2, 29, 5, 6, 7, 8, 28, 27],
        [4, 5, 6, 5, 6, 7, 0, 1, 2, 3],
        [(7 * i) % 30 for i in range(90)],
    ],
    ids=["in_order", "reversed", "repeats_and_jumps", "back_steps", "long_with_repeats"],
)
def test_a_sum_over_string_keys_in_any_order_finds_each_key(order):
    keys = [f"k{i:02d}" for i in range(30)]
    p = bq.Problem("p")
    x = p.BinaryVar("x", dict_keys=keys)
    p += bq.sum([keys[i] for i in order], lambda k: x[k])
    inst = p.eval({}, **OFF)
    expected = {}
    for i in order:
        expected[i] = expected.get(i, 0.0) + 1.0
    assert inst.objective.linear_terms == expected


@pytest.mark.parametrize(
    "keys, shown",
    [
        ([], "E-TE0007"),
        (["a", 1], "E-TE0009"),
        (["a", 1.5], "E-TE0009"),
        ([1, "a"], "E-TE0009"),
        (["a", True], "E-TE0009"),
        ([1, 2], "keys=stream([1, 2]): natural,"),
        ([["a"], ["b"]], 'keys=stream([["a"], ["b"]]): Literal["b", "a"],'),
        (["b", "a", "b"], 'keys=Literal["b", "a"],'),
    ],
    ids=["empty", "string-then-integer", "string-then-float", "integer-then-string",
         "string-then-bool", "integers", "lists", "strings"],
)
def test_a_variable_keyed_by_a_list_not_only_of_strings_is_typed_as_a_list(keys, shown):
    # Only a list of strings is read as its strings; any other list is typed as written, with
    # the errors of its typing.
    p = bq.Problem("p")
    try:
        text = repr(p.BinaryVar("x", dict_keys=keys))
    except bq.TypeError as error:
        text = plain(error)
    assert shown in text


@pytest.mark.parametrize(
    "keys,key_text,domain",
    [
        (["b", "a"], 'Literal["b", "a"]', "({b, a})"),
        (["a", "a", "b"], 'Literal["a", "b"]', "({a, b})"),
        (3, "3", "(3)"),
        ("n", "n", "(2)"),
        ((2, ["u", "v"]), '(2, Literal["u", "v"])', "(2, {u, v})"),
        ((["u"], "n"), '(Literal["u"], n)', "({u}, 2)"),
        ("L", "stream(L): CategoryLabel(L)", '[(1), ("a")]'),
        ("(n, L)", "stream((n, L)): (natural, CategoryLabel(L))", '[(0,1), (0,"a"), (1,1), ...]'),
        ("D.keys()", "stream(D.keys()): CategoryLabel(L)", '[(1), ("a")]'),
        ("(L, L)", "stream((L, L)): (CategoryLabel(L), CategoryLabel(L))",
         '[(1,1), (1,"a"), ("a",1), ...]'),
    ],
    ids=["strings", "repeated", "size", "placeholder", "tuple", "tuple-placeholder",
         "label", "tuple-label", "stream", "labels-product"],
)
def test_key_forms_and_their_domain_texts(keys, key_text, domain):
    p = bq.Problem("p")
    L = p.CategoryLabel("L")
    n = p.Natural("n")
    D = p.Float("D", dict_keys=L)
    names = {"n": n, "L": L, "(n, L)": (n, L), "D.keys()": D.keys(), "(L, L)": (L, L)}
    resolve = lambda k: names.get(k, k) if isinstance(k, str) else k
    keys = tuple(resolve(k) for k in keys) if isinstance(keys, tuple) else resolve(keys)
    x = p.BinaryVar("x", dict_keys=keys)
    assert f"keys={key_text}," in repr(x)
    data = {"L": [1, "a"], "n": 2, "D": {1: 1.0, "a": 2.0}}
    with pytest.raises(ValueError) as outside:
        bq.Compiler.from_problem(p, data, fixed_variables={"x": {("zz",): 1}})
    assert outside.value.error_code == "E-CE0018"
    assert f"outside the keys `{domain}` of decision variable `x`" in plain(outside.value)
    with pytest.raises(ValueError) as scalar:
        bq.Compiler.from_problem(p, data, fixed_variables={"x": 1})
    assert scalar.value.error_code == "E-CE0020"
    assert f"which has keys `{domain}`" in plain(scalar.value)


def labels_product_model(spelling):
    """`x` keyed by every pair of labels of `A` and `B`, written as the pair of labels (`pair`),
    as their product (`product`) or as the product filtered by a predicate that keeps every
    pair (`listed`, whose keys are read one by one): a sum over the pairs in their order and a
    family reading them in the other order."""
    p = bq.Problem("p")
    A, B = p.CategoryLabel("A"), p.CategoryLabel("B")
    pairs = bq.product(A, B)
    keys = {"pair": (A, B), "product": pairs,
            "listed": bq.filter(lambda a, b: a == a, pairs)}[spelling]
    x = p.IntegerVar("x", dict_keys=keys, lower_bound=0, upper_bound=3)
    p += bq.sum(pairs, lambda a, b: x[a, b])
    p += p.Constraint("c", lambda b, a: x[a, b] <= 1, domain=bq.product(B, A))
    return p


def labels_product_outcome(spelling, data, fixed):
    """The instance as `ommx` decodes it (variables, objective, constraints with their
    parameters as maps), or the message refusing the fixed values."""
    try:
        compiler = bq.Compiler.from_problem(labels_product_model(spelling), data,
                                            fixed_variables=fixed)
        inst = compiler.eval_problem(labels_product_model(spelling), **OFF)
    except ValueError as error:
        return error.error_code, plain(error)
    variables = [(v.id, v.name, list(v.subscripts), dict(v.parameters), v.bound.lower,
                  v.bound.upper, v.substituted_value) for v in inst.decision_variables]
    constraints = [(c.id, c.name, list(c.subscripts), dict(c.parameters), str(c.equality),
                    c.function.linear_terms, c.function.constant_term) for c in inst.constraints]
    return variables, inst.objective.linear_terms, constraints


@pytest.mark.parametrize(
    "A, B, fixed",
    [
        (["u", 1, "v"], [2, "w"], {}),
        (["u", 1, "v"], [2, "w"], {"x": {("v", "w"): 1, (1, 2): 0}}),
        (["u"], ["w", 0, "v", 5], {}),
        ([], ["w"], {}),
        ([f"a{i}" for i in range(40)], [f"b{i}" for i in range(30)], {"x": {("a3", "b29"): 1}}),
        (["u", 1, "v"], [2, "w"], {"x": {("zz", "w"): 1}}),
        (["u", 1, "v"], [2, "w"], {"x": {("w", "u"): 1}}),
        (["u", 1, "v"], [2, "w"], {"x": 1}),
    ],
    ids=["mixed", "fixed", "one-first", "empty", "long", "outside", "swapped", "scalar"],
)
def test_keys_over_a_product_of_labels_compile_as_the_same_keys_listed(A, B, fixed):
    # Texts and integers in both labels, an empty label, fixed values in and outside the keys:
    # the same instance (OMMX subscripts, names, lookups in either order) or the same
    # message (which lists the first keys) as the keys read one by one.
    data = {"A": A, "B": B}
    got = labels_product_outcome("listed", data, fixed)
    assert labels_product_outcome("pair", data, fixed) == got
    assert labels_product_outcome("product", data, fixed) == got
    assert isinstance(got[0], list) == (fixed in ({}, {"x": {("v", "w"): 1, (1, 2): 0}},
                                               {"x": {("a3", "b29"): 1}}))


def test_a_dictionary_literal_evaluates_to_its_entries():
    # Once a panic ("Dict evaluation not implemented"): its values, and its keys.
    p = bq.Problem("p")
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x * bq.sum(bq.values({"a": 1.5, "b": 2.5})) + bq.sum(bq.keys({1: 0, 2: 0, 7: 0}))
    assert str(p.eval({}, **OFF).objective) == "Function(4*x0 + 10)"


def label_model(listed=None):
    """Over a category label `L`, or over the labels `listed` written into the model."""
    p = bq.Problem("p")
    L = p.CategoryLabel("L") if listed is None else listed
    c = p.Float("c", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    p += bq.sum(L, lambda l: c[l] * z[l])
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    return p


def linear_forms(inst):
    return inst.objective.linear_terms, [c.function.linear_terms for c in inst.constraints]


# Labels repeated (past the few keys that are looked up ahead) and a dict keyed by them given in
# another order compile as the same labels written as integers do: one variable per label, in
# the order first met, each with its own value.
@pytest.mark.parametrize("count", [3, 40])
def test_string_labels_compile_as_integer_labels(count):
    order = [*range(count), 1, count - 1, 0]
    labels = {"strings": [f"s{i}" for i in order], "integers": order}
    got = {}
    for kind, values in labels.items():
        weights = {label: float(i + 1) for i, label in reversed(list(zip(order, values)))}
        got[kind] = linear_forms(label_model().eval({"L": values, "c": weights}, **OFF))
    assert got["strings"] == got["integers"]
    objective, rows = got["integers"]
    assert objective == {i: float(i + 1) for i in range(count)} and len(rows) == count


# Labels written into the model as a Python list (long lists are kept whole from lowering on,
# very long ones typed in parts at once) compile to the bytes of the same labels given as a
# category label's data.
@pytest.mark.parametrize("count", [63, 64, 65, 300, 70_000])
@pytest.mark.parametrize("kind", ["strings", "integers"])
def test_labels_listed_in_the_model_compile_as_labels_given_as_data(count, kind):
    labels = [f"site-{i}" for i in range(count)] if kind == "strings" else list(range(3, count + 3))
    weights = {label: float(i % 7 + 1) for i, label in enumerate(labels)}
    listed = label_model(labels).eval({"c": weights}, **OFF)
    given = label_model().eval({"L": labels, "c": weights}, **OFF)
    assert listed.to_bytes() == given.to_bytes()
    assert len(listed.constraints) == count


# A family over labels listed in the model has one instance per element, in the list's order,
# repeats included: only a list whose labels are all distinct goes by labels.
@pytest.mark.parametrize("count", [5, 70])
@pytest.mark.parametrize(
    "order",
    [
        lambda n: list(range(n)),
        lambda n: list(reversed(range(n))),
        lambda n: [*range(n), 1],
        lambda n: [n - 1, *range(n)],
        lambda n: [2],
    ],
    ids=["in_order", "reversed", "repeat_last", "repeat_first", "one"],
)
def test_a_family_over_listed_labels_has_an_instance_per_element(count, order):
    labels = [f"s{i}" for i in range(count)]
    domain = [labels[i] for i in order(count)]
    p = bq.Problem("p")
    z = p.BinaryVar("z", dict_keys=labels)
    p += p.Constraint("cap", lambda l: z[l] <= 1, domain=domain)
    inst = p.eval({}, **OFF)
    assert [c.parameters["forall.0"] for c in inst.constraints] == [json.dumps(l) for l in domain]
    assert [c.function.linear_terms for c in inst.constraints] == [
        {labels.index(l): 1.0} for l in domain]
    assert len({c.id for c in inst.constraints}) == len(domain)


class Keys(str):
    """A str of the user's own class."""


def keyed_by(keys, wrap):
    """A variable keyed by `keys` as `wrap` hands them over, summed and bounded over them."""
    p = bq.Problem("p")
    x = p.BinaryVar("x", dict_keys=wrap(keys))
    p += bq.sum(keys, lambda k: x[k])
    p += p.Constraint("one", lambda k: x[k] <= 1, domain=keys)
    return p, x


# A variable keyed by a list of texts has the keys the same texts give through any other
# sequence (which is read as an expression): the same declaration, errors and compiled bytes.
@pytest.mark.parametrize(
    "keys",
    [
        ["a"],
        ["b", "a", "b", "c", "a"],
        [f"k{i}" for i in range(70)] + ["k3", "k0"],
        [Keys("a"), "b", Keys("c")],
        ["\u00e9t\u00e9", "\U0001f600", ""],
    ],
    ids=["one", "repeats", "long_with_repeats", "str_subclass", "unicode"],
)
def test_keys_listed_as_texts_are_those_of_any_sequence(keys):
    listed, x = keyed_by(keys, list)
    other, y = keyed_by(keys, collections.UserList)
    assert repr(x) == repr(y) and x._repr_latex_() == y._repr_latex_()
    assert listed.eval({}, **OFF).to_bytes() == other.eval({}, **OFF).to_bytes()


@pytest.mark.parametrize("keys", [["a", 1], ["a", "\ud800"], [], ["a", None]],
                         ids=["mixed", "lone_surrogate", "empty", "none"])
def test_keys_listed_but_not_texts_fail_as_any_sequence_does(keys):
    failures = []
    for wrap in (list, collections.UserList):
        with pytest.raises(Exception) as caught:
            bq.Problem("p").BinaryVar("x", dict_keys=wrap(keys))
        failures.append((type(caught.value), str(caught.value)))
    assert failures[0] == failures[1]


# A dict keyed by labels listed in the model is checked key by key in any order: in the labels'
# order each key is the one after the last found, a key outside them is refused wherever it is.
@pytest.mark.parametrize(
    "arrange, refused",
    [
        (lambda items: items, None),
        (lambda items: items[::-1], None),
        (lambda items: items[1::2] + items[::2], None),
        (lambda items: [*items, ("zz", 1.0)], "zz"),
        (lambda items: [*items[:30], ("s5x", 2.0), *items[30:]], "s5x"),
        (lambda items: [("s0", 1.0), ("s0x", 2.0), *items[1:]], "s0x"),
    ],
    ids=["in_order", "reversed", "interleaved", "extra_last", "extra_inside", "extra_after_first"],
)
def test_a_dict_over_listed_labels_takes_any_order_and_refuses_other_keys(arrange, refused):
    labels = [f"s{i}" for i in range(70)]
    p = bq.Problem("p")
    c = p.Float("c", dict_keys=labels)
    z = p.BinaryVar("z", dict_keys=labels)
    p += bq.sum(labels, lambda l: c[l] * z[l])
    weights = dict(arrange([(label, float(i + 1)) for i, label in enumerate(labels)]))
    if refused is None:
        objective = p.eval({"c": weights}, **OFF).objective.linear_terms
        assert objective == {i: float(i + 1) for i in range(70)}
        return
    with pytest.raises(ValueError, match="E-TE0501") as raised:
        p.eval({"c": weights}, **OFF)
    assert f"`{refused}`" in plain(raised.value)


def test_labels_alike_but_of_other_types_keep_their_own_values():
    objective, rows = linear_forms(label_model().eval({"L": [1, "1"], "c": {"1": 1.0, 1: 2.0}}, **OFF))
    assert objective == {0: 2.0, 1: 1.0} and len(rows) == 2


@pytest.mark.parametrize(
    "values, weights, code, shown",
    [
        (["a", "b", "c"], {"c": 1.0, "a": 2.0}, "E-CE0016", 'Dict key `String("b")` was not found'),
        ([0, 1, 2], {2: 1.0, 0: 2.0}, "E-CE0016", "Dict key `Constant(Integer(1))` was not found"),
        (["a", "b", "c"], {"c": 1.0, "a": 2.0, "b": 3.0, "d": 4.0}, "E-TE0501",
         "Value `d` is out of the valid range: one of `a`, `b`, `c`"),
        ([0, 1, 2], {2: 1.0, 0: 2.0, 1: 3.0, 3: 4.0}, "E-TE0501",
         "Value `3` is out of the valid range: one of `0`, `1`, `2`"),
    ],
    ids=["string-missing", "integer-missing", "string-extra", "integer-extra"],
)
def test_a_dict_keyed_by_labels_refuses_keys_missing_or_extra(values, weights, code, shown):
    with pytest.raises(ValueError) as refused:
        label_model().eval({"L": values, "c": weights}, **OFF)
    assert refused.value.error_code == code and shown in plain(refused.value)


def compiled_or_refused(values, weights):
    try:
        return label_model().eval({"L": values, "c": weights}, **OFF).to_bytes()
    except Exception as refused:  # the library's own errors, as they are raised
        return type(refused), refused.error_code, plain(refused)


# A dict whose keys are the label's values in their order is read without an index of its own;
# any other dict is read the general way. Each case compiles or is refused exactly as the same
# entries given in the reverse order are (at most one key is wrong, so both orders name it) (70,000 labels: the family is evaluated in parts).
@pytest.mark.parametrize(
    "values, weights",
    [
        (["a", "b", "c"], {"a": 1.0, "b": 2.0, "c": 3.0}),
        ([0, 1, 2], {0: 1.0, 1: 2.0, 2: 3.0}),
        ([f"s{i}" for i in range(70_000)], {f"s{i}": float(i % 7) for i in range(70_000)}),
        (["a", "b", "c"], {"b": 1.0, "a": 2.0, "c": 3.0}),
        (["a", "b", "c"], {"a": 1.0, "b": 2.0}),
        (["a", "b", "c"], {"a": 1.0, "c": 2.0}),
        (["a", "b", "c"], {"a": 1.0, "b": 2.0, "c": 3.0, "d": 4.0}),
        (["a", "b", "c"], {"a": 1.0, "b": 2.0, "d": 4.0}),
        ([0, 1, 2], {0: 1.0, 1.0: 2.0, 2: 3.0}),
        ([0, 1, 2], {0: 1.0, True: 2.0, 2: 3.0}),
        (["0", "1"], {0: 1.0, "1": 2.0}),
        ([0, "1"], {0: 1.0, 1: 2.0}),
        (["a", "b", "c"], {"a": 1.0, "b": "x", "c": 3.0}),
        (["é", "ß", "日本"], {"é": 1.0, "ß": 2.0, "日本": 3.0}),
        (["a", "b", "c"], {"a": 1, "b": -2, "c": 3}),
        (["a", "b", "c"], {"a": 1.0, "b": 2**70, "c": 3.0}),
        (["a", "b", "c"], {"a": 1.0, "b": np.float64(2.5), "c": True}),
        (["a", "b", "c"], {"a": 1.0, "b": float("nan"), "c": 3.0}),
        ([0, 2**62, -1], {0: 1.0, 2**62: 2.0, -1: 3.0}),
    ],
    ids=["strings", "integers", "in-parts", "other-order", "missing-last", "missing-middle",
         "extra", "other-key", "float-key", "bool-key", "integer-for-string",
         "integer-for-string-after-one", "bad-value", "non-ascii", "integer-values",
         "large-integer-value", "numpy-and-bool-values", "nan-value", "large-integer-keys"],
)
def test_a_dict_in_label_order_compiles_as_the_same_entries_in_another_order(values, weights):
    in_another_order = dict(reversed(weights.items()))
    assert compiled_or_refused(values, weights) == compiled_or_refused(values, in_another_order)


def typed_label_model(declare):
    p = bq.Problem("p")
    L = p.CategoryLabel("L")
    c = declare(p, L)
    z = p.BinaryVar("z", dict_keys=L)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    return p


def typed_compiled_or_refused(declare, weights):
    try:
        values = {"L": ["a", "b", "c"], "c": weights}
        return typed_label_model(declare).eval(values, **OFF).to_bytes()
    except Exception as refused:  # the library's own errors, as they are raised
        return type(refused), refused.error_code, plain(refused)


# Numbers in their label's order are converted to the element type (and checked) as the same
# entries in another order are, each read its own way.
@pytest.mark.parametrize(
    "declare, weights, compiles",
    [
        (lambda p, L: p.Integer("c", dict_keys=L), {"a": 1, "b": -2.0, "c": 3}, True),
        (lambda p, L: p.Integer("c", dict_keys=L), {"a": 1, "b": 2.5, "c": 3}, False),
        (lambda p, L: p.Binary("c", dict_keys=L), {"a": 1, "b": 0.0, "c": 1}, True),
        (lambda p, L: p.Binary("c", dict_keys=L), {"a": 1, "b": 2, "c": 1}, False),
        (lambda p, L: p.Natural("c", dict_keys=L, less_than=3), {"a": 0, "b": 2, "c": 1}, True),
        (lambda p, L: p.Natural("c", dict_keys=L, less_than=3), {"a": 0, "b": 3, "c": 1}, False),
        (lambda p, L: p.Natural("c", dict_keys=L), {"a": 0, "b": -1, "c": 1}, False),
    ],
    ids=["integer", "integer-refuses-fraction", "binary", "binary-refuses-two", "bounded",
         "bounded-refuses-bound", "natural-refuses-negative"],
)
def test_numbers_in_label_order_convert_to_their_type_as_in_another_order(declare, weights,
                                                                           compiles):
    in_another_order = dict(reversed(weights.items()))
    got = typed_compiled_or_refused(declare, weights)
    assert isinstance(got, bytes) == compiles
    assert got == typed_compiled_or_refused(declare, in_another_order)


def listed_compiled_or_refused(declare, labels, weights):
    p = bq.Problem("p")
    c = declare(p, labels)
    z = p.BinaryVar("z", dict_keys=labels)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=labels)
    try:
        return p.eval({"c": weights}, **OFF).to_bytes()
    except Exception as refused:  # the library's own errors, as they are raised
        return type(refused), refused.error_code, plain(refused)


def replaced(weights, at, key=None, value=None):
    items = list(weights.items())
    old_key, old_value = items[at]
    items[at] = (old_key if key is None else key, old_value if value is None else value)
    return dict(items)


LISTED = [f"s{i}" for i in range(5000)]
LISTED_WEIGHTS = {label: float(i % 7 + 1) for i, label in enumerate(LISTED)}
FLOAT = lambda p, keys: p.Float("c", dict_keys=keys)  # noqa: E731
INTEGER = lambda p, keys: p.Integer("c", dict_keys=keys)  # noqa: E731


# Many texts listed in the model as a dict's keys: a dict in their order is read as numbers over
# labels are, any other the general way; each compiles or is refused as the same entries in the
# reverse order are, and an accepted dict as the same labels given as a category label's data.
@pytest.mark.parametrize(
    "declare, weights",
    [
        (FLOAT, LISTED_WEIGHTS),
        (INTEGER, {label: i % 5 for i, label in enumerate(LISTED)}),
        (INTEGER, replaced({label: i % 5 for i, label in enumerate(LISTED)}, 4000, value=2.5)),
        (FLOAT, replaced(LISTED_WEIGHTS, 2500, value="x")),
        (FLOAT, replaced(LISTED_WEIGHTS, 4999, key="s4999x")),
        (FLOAT, replaced(LISTED_WEIGHTS, 0, key=0)),
        (FLOAT, dict(list(LISTED_WEIGHTS.items())[:-1])),
        (FLOAT, {**LISTED_WEIGHTS, "extra": 1.0}),
        (FLOAT, replaced(LISTED_WEIGHTS, 10, value=float("nan"))),
        (FLOAT, replaced(LISTED_WEIGHTS, 10, value=-0.0)),
    ],
    ids=["floats", "integers", "integer-refuses-fraction", "bad-value", "other-key",
         "integer-key", "missing-last", "extra", "nan-value", "negative-zero"],
)
def test_a_dict_over_many_listed_texts_compiles_as_in_another_order(declare, weights):
    got = listed_compiled_or_refused(declare, LISTED, weights)
    assert got == listed_compiled_or_refused(declare, LISTED, dict(reversed(weights.items())))
    if isinstance(got, bytes) and declare is FLOAT:
        given = label_model().eval({"L": LISTED, "c": weights}, **OFF).to_bytes()
        assert label_model(LISTED).eval({"c": weights}, **OFF).to_bytes() == given


def over_listed_keys(keys, domain):
    """Two variables and a placeholder keyed by the texts `keys` written into the model, summed
    and bounded over the labels `domain` written into it too."""
    p = bq.Problem("p")
    c = p.Float("c", dict_keys=keys)
    x = p.BinaryVar("x", dict_keys=keys)
    y = p.BinaryVar("y", dict_keys=keys)
    p += bq.sum(domain, lambda l: x[l]) + bq.sum(domain, lambda l: c[l] * y[l])
    p += p.Constraint("one", lambda l: x[l] <= 1, domain=domain)
    p += p.Constraint("weighted", lambda l: c[l] * y[l] <= 1, domain=domain)
    p += p.Constraint("both", lambda l: c[l] * x[l] + 2 * y[l] <= 1, domain=domain)
    # A sum over the list in each instance of a family.
    p += p.Constraint("total", lambda i: bq.sum(domain, lambda l: c[l] * x[l]) <= i + 1,
                      domain=3)
    return p


def expected_over_listed_keys(keys, domain, weights):
    """The objective's and the constraints' terms of over_listed_keys, written out."""
    x = {k: i for i, k in enumerate(keys)}
    y = {k: len(keys) + i for i, k in enumerate(keys)}
    objective = collections.Counter()
    for l in domain:
        objective[x[l]] += 1.0
        objective[y[l]] += weights[l]
    rows = {"one": [{x[l]: 1.0} for l in domain], "weighted": [{y[l]: weights[l]} for l in domain],
            "both": [{x[l]: weights[l], y[l]: 2.0} for l in domain]}
    total = collections.Counter()
    for l in domain:
        total[x[l]] += weights[l]
    rows["total"] = [dict(total)] * 3
    return dict(objective), rows


# Texts listed as the keys of variables and of a placeholder, and a sum and families over a
# list of them (long lists meet each key by its label's position when the list holds the keys in
# their order) compile to the terms the keys' positions give, whatever the list's order, repeats
# or length, and the dict's order.
@pytest.mark.parametrize("count", [100, 3000])
@pytest.mark.parametrize(
    "domain_of",
    [
        lambda keys: keys,
        lambda keys: keys[::-1],
        lambda keys: keys[1::2] + keys[::2],
        lambda keys: [*keys, keys[5]],
        lambda keys: keys[: len(keys) - 1],
        lambda keys: keys[1:],
    ],
    ids=["in_order", "reversed", "interleaved", "repeat", "all_but_last", "all_but_first"],
)
@pytest.mark.parametrize("dict_order", ["keys", "reversed"])
def test_sums_and_families_over_listed_keys_meet_each_key(count, domain_of, dict_order):
    keys = [f"k{i}" for i in range(count)]
    weights = {k: float(i % 5 + 1) for i, k in enumerate(keys)}
    given = dict(reversed(weights.items())) if dict_order == "reversed" else weights
    domain = domain_of(keys)
    inst = over_listed_keys(keys, domain).eval({"c": given}, **OFF)
    rows = collections.defaultdict(list)
    for constraint in inst.constraints:
        rows[constraint.name].append(constraint.function.linear_terms)
    got = (inst.objective.linear_terms, dict(rows))
    assert got == expected_over_listed_keys(keys, domain, weights)


# A compiler keeps the label sets of listed texts for all its compilations: compiled twice, and
# with other data, a model over them compiles as a fresh compiler does.
def test_a_compiler_over_listed_keys_compiles_alike_each_time():
    keys = [f"k{i}" for i in range(200)]
    p = over_listed_keys(keys, keys)
    first = {"c": {k: 1.0 for k in keys}}
    second = {"c": {k: float(i) for i, k in enumerate(keys)}}
    compiler = bq.Compiler.from_problem(p, first)
    once = compiler.eval_problem(p, **OFF).to_bytes()
    assert compiler.eval_problem(p, **OFF).to_bytes() == once
    assert once == p.eval(first, **OFF).to_bytes()
    other = bq.Compiler.from_problem(p, second)
    assert other.eval_problem(p, **OFF).to_bytes() == p.eval(second, **OFF).to_bytes() != once
