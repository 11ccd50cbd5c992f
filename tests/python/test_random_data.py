"""Random instance data: `Problem.generate_random_dataset` and `generate_random_instance`."""

import builtins

import numpy
import pytest

import brevanquist as bq
from child_process import MEGABYTES, SECONDS, STATUS_BYTES, expect_clean_exit
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

OFF = {"constraint_detection": False}
SEED_123_C = [
    0.9391445850004434, -0.06511935276658232, -0.7460324048682914, -0.3244370577929385,
    0.9998145067841699, -0.24407534521565966, 0.31329468992315457, 0.5220645290926087,
    -0.12919360384851108, 0.30443086831711375, 0.531258381213684,
]


def traceback_lines(exc):
    lines = str(exc).split("\n")
    return lines[: lines.index("")] if "" in lines else lines


def sized_vector():
    p = bq.Problem("p")
    N = p.Natural("N")
    c = p.Float("c", shape=(N,))
    return p, N, c


SIZED_OPTIONS = {"N": {"value": range(10, 20)}, "c": {"value": bq.generation.closed(-1.0, 1.0)}}


def test_the_documented_seed_gives_the_documented_data():
    p, _, _ = sized_vector()
    data = p.generate_random_dataset(options=SIZED_OPTIONS, seed=123)
    assert list(data) == ["N", "c"]
    assert data["N"] == 11 and type(data["N"]) is int
    assert isinstance(data["c"], numpy.ndarray) and data["c"].dtype == numpy.float64
    assert data["c"].tolist() == SEED_123_C


def test_drawn_arrays_belong_to_the_caller():
    p, _, _ = sized_vector()
    data = p.generate_random_dataset(options=SIZED_OPTIONS, seed=123)
    data["c"][0] = 42.0  # writable, and shared with nothing
    assert p.generate_random_dataset(options=SIZED_OPTIONS, seed=123)["c"].tolist() == SEED_123_C


def test_a_shape_is_drawn_after_what_it_names_whatever_the_declaration_order():
    p = bq.Problem("p")
    N = p.Placeholder("N", dtype=bq.DataType.NATURAL)
    f = p.NamedExpr("f", N + 1)
    c = p.Float("c", shape=(f, 2))
    for seed in range(5):
        data = p.generate_random_dataset(seed=seed)
        assert data["c"].shape == (data["N"] + 1, 2)


def test_same_arguments_same_data_by_position_or_keyword():
    p, _, _ = sized_vector()
    first = p.generate_random_dataset({"value": (0, 1)}, SIZED_OPTIONS, 7)
    second = p.generate_random_dataset(default={"value": (0, 1)}, options=SIZED_OPTIONS, seed=7)
    assert first["N"] == second["N"] and first["c"].tolist() == second["c"].tolist()
    assert p.generate_random_dataset(seed=8)["c"].tolist() != p.generate_random_dataset(seed=9)["c"].tolist()
    unseeded = p.generate_random_dataset()  # seeded from the operating system
    assert 0 <= unseeded["N"] <= 5


def test_built_in_defaults_per_kind():
    p = bq.Problem("p")
    p.Float("f", shape=(200,))
    p.Integer("i", shape=(200,))
    p.Natural("n", shape=(200,))
    p.Binary("b", shape=(200,))
    p.Float("free", ndim=2)
    data = p.generate_random_dataset(seed=3)
    assert data["f"].dtype == numpy.float64 and data["f"].min() >= -5 and data["f"].max() <= 5
    # integers are truncated reals: 0 collects all of (-1, 1) and 5 never occurs
    assert data["i"].dtype == numpy.int64 and set(data["i"].tolist()) <= set(range(-5, 5))
    assert set(data["n"].tolist()) <= set(range(0, 6))
    assert set(data["b"].tolist()) == {0, 1}
    assert all(1 <= length <= 5 for length in data["free"].shape)


def test_an_own_entry_replaces_the_defaults_as_a_whole():
    p = bq.Problem("p")
    p.Float("x", shape=(100,))
    p.Float("y", shape=(100,))
    data = p.generate_random_dataset(default={"value": (100, 200)}, options={"y": {"size": 3}}, seed=1)
    assert data["x"].min() >= 100
    assert data["y"].min() >= -5 and data["y"].max() <= 5  # the built-in value range, not the default's


def test_options_for_undeclared_names_are_ignored():
    p, _, _ = sized_vector()
    data = p.generate_random_dataset(options={**SIZED_OPTIONS, "nothing": {"value": 3}}, seed=123)
    assert data["c"].tolist() == SEED_123_C


def test_a_natural_without_upper_end_is_never_negative():
    p = bq.Problem("p")
    p.Natural("n", shape=(500,))
    data = p.generate_random_dataset(options={"n": {"value": (0, None)}}, seed=11)
    assert data["n"].min() >= 0
    assert data["n"].max() > 2**50  # drawn over the whole signed range


def test_labels_come_first_and_hold_their_lists():
    p = bq.Problem("p")
    N = p.Natural("N")
    C = p.CategoryLabel("C")
    D = p.CategoryLabel("D")
    data = p.generate_random_dataset(options={"D": {"keys": ("X", "X", "Y")}, "C": {"size": 3}}, seed=2)
    assert list(data) == ["C", "D", "N"]
    assert data["C"] == ["C_0", "C_1", "C_2"]
    assert data["D"] == ["X", "X", "Y"]


def test_a_label_without_keys_or_size_gets_one_to_five_labels():
    p = bq.Problem("p")
    p.CategoryLabel("L")
    for seed in range(10):
        labels = p.generate_random_dataset(options={"L": {}}, seed=seed)["L"]
        assert 1 <= len(labels) <= 5 and labels == [f"L_{i}" for i in range(len(labels))]


def test_repeated_labels_are_dictionary_keys_once_and_drawn_once_as_values():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    p.TotalDict("t", dtype=bq.DataType.FLOAT, dict_keys=C)
    p.PartialDict("pd", dtype=bq.DataType.FLOAT, dict_keys=C)
    p.Placeholder("s", dtype=C, shape=(300,))
    options = {"C": {"keys": ["X", "X", "Y"]}, "pd": {"size": 10}}
    data = p.generate_random_dataset(options=options, seed=4)
    assert sorted(data["t"]) == ["X", "Y"] and sorted(data["pd"]) == ["X", "Y"]
    assert set(data["s"].tolist()) == {"X", "Y"}
    # the total dictionary drew three values: its second X replaced the first
    only_x = p.generate_random_dataset(options={"C": {"keys": ["X"]}, "pd": {"size": 10}}, seed=4)
    assert data["t"]["X"] != only_x["t"]["X"]


def test_partial_dictionaries_choose_distinct_keys_or_take_the_given_ones():
    p = bq.Problem("p")
    p.PartialDict("d", dtype=bq.DataType.NATURAL, dict_keys=50)
    picked = p.generate_random_dataset(options={"d": {"size": 7}}, seed=5)["d"]
    assert len(picked) == 7 and all(0 <= k < 50 for k in picked)
    assert list(picked) != sorted(picked)  # drawn in a random order
    full = p.generate_random_dataset(seed=5)["d"]
    assert list(full) == list(range(50))  # no size: every key
    given = p.generate_random_dataset(options={"d": {"keys": ["q", "r", "q"], "size": 1}}, seed=5)["d"]
    assert list(given) == ["q", "r"]  # given keys are taken as they are, size ignored


def test_a_size_above_the_number_of_labels_takes_every_label():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=C)
    orders = set()
    for seed in range(8):
        d = p.generate_random_dataset(options={"C": {"keys": ["a", "b", "c"]}, "d": {"size": 10}}, seed=seed)["d"]
        assert sorted(d) == ["a", "b", "c"]
        orders.add(tuple(d))
    assert len(orders) > 1  # in a random order


def test_tuple_keys_vary_the_last_position_fastest():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    p.TotalDict("t", dtype=bq.DataType.BINARY, dict_keys=(2, C))
    data = p.generate_random_dataset(options={"C": {"keys": ["a", "b"]}}, seed=6)
    assert list(data["t"]) == [(0, "a"), (0, "b"), (1, "a"), (1, "b")]


def key_sets(p):
    N = p.Natural("N")
    C = p.CategoryLabel("C")
    x = p.Natural("x", shape=(3,))
    return N, C, x


@pytest.mark.parametrize("dict_keys, keys", [
    (lambda N, C, x: (N, 2), [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1)]),
    (lambda N, C, x: bq.range(N), [0, 1, 2]),
    (lambda N, C, x: bq.range(1, N), [1, 2]),
    (lambda N, C, x: bq.product(bq.range(2), C), [(0, "a"), (0, "b"), (1, "a"), (1, "b")]),
    (lambda N, C, x: ["u", "v"], ["u", "v"]),
    (lambda N, C, x: (["u", "v"], 2), [("u", 0), ("u", 1), ("v", 0), ("v", 1)]),
    (lambda N, C, x: [4, 1, 4], [4, 1]),
    (lambda N, C, x: x, [5, 7, 6]),
], ids=["tuple", "range", "range from 1", "product", "strings", "strings and size", "list", "values"])
@pytest.mark.parametrize("kind", ["TotalDict", "PartialDict"])
def test_key_sets_written_as_expressions_give_their_elements(dict_keys, keys, kind):
    # An expression's elements are evaluated against the data drawn before it.
    p = bq.Problem("p")
    N, C, x = key_sets(p)
    d = getattr(p, kind)("d", dtype=bq.DataType.FLOAT, dict_keys=dict_keys(N, C, x))
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    p += bq.sum(d) * y
    options = {"N": {"value": bq.generation.closed(3.0, 3.0)}, "C": {"keys": ["a", "b"]},
               "x": {"value": bq.generation.closed(5.0, 8.0)}}
    data = p.generate_random_dataset(options=options, seed=2)
    if dict_keys(N, C, x) is x:
        keys = list(dict.fromkeys(data["x"].tolist()))
    assert list(data["d"]) == keys
    assert p.generate_random_instance(options=options, seed=2).objective is not None
    if kind == "PartialDict":
        sized = p.generate_random_dataset(options=dict(options, d={"size": 2}), seed=2)["d"]
        assert len(sized) == min(2, len(keys)) and set(sized) <= set(keys)


def test_binary_keys_are_zero_and_one():
    p = bq.Problem("p")
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=bq.DataType.BINARY)
    assert list(p.generate_random_dataset(seed=1)["d"]) == [0, 1]


@pytest.mark.parametrize("dict_keys, text", [
    (str, "String"), (int, "integer"), (bq.DataType.NATURAL, "natural"), ((2, str), "(2, String)"),
])
def test_keys_without_an_end_are_refused_by_placeholder_unless_given(dict_keys, text):
    p = bq.Problem("p")
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=dict_keys)
    error = generation_error(p, seed=1)
    assert type(error) is bq.ModelingError and error.error_code == "E-IG0005"
    assert f"Cannot generate the keys of placeholder `d`: its key set `{text}` has no end." in message(error)
    assert traceback_lines(error)[1:] == ["    while generating placeholder value,"]
    given = p.generate_random_dataset(options={"d": {"keys": ["k"]}}, seed=1)["d"]
    assert list(given) == ["k"]


def test_a_deep_jagged_placeholder_is_refused_at_once():
    # Lengths of 1 to 3 over 34 levels make some 2^35 lists and leaves: refused before any
    # draw, by the bytes expected, in a fraction of a second and of memory.
    output = expect_clean_exit(STATUS_BYTES + """
import time
import brevanquist as bq
p = bq.Problem("p")
p.Float("J", jagged=True, ndim=34)
started = time.perf_counter()
try:
    p.generate_random_dataset(default={"size": (1, 4)}, seed=1)
except MemoryError as error:
    print(type(error).__name__, error)
print(time.perf_counter() - started < {SECONDS}, status_bytes("VmHWM") < {MEGABYTES} * 2**20)
""".replace("{SECONDS}", str(SECONDS)).replace("{MEGABYTES}", str(MEGABYTES)), timeout=60)
    refusal, bounded = output.split("\n")[:2]
    assert refusal.startswith(
        "MemoryError cannot allocate random data for placeholder `J`: 34359738367 elements expected (")
    assert bounded == "True True"


def test_jagged_arrays_and_tuple_elements():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    p.Float("j", ndim=2, jagged=True)
    p.Placeholder("pair", dtype=(bq.DataType.NATURAL, C))
    data = p.generate_random_dataset(options={"C": {"keys": ["a"]}, "j": {"size": (2, 4)}}, seed=7)
    assert isinstance(data["j"], list) and 2 <= len(data["j"]) < 4
    assert all(isinstance(row, list) and 2 <= len(row) < 4 for row in data["j"])
    assert data["pair"][1] == "a" and 0 <= data["pair"][0] <= 5


def test_elements_without_values_give_empty_collections_where_lengths_are_free():
    p = bq.Problem("p")
    K = p.Natural("K")
    p.Natural("free", less_than=K, ndim=2)
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=K)
    data = p.generate_random_dataset(options={"K": {"value": 0}, "d": {"size": (0, 3)}}, seed=1)
    assert data["free"].shape == (0, 0) and data["d"] == {}


def generation_error(p, **kwargs):
    return raised(p.generate_random_dataset, **kwargs)


def test_an_empty_natural_range_element_names_its_bound():
    p = bq.Problem("p")
    K = p.Natural("K")
    p.Natural("x", less_than=K, shape=(3,))
    error = generation_error(p, options={"K": {"value": 0}}, seed=1)
    assert type(error) is bq.ModelingError and error.error_code == "E-IG0000"
    assert traceback_lines(error) == [
        "Traceback (most recent last):",
        "    while generating placeholder value,",
        "    while generating array value,",
    ]
    assert "make sure that the expression `K` specifying the upper bound" in message(error)


def test_a_label_needs_options_even_with_a_default():
    p = bq.Problem("p")
    p.CategoryLabel("C")
    error = generation_error(p, default={"size": 2}, seed=1)
    assert type(error) is bq.CompileError and error.error_code == "E-CE0003"
    assert "Missing value for category label `C`." in message(error)


@pytest.mark.parametrize(
    "declare, options, cls, code, text, steps",
    [
        (lambda p: p.CategoryLabel("C"), {"C": {"size": (3, 3)}}, bq.ModelingError, "E-IG0003",
         "Cannot generate a random collection: the size range hint `[3, 3)` is empty.",
         ["while generating category label `C`,"]),
        (lambda p: p.Float("x", ndim=1), {"x": {"size": (0, 0)}}, bq.ModelingError, "E-IG0003",
         "the size range hint `[0, 0)` is empty", ["while generating placeholder value,", "while generating array value,"]),
        (lambda p: p.Natural("n"), {"n": {"value": bq.generation.closed(0.2, 0.8)}}, bq.ModelingError, "E-IG0002",
         "Cannot generate a random scalar of type `natural`: the value range hint `[0.2, 0.8]` contains no value of that type",
         ["while generating placeholder value,", "while generating value of type `natural`,"]),
        (lambda p: p.Binary("b", shape=(2,)), {"b": {"value": (float("nan"), None)}}, bq.ModelingError, "E-IG0002",
         "of type `binary`: the value range hint `[NaN, inf)`", ["while generating placeholder value,", "while generating array value,"]),
        (lambda p: p.Float("f"), {"f": {"value": bq.generation.value.closed(float("-inf"), float("inf"))}},
         bq.TypeError, "E-TE0500", "", ["while generating placeholder value,", "while generating value of type `float`,"]),
        (lambda p: p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=4), {"d": {"size": (5, 5)}}, bq.ModelingError,
         "E-IG0003", "the size range hint `[5, 5)` is empty", ["while generating placeholder value,"]),
    ],
)
def test_generation_failures(declare, options, cls, code, text, steps):
    p = bq.Problem("p")
    declare(p)
    error = generation_error(p, options=options, seed=1)
    assert isinstance(error, cls) and error.error_code == code
    assert text in message(error)
    assert traceback_lines(error)[1:] == [f"    {step}" for step in steps]
    assert "defined at" not in str(error)


def test_a_partial_dict_of_elements_without_values_fails_when_it_needs_one():
    p = bq.Problem("p")
    K = p.Natural("K")
    p.Natural("d", less_than=K, dict_keys=3, partial_dict=True)
    error = generation_error(p, options={"K": {"value": 0}, "d": {"size": (1, 3)}}, seed=1)
    assert error.error_code == "E-IG0000"
    assert traceback_lines(error)[1:] == [
        "    while generating placeholder value,", "    while generating value of type `RangeNat<0>`,"]


def test_a_sized_partial_dict_makes_only_its_chosen_keys():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=(2**40, C, 2**20))
    data = p.generate_random_dataset(options={"C": {"keys": ["a", "b"]}, "d": {"size": 3}}, seed=1)
    assert len(data["d"]) == 3
    assert all(0 <= i < 2**40 and c in ("a", "b") and 0 <= j < 2**20 for i, c, j in data["d"])


def test_collections_too_large_to_hold_are_refused_by_name():
    p = bq.Problem("p")
    p.Float("x", ndim=1)
    p.Float("y", ndim=3)
    error = generation_error(p, options={"x": {"size": (2**62, None)}}, seed=1)
    assert type(error) is builtins.MemoryError
    assert str(error).startswith("cannot allocate random data for placeholder `x`: ")
    error = generation_error(p, options={"x": {"size": 1}, "y": {"size": (2**40, None)}}, seed=1)
    assert str(error) == (
        "cannot allocate random data for placeholder `y`: more than 18446744073709551615 elements")
    p = bq.Problem("q")
    p.CategoryLabel("C")
    error = generation_error(p, options={"C": {"size": (2**62, None)}}, seed=1)
    assert type(error) is builtins.MemoryError and "category label `C`" in str(error)
    # every key of a dictionary beyond what a dictionary holds
    p = bq.Problem("r")
    p.TotalDict("t", dtype=bq.DataType.FLOAT, dict_keys=2**40)
    error = generation_error(p, seed=1)
    assert type(error) is builtins.MemoryError
    assert str(error) == "cannot allocate random data for placeholder `t`: 1099511627776 elements"
    # keys beyond 64 bits, even when only one is wanted
    p = bq.Problem("s")
    p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=(2**40, 2**40))
    error = generation_error(p, options={"d": {"size": 1}}, seed=1)
    assert str(error) == (
        "cannot allocate random data for placeholder `d`: more than 18446744073709551615 elements")


@pytest.mark.parametrize(
    "kwargs, cls, note",
    [
        ({"default": None}, builtins.ValueError, "default"),
        ({"default": {"size": -1}}, builtins.TypeError, "default"),
        ({"options": None}, builtins.TypeError, "options"),
        ({"options": {"c": {"value": "x"}}}, builtins.TypeError, "options"),
        ({"seed": -1}, builtins.OverflowError, "seed"),
        ({"seed": 2**64}, builtins.OverflowError, "seed"),
        ({"seed": 1.0}, builtins.TypeError, "seed"),
    ],
)
def test_arguments_are_read_with_their_notes(kwargs, cls, note):
    p, _, _ = sized_vector()
    error = raised(p.generate_random_dataset, **kwargs)
    assert type(error) is cls and error.__notes__ == [f"while processing '{note}'"]


def test_seed_accepts_any_index_and_none():
    p, _, _ = sized_vector()
    assert p.generate_random_dataset(options=SIZED_OPTIONS, seed=numpy.uint64(123))["N"] == 11
    assert p.generate_random_dataset(seed=None)["N"] >= 0


def test_items_after_the_last_placeholder_are_never_evaluated():
    p = bq.Problem("p")
    N = p.Natural("N")
    c = p.Float("c", shape=(N,))
    p.NamedExpr("late", c[N + 5])  # out of bounds whenever it is evaluated
    data = p.generate_random_dataset(seed=1)
    assert len(data["c"]) == data["N"]


def test_decision_variables_and_expressions_over_them_draw_nothing():
    plain, _, _ = sized_vector()
    p, N, _ = sized_vector()
    x = p.ContinuousVar("x", shape=(N,), lower_bound=0, upper_bound=N)
    p.NamedExpr("total", bq.sum(N, lambda i: x[i]))
    first = plain.generate_random_dataset(options=SIZED_OPTIONS, seed=123)
    assert list(p.generate_random_dataset(options=SIZED_OPTIONS, seed=123)) == ["N", "c"]
    assert p.generate_random_dataset(options=SIZED_OPTIONS, seed=123)["c"].tolist() == first["c"].tolist()


def label_problem():
    p = bq.Problem("p")
    C = p.CategoryLabel("C")
    N = p.Natural("N")
    w = p.TotalDict("w", dtype=bq.DataType.FLOAT, dict_keys=C)
    x = p.BinaryVar("x", dict_keys=C)
    y = p.ContinuousVar("y", shape=(N,), lower_bound=0, upper_bound=N)
    p += bq.sum(C, lambda c: w[c] * x[c]) + bq.sum(N, lambda i: y[i])
    p += p.Constraint("one", bq.sum(C, lambda c: x[c]) == 1)
    return p


def test_an_instance_is_the_dataset_compiled_as_eval_compiles_it():
    p = label_problem()
    options = {"C": {"size": 4}, "N": {"value": (2, 6)}}
    for seed, detection in ((1, OFF), (2, OFF), (3, {}), (4, {"constraint_detection": True})):
        instance = p.generate_random_instance(options=options, seed=seed, **detection)
        expected = p.eval(p.generate_random_dataset(options=options, seed=seed), **detection)
        assert instance.to_bytes() == expected.to_bytes()


def test_an_instance_takes_the_arguments_of_eval():
    p = label_problem()
    options = {"C": {"keys": ["a", "b"]}, "N": {"value": 3}}
    fixed = p.generate_random_instance({}, options, 1, {"y": {(0,): 1.5}}, True, False)
    assert fixed.to_bytes() == p.eval(p.generate_random_dataset(options=options, seed=1),
                                      fixed_variables={"y": {(0,): 1.5}}, prune_unused_dec_vars=True,
                                      **OFF).to_bytes()
    error = raised(p.generate_random_instance, options=options, seed=1, fixed_variables=5, **OFF)
    assert error.__notes__ == ["while processing 'fixed_variables'"]
    error = raised(p.generate_random_instance, options=options, seed=1, prune_unused_dec_vars=None, **OFF)
    assert error.__notes__ == ["while processing 'prune_unused_dec_vars'"]
    error = raised(p.generate_random_instance, options=options, seed=1, constraint_detection=3)
    assert error.__notes__ == ["while processing 'constraint_detection'"]


def test_generation_errors_surface_from_generate_random_instance_too():
    p = label_problem()
    error = raised(p.generate_random_instance, seed=1, **OFF)
    assert type(error) is bq.CompileError and error.error_code == "E-CE0003"
