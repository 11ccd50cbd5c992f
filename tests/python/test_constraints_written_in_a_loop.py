"""Constraints of one comparison written one per row in a Python loop take their typing from the
row before and their lowered sides from the constraint compiled before when the two differ only
in their numbers. Each case is built and compiled with those roads and with the general road
only (the test-only switch): the two must agree in everything they show, each definition's
text, LaTeX and error, and the instance bytes or the compile error, detection on and off."""

import inspect
import sys
import threading

import numpy as np
import pytest

import brevanquist as bq

from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

# Each case: the rows' values, and the comparison of row r (x: (m, 3) binaries, z: (m,) integers).
CASES = {
    # 0 and 1 type as binaries, 2 and above as naturals, negatives as integers
    "integers crossing their classes": ([0, 1, 2, 3, -1, -2, 5, 0],
                                        lambda x, z, r: z[abs(r)] - r * x[abs(r), 0] <= r),
    "an index equal to a coefficient": ([4, 5, 6, 5, 4],
                                        lambda x, z, r: z[r] - 5 * x[r, 1] <= 5),
    "floats, signed zeros and repeats": ([1.5, 0.0, -0.0, 2.5, 2.5, -3.25, 1.5],
                                         lambda x, z, r: r * x[1, 0] + r * z[2] >= r - 1.0),
    "NumPy coefficients": (list(np.array([2.0, 0.5, -1.0, 2.0])) + list(np.array([3, -4, 0])),
                           lambda x, z, r: r * x[2, 1] - z[1] * r <= -(r * x[0, 2])),
    "a node shared by the sides": (range(4), lambda x, z, r: share(x[r, 0], r)),
    "rows past the data": (range(2, 8), lambda x, z, r: x[r, 0] + z[r] <= 1),
    "a row that does not type": ([0, 1, 0.5, 2], lambda x, z, r: x[r, 0] <= 1),
    "a row of another shape": (range(5), lambda x, z, r: x[r, 0] <= 1 if r != 2 else
                               x[r, 0] + x[r, 1] <= 1),
    "a truth value": ([True, False, True], lambda x, z, r: x[0, 0] * r <= 1),
    # a literal's kind changing at one place: each kind typed from a row of its own, its rows
    # read at the places of the body lowered for it
    "integers and floats in turn at one place": ([1, 2.5, 3, 0.5, 4, -1.5, 2, 2.0, 5, 0.0, 0],
                                                 lambda x, z, r: r * x[1, 0] + z[2] <= 1),
    # a loop body defining a few rows in turn: each typed from the last row of its kind
    "rows of a few kinds in turn": (range(-2, 10), lambda x, z, r: (
        x[abs(r) % 6, 0] + z[abs(r) % 6] <= r,
        z[abs(r) % 6] - 2.5 * r * x[abs(r) % 6, 1] >= -r,
        x[abs(r) % 6, 2] <= 1)[r % 3]),
    # one kind every other row and ten others in turn between them, more than are kept: the
    # shapes of kinds still kept for their typing are let go of first, and derived again
    "more kinds in turn than are kept": (range(44), lambda x, z, r: x[r % 6, 0] <= 1 if r % 2 == 0
                                         else (x[r % 6, 0] + z[r % 6] <= r, z[r % 6] >= r,
                                               x[r % 6, 1] <= 1, x[r % 6, 2] >= 0,
                                               z[r % 6] - x[r % 6, 0] == r, 2 * z[r % 6] <= r,
                                               x[r % 6, 1] + x[r % 6, 2] <= 1,
                                               z[r % 6] + 1 >= r, -z[r % 6] <= r,
                                               x[r % 6, 0] - x[r % 6, 2] <= 0)[r // 2 % 10]),
    # one shape under each sense in turn: each row's sense its own
    "senses in turn": (range(7), lambda x, z, r: (x[r % 4, 0] + z[r % 4] <= r,
                                                  x[r % 4, 0] + z[r % 4] == r,
                                                  x[r % 4, 0] + z[r % 4] >= r)[r % 3]),
    # rows that detection reads as at-most-one and one-hot sets, under each sense in turn: one
    # family of rows whose equalities differ row after row, read for the hints
    "sets of binaries under each sense in turn": (range(11), lambda x, z, r: (
        x[r % 6, 0] + x[r % 6, 1] <= 1,
        x[r % 6, 0] + x[r % 6, 1] + x[r % 6, 2] == 1,
        -x[r % 6, 1] - x[r % 6, 2] >= -1,
        x[r % 6, 0] + x[r % 6, 2] == 1)[r % 4]),
    # values that come back at one place of a row (a node in the rows of its edges, a colour in
    # a loop over them, a number of a few values), signed zeros and NaN among them: rows sharing
    # what they have in common, each with its own numbers
    "values coming back at one place": (
        [(u, v, c, d) for u, v in [(0, 1), (0, 2), (1, 2), (0, 1)] for c in range(3)
         for d in ([0.0, -0.0, float("nan"), 2.5][(u + v + c) % 4],)],
        lambda x, z, r: x[r[0], r[2]] + x[r[1], r[2]] + r[3] * z[r[2]] <= r[2] + r[3]),
    # more values at one place than the rows before keep: the values kept meet one another
    "many values at one place": ([(i % 6, (i % 150) / 4, i % 70 - 9) for i in range(300)],
                                 lambda x, z, r: r[1] * x[r[0], 0] - z[r[0]] <= r[2]),
    # sums of Python lists (`bq.sum([...])`), numbers among the elements, and a row whose list
    # is longer
    "sums of lists": (range(-1, 7), lambda x, z, r: bq.sum(
        [r * x[abs(r) % 6, 0], x[abs(r) % 6, 1], z[abs(r) % 6]]) <= r),
    "sums of lists of numbers and terms": ([2, 3, 0.5, 4, 1.5, 2], lambda x, z, r: bq.sum(
        [r, 2.5 * x[0, 1], -r * z[1]] + ([x[1, 1]] if r == 4 else [])) >= r),
    "sums of rows of an array": (range(-1, 7), lambda x, z, r: bq.sum(x[abs(r) % 6]) +
                                 z[abs(r) % 6] <= r),
    # a number written at one site and read there more than once in a row (a node's index in
    # a sum over its colours), and a site whose uses agree in one row and differ in the next
    "one number at one site, used in turn": (range(6), lambda x, z, r: sum(
        x[r, c] for c in range(3)) == 1),
    # the same, the site indexing an array of one index: each of its elements made in the row
    "one number at one site, indexing elements of one index": (range(-1, 6), lambda x, z, r: sum(
        z[abs(r)] - c * x[abs(r), c] for c in range(3)) <= r),
    "a site's uses equal, then apart": ([(1, 1, 2), (3, 4, 5), (0, 0, 0), (2, 5, 2), (4, 4, 1)],
                                        lambda x, z, r: sum(x[k, 1] for k in r) + z[r[0]]
                                        <= r[1]),
    # one index of an element of two indices changing kind or sign (0 and 1, above, negative,
    # a truth value, a float, -0), the other at the kept row's value or not: each row's element
    # its own, or the general road's error
    "an index of two changing kind or sign": (
        [(1, 2), (1, 0), (1, True), (1, -1), (0, 1), (1, 1.0), (2, False), (-0, 2), (3, -2),
         (False, 1), (4, 2)],
        lambda x, z, r: x[r[0], r[1]] <= z[r[1]]),
    # the conflict rows of a colouring: a pair of nodes and a colour, each crossing their
    # classes in turn (0 and 1, above), a row at a negative node and one whose coefficient's
    # class follows its colour's: each row typed as the kept row of its own classes types it
    "indices of a few places crossing their classes in turn": (
        [(u, v, c) for u, v in [(0, 1), (1, 2), (2, 3), (0, 4), (3, 1)] for c in range(3)]
        + [(1, -1, 2), (-2, 0, 1), (4, 5, 0), (2, 2, 2)],
        lambda x, z, r: x[r[0], r[2]] + x[r[1], r[2]] <= 1 if r[0] != 4 else
        r[2] * x[r[0], r[2]] + (r[2] + 1) * z[r[1]] <= r[2]),
    # a row's one coefficient beside elements of two indices changing kind or sign
    "a coefficient of a row of two-index elements changing kind or sign": (
        [2.0, -0.0, 0.0, 2, True, -3, 0.5, 1, -1.0, False, 5],
        lambda x, z, r: x[1, 2] + x[2, 1] <= r * z[3]),
    # a row that does not type after a thousand that do, and rows after it: the error located at
    # its own row
    "a row that does not type late in a loop": (
        [(i % 6, i % 3) for i in range(1200)] + [(1, 0.5), (2, 1), (3, "a"), (4, 2)],
        lambda x, z, r: x[r[0], r[1]] <= z[r[0]]),
    # a number read by each term of a row (a period's capacity over its products), made once a
    # row: periods coming back, and one past the array's axis, which fails with its place
    "one index read by each term of a row": ([0, 1, 2, 1, 0, 3, 2], lambda x, z, r: sum(
        x[q, r] for q in range(6)) <= 2),
    # one coefficient at several places: signed zeros, 1, 1.0 and True in turn
    "one coefficient at several places changing kind": (
        [2, 1, 1.0, True, 0, -0.0, 0.0, 0, 2.0, -1, -1.0, False, 3],
        lambda x, z, r: r * x[0, 0] + r * x[1, 1] - r * z[2] <= r),
    # two numbers at twin places, equal in some rows and apart in others
    "two indices at twin places, equal then apart": (
        [(0, 1), (1, 1), (2, 2), (2, 0), (0, 0), (3, 1), (1, 1)],
        lambda x, z, r: x[r[0], 0] + x[r[1], 0] + x[r[0], 1] + z[r[1]] <= 1),
    # one element twice in a row, beside others at its index
    "a repeated element": (range(-1, 7), lambda x, z, r: x[abs(r), 1] + x[abs(r), 1]
                           - x[abs(r), 2] + z[abs(r)] <= abs(r)),
    # longer than the memos walk: each row typed and lowered afresh
    "long rows": ([1, 2, 3], lambda x, z, r: sum((r + k / 4) * x[k % 6, k % 3]
                                                 for k in range(300)) <= r),
}


def share(t, r):
    u = t * r
    return u + u <= t


def add_rows(p, rows, make_row, before_row=lambda n: None):
    """Adds `row{n}` for each row that types; each row's repr and LaTeX, or its error."""
    shown = []
    for n, r in enumerate(rows):
        before_row(n)
        try:
            constraint = p.Constraint(f"row{n}", make_row(r))
        except Exception as error:  # noqa: BLE001 - the error is what is compared
            shown.append((type(error), str(error)))
            continue
        shown.append((repr(constraint), constraint._repr_latex_()))
        p += constraint
    return shown


def build(case, declare_between):
    rows, row = CASES[case]
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.BinaryVar("x", shape=(m, 3))
    z = p.IntegerVar("z", shape=(m,), lower_bound=-9, upper_bound=9)

    def before_row(n):
        if declare_between and n == 2:
            p.BinaryVar("w", shape=(m,))

    shown = add_rows(p, rows, lambda r: row(x, z, r), before_row)
    return p, shown


def compiled(problem, detection):
    try:
        return instance_bytes(problem, {"m": 6}, detection)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), str(error)


def built_and_compiled(case, general, declare_between, detection):
    _bq_testing.set_general_road_only(general)
    try:
        problem, shown = build(case, declare_between)
        return shown, compiled(problem, detection)
    finally:
        _bq_testing.set_general_road_only(False)


def on_both_roads(build):
    """`build()` with the fast roads, then with the general road only."""
    fast = build()
    _bq_testing.set_general_road_only(True)
    try:
        return fast, build()
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("detection", [False, True])
@pytest.mark.parametrize("declare_between", [False, True])
@pytest.mark.parametrize("case", list(CASES))
def test_rows_taken_from_the_row_before_as_built_afresh(case, declare_between, detection):
    fast = built_and_compiled(case, False, declare_between, detection)
    general = built_and_compiled(case, True, declare_between, detection)
    assert fast == general


# Rows written at one site in the ways a model writes them: each a row `r{k}: x[k] <= bound`.
def rows_in_a_loop(p, x, keys, bound):
    for k in keys:
        p += p.Constraint(f"r{k}", x[k] <= bound)  # the row's line


def rows_in_a_comprehension(p, x, keys, bound):
    for row in [p.Constraint(f"r{k}", x[k] <= bound) for k in keys]:  # the row's line
        p += row


def rows_from_a_lambda(p, x, keys, bound):
    make = lambda k: p.Constraint(f"r{k}", x[k] <= bound)  # noqa: E731  the row's line
    for k in keys:
        p += make(k)


def rows_from_a_nested_function(p, x, keys, bound):
    def make(k):
        return p.Constraint(f"r{k}", x[k] <= bound)  # the row's line

    for k in keys:
        p += make(k)


def line_of_the_row(write):
    lines, first = inspect.getsourcelines(write)
    return first + next(n for n, line in enumerate(lines) if "the row's line" in line)


@pytest.mark.parametrize("write", [rows_in_a_loop, rows_in_a_comprehension, rows_from_a_lambda,
                                   rows_from_a_nested_function])
def test_a_row_taken_from_the_row_before_is_located_where_it_was_written(write):
    # The rows after the first at a site are typed from the row before: the one whose name
    # another definition holds is refused at `+=`, naming the line of each definition, as the
    # general road names them.
    def refusal(general):
        _bq_testing.set_general_road_only(general)
        try:
            p = bq.Problem("rows")
            x = p.BinaryVar("x", shape=(p.Length("m"),))
            write(p, x, [0, 1, 2, 3], 1)
            _bq_testing.reset_fast_roads_taken()
            with pytest.raises(bq.ModelingError) as refused:
                write(p, x, [10, 11, 2], 2)
            return str(refused.value), _bq_testing.fast_roads_taken().get("family_typing_memo", 0)
        finally:
            _bq_testing.set_general_road_only(False)

    fast, served = refusal(False)
    general, _ = refusal(True)
    assert served == 2 and fast == general
    line = line_of_the_row(write)
    assert (f'existing: Constraint(name="r2", sense=LESS_THAN_EQUAL, left=x[2], right=1)\n'
            f'      defined at: File "{__file__}", line {line}, col ') in fast
    assert (f'new: Constraint(name="r2", sense=LESS_THAN_EQUAL, left=x[2], right=2)\n'
            f'      defined at: File "{__file__}", line {line}, col ') in fast


def test_rows_written_on_threads_at_once_and_added_on_another_as_built_afresh():
    # Four threads write rows at one site into one problem, switching between rows: each row is
    # typed from whichever row came before it, of any thread; the main thread adds them all.
    def build(general):
        _bq_testing.set_general_road_only(general)
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1e-6)
        try:
            p = bq.Problem("rows")
            m = p.Length("m")
            x = p.BinaryVar("x", shape=(m, 3))
            z = p.IntegerVar("z", shape=(m,), lower_bound=-9, upper_bound=9)
            made = [[] for _ in range(4)]

            def write(t):
                for r in range(300):
                    k = (r + t) % 6
                    made[t].append(p.Constraint(f"t{t}_{r}", x[k, t % 3] + (r % 4) * z[k] <= r % 5))

            threads = [threading.Thread(target=write, args=(t,)) for t in range(4)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            for rows in made:
                for row in rows:
                    p += row
            return [repr(row) for rows in made for row in rows], instance_bytes(p, {"m": 6})
        finally:
            sys.setswitchinterval(interval)
            _bq_testing.set_general_road_only(False)

    assert build(False) == build(True)


def test_rows_taken_from_the_row_before_name_their_own_numbers():
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.BinaryVar("x", shape=(m,))
    texts = []
    for i in range(4):
        constraint = p.Constraint(f"row{i}", (i + 0.5) * x[i] + x[i + 1] <= i)
        texts.append(repr(constraint))
        p += constraint
    assert texts == [f'Constraint(name="row{i}", sense=LESS_THAN_EQUAL, '
                     f'left={i + 0.5} * x[{i}] + x[{i + 1}], right={i})' for i in range(4)]


def test_rows_typed_alike_have_their_literals_read_at_their_places():
    # Rows of one class of integers whose numbers never meet: past the row whose call site the
    # interpreter specialises (typed afresh, the rows after it served from that typing) every
    # row's sides are read for their numbers alone.
    def build():
        p = bq.Problem("rows")
        m = p.Length("m")
        x = p.BinaryVar("x", shape=(m,))
        z = p.IntegerVar("z", shape=(m,), lower_bound=-9, upper_bound=9)
        for i in range(2, 42):
            p += p.Constraint(f"row{i}", (i + 0.5) * x[i] - z[i + 40] <= i % 5)
        return p

    _bq_testing.reset_fast_roads_taken()
    fast = instance_bytes(build(), {"m": 90}, False)
    assert _bq_testing.fast_roads_taken()["row_literal_places"] >= 35
    _bq_testing.set_general_road_only(True)
    try:
        assert instance_bytes(build(), {"m": 90}, False) == fast
    finally:
        _bq_testing.set_general_road_only(False)


def test_rows_of_a_loop_body_are_each_typed_from_the_last_of_their_kind():
    # A balance row and a set-up row per period: each row after the first of its kind is typed
    # from the one before it, though a row of the other kind came between them.
    p = bq.Problem("rows")
    m = p.Length("m")
    a = p.ContinuousVar("a", shape=(m,), lower_bound=0, upper_bound=9)
    b = p.BinaryVar("b", shape=(m,))
    _bq_testing.reset_fast_roads_taken()
    for i in range(2, 12):
        p += p.Constraint(f"balance{i}", a[i] + a[i + 1] == float(i))
        p += p.Constraint(f"setup{i}", a[i] <= 5.0 * b[i])
    assert _bq_testing.fast_roads_taken()["family_typing_memo"] == 18


def test_rows_summing_lists_are_typed_from_the_row_before():
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.BinaryVar("x", shape=(m,))
    # Counted once the interpreter has specialised the call (its call site then gets a span of
    # its own, which types one row afresh).
    for i in range(2, 40):
        if i == 20:
            _bq_testing.reset_fast_roads_taken()
        p += p.Constraint(f"row{i}", bq.sum([i * x[i], x[i + 1], 0.5 * x[i + 2]]) <= i)
    assert _bq_testing.fast_roads_taken()["family_typing_memo"] == 20


def test_rows_summing_a_generator_over_one_index_are_typed_from_the_row_before():
    # `v` is written at one site and read there for every colour: one literal while recent.
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.BinaryVar("x", shape=(m, 5))
    for v in range(40):
        if v == 20:
            _bq_testing.reset_fast_roads_taken()
        p += p.Constraint(f"one{v}", sum(x[v, c] for c in range(5)) == 1)
    assert _bq_testing.fast_roads_taken()["family_typing_memo"] == 20


def test_rows_whose_numbers_come_back_thousands_of_rows_later():
    # A period's index in the rows of each product: the numbers of one product's rows come back
    # in the next product's, past as many literals as the rows before are first kept beside.
    def build():
        p = bq.Problem("rows")
        periods = p.Length("T")
        s = p.ContinuousVar("s", shape=(3, periods), lower_bound=0, upper_bound=9)
        texts = []
        for q in range(3):
            for t in range(1, 2500):
                constraint = p.Constraint(f"b{q}_{t}", s[q, t - 1] + s[q, t] <= t % 97 + 0.5)
                texts.append(repr(constraint))
                p += constraint
        return texts, instance_bytes(p, {"T": 2500}, False)

    fast, general = on_both_roads(build)
    assert fast == general


def test_rows_at_a_site_whose_elements_stop_coming_back_and_come_back_again():
    # Thousands of rows each with elements of their own at two sites (a row per pair), then rows
    # at the same sites whose elements come back; numbers crossing their classes and a row that
    # does not type among the last: each row as the general road makes it.
    pairs = [(i, j) for i in range(3200) for j in range(3)]
    pairs += [(k % 7, k % 3) for k in range(700)] + [(2, 1.5), (-1, 1), (0, 0), (3, 2)]

    def build():
        p = bq.Problem("rows")
        m = p.Length("m")
        x = p.BinaryVar("x", shape=(m, 3))
        y = p.BinaryVar("y", shape=(m, 4))
        shown = []
        for n, (i, j) in enumerate(pairs):
            try:
                constraint = p.Constraint(f"r{i}_{j}", x[i, j] + y[i, j + 1] <= 1)
            except Exception as error:  # noqa: BLE001 - the error is what is compared
                shown.append((type(error), str(error)))
                continue
            shown.append(repr(constraint))
            if n % 97 == 0 or n > len(pairs) - 720:
                shown.append(constraint._repr_latex_())
            p += constraint
        return shown, instance_bytes(p, {"m": 3200}, True)

    fast, general = on_both_roads(build)
    assert fast == general


# Rows reading a dict placeholder or a jagged array at the row's integers: (declared item, its
# data, the row's values, the comparison of row r). The keys cross their classes, and a natural
# key set meets a negative key, which must fail in the row as it fails typed afresh.
KEYED_CASES = {
    "a partial dict keyed by integers": (
        lambda p: p.Float("d", dict_keys=int, partial_dict=True),
        {k: k + 0.5 for k in range(-2, 8)}, [0, 1, 2, 3, -1, -2, 5, 0],
        lambda d, x, r: d[r] * x[abs(r)] + x[abs(r) + 1] <= 1),
    "a dict keyed by pairs": (
        lambda p: p.Float("d", dict_keys=(int, int), partial_dict=True),
        {(i, j): i - j / 4 for i in range(6) for j in range(6)},
        [(0, 1), (1, 2), (2, 2), (3, 0), (4, 5), (5, 3)],
        lambda d, x, r: x[r[0]] - d[r[0], r[1]] * x[r[1]] >= -1),
    "a natural key set and a negative key": (
        lambda p: p.Float("d", dict_keys=[0, 1, 2, 3, 4, 5], partial_dict=True),
        {k: 2.0 * k for k in range(6)}, [2, 3, -1, 4, 0, 5],
        lambda d, x, r: x[0] + d[r] * x[1] <= 2),
    "a jagged array": (
        lambda p: p.Float("d", ndim=2, jagged=True),
        [[0.5], [1.5, 2.5], [3.5, 4.5, 5.5], [6.5, 7.5, 8.5]],
        [(0, 0), (1, 1), (2, 0), (2, 2), (3, 2), (1, 0)],
        lambda d, x, r: d[r[0], r[1]] * x[r[0]] + x[r[1] + 3] <= 3),
    # String keys: any text types alike (the empty one, one with a quote, one met again); a key
    # missing from the data fails at compile time with its text, as typed afresh
    "a partial dict keyed by strings": (
        lambda p: p.Float("d", dict_keys=str, partial_dict=True),
        {"a": 0.5, "": 1.5, 'q"d': 2.5, "é": 3.5},
        [("a", 0), ("", 1), ('q"d', 2), ("a", 3), ("é", 4), ("", 5)],
        lambda d, x, r: d[r[0],] * x[r[1]] + x[r[1] + 1] <= 1),
    "a string key missing from the data": (
        lambda p: p.Float("d", dict_keys=str, partial_dict=True),
        {"a": 0.5, "b": 1.5}, ["a", "b", "zz", "a"],
        lambda d, x, r: x[0] + d[r,] * x[1] <= 2),
    # two texts in a row, equal in some rows (a row whose texts meet lowers them to one node)
    "two string keys in a row": (
        lambda p: p.Float("d", dict_keys=str, partial_dict=True),
        {"a": 0.5, "b": 1.5, "c": 2.5}, [("a", "b"), ("b", "c"), ("c", "c"), ("a", "b"),
                                         ("b", "a"), ("c", "zz")],
        lambda d, x, r: d[r[0],] * x[0] + d[r[1],] * x[1] <= 3),
    "a dict keyed by a string and an integer": (
        lambda p: p.Float("d", dict_keys=(str, int), partial_dict=True),
        {(t, k): k + len(t) / 8 for t in ("a", "bb", "ccc") for k in range(-1, 4)},
        [("a", 0), ("bb", 2), ("ccc", -1), ("a", 3), ("bb", 1)],
        lambda d, x, r: x[abs(r[1])] - d[r[0], r[1]] * x[4] >= -1),
    # one text keying the dict at several places of a row, a text missing from the data among
    # them
    "one string key at several places": (
        lambda p: p.Float("d", dict_keys=str, partial_dict=True),
        {"a": 0.5, "b": 1.5, "": 2.5}, ["a", "b", "", "b", "zz", "a"],
        lambda d, x, r: d[r,] * x[0] + d[r,] * x[1] - d[r,] * x[2] <= 3),
    # a key set of texts checks each key when typing: a text outside it fails in its row
    "a set of strings and a text outside it": (
        lambda p: p.Float("d", dict_keys=["a", "b", "c"], partial_dict=True),
        {"a": 1.0, "b": 2.0, "c": 3.0}, ["a", "b", "z", "c", "a"],
        lambda d, x, r: d[r,] * x[0] + x[1] <= 2),
    "a category label and a text": (
        lambda p: p.Float("d", dict_keys=p.CategoryLabel("L")),
        {"a": 1.0, "b": 2.0}, ["a", "b", "a"],
        lambda d, x, r: d[r,] * x[0] + x[1] <= 2),
}

# The labels a case declares besides its item.
LABELS = {"a category label and a text": {"L": ["a", "b"]}}


def keyed_rows(case, rows=None, detection=False):
    declare, data, written, row = KEYED_CASES[case]
    p = bq.Problem("rows")
    d = declare(p)
    x = p.BinaryVar("x", shape=(9,))
    shown = add_rows(p, written if rows is None else rows, lambda r: row(d, x, r))
    try:
        return shown, instance_bytes(p, {"d": data, **LABELS.get(case, {})}, detection)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return shown, (type(error), str(error))


@pytest.mark.parametrize("detection", [False, True])
@pytest.mark.parametrize("case", list(KEYED_CASES))
def test_rows_reading_dicts_and_jagged_arrays_as_built_afresh(case, detection):
    fast = keyed_rows(case, detection=detection)
    _bq_testing.set_general_road_only(True)
    try:
        general = keyed_rows(case, detection=detection)
    finally:
        _bq_testing.set_general_road_only(False)
    assert fast == general


@pytest.mark.parametrize("case, rows", [
    ("a partial dict keyed by integers", [2, 3, 4, 5, 6, 7]),
    ("a dict keyed by pairs", [(2, 3), (3, 4), (4, 2), (5, 5)]),
    ("a jagged array", [(2, 2), (3, 2), (3, 2), (2, 2)]),
    ("a partial dict keyed by strings", [("a", 2), ("", 3), ("é", 4), ("a", 5), ("zz", 6)]),
    ("a dict keyed by a string and an integer", [("a", 2), ("bb", 3), ("ccc", 2)]),
])
def test_rows_reading_dicts_and_jagged_arrays_are_typed_from_the_row_before(case, rows):
    # Keys of one class: every row after the first is typed from the one before.
    _bq_testing.reset_fast_roads_taken()
    keyed_rows(case, rows)
    assert _bq_testing.fast_roads_taken()["family_typing_memo"] == len(rows) - 1


def test_rows_keyed_by_strings_compile_as_rows_keyed_by_integers():
    # A dict of coefficients keyed by texts, or by integers in their place: the rows (typed from
    # the row before) give one instance, and a key missing from the data is refused by its text.
    def compiled_rows(keys, key_type, data):
        p = bq.Problem("rows")
        x = p.BinaryVar("x", shape=(len(keys) + 1,))
        c = p.Float("c", dict_keys=key_type, partial_dict=True)
        for i, key in enumerate(keys):
            p += p.Constraint(f"row{i}", c[key,] * x[i] + x[i + 1] <= 1)
        return p.eval({"c": data}, constraint_detection=False)

    texts = [f"item_{i % 7}" for i in range(300)]
    by_text = compiled_rows(texts, str, {f"item_{k}": 1.0 + k for k in range(7)})
    by_integer = compiled_rows([i % 7 for i in range(300)], int, {k: 1.0 + k for k in range(7)})
    assert by_text.to_bytes() == by_integer.to_bytes()
    assert sorted(c.name for c in by_text.constraints) == sorted(f"row{i}" for i in range(300))
    with pytest.raises(ValueError, match=r'"item_7"'):
        compiled_rows(texts + ["item_7"], str, {f"item_{k}": 1.0 + k for k in range(7)})
