"""Constraints of one instance each under a name of their own (a constraint per row of a Python
loop) keep their names in a flat list, given a family of the name map only when something looks
them up or registers them again, and consecutive rows of one sense are compiled into one family
holding their names. Each case compiles and looks up its constraints through one compiler, step
after step, with those roads and with the general road only (the test-only switch): every step's
ids, names, subscripts, bytes and errors must agree."""

import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")


N = {"n": 10}


def variables():
    p = bq.Problem("rows")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    z = p.IntegerVar("z", shape=(n,), lower_bound=-4, upper_bound=4)
    return p, n, x, z


def kinds_interleaved():
    # Three kinds of row in turn, a family and a constraint over an array between them.
    p, n, x, z = variables()
    for i in range(6):
        p += p.Constraint(f"pair{i}", 1.5 * x[i] + x[i + 1] <= 1)
        p += p.Constraint(f"link{i}", z[i] - 2.5 * x[i] >= -0.0)
        if i == 2:
            p += p.Constraint("fam", lambda j: x[j] <= 1, domain=bq.range(3))
            p += p.Constraint("arr", x <= 1)
        p += p.Constraint(f"eq_{i}", x[i] + x[i + 2] == 1)
    return p, N, [("problem",), ("problem",), ("row", 4, "link", lambda: z[4] - 2.5 * x[4] >= -0.0)]


def a_row_again_conflicting():
    # A name a row took compiled again with another body, then a family under a row's name.
    p, n, x, z = variables()
    for i in range(5):
        p += p.Constraint(f"r{i}", -0.0 * x[i] + x[i + 1] <= i)
    return p, N, [("problem",), ("row", 2, "r", lambda: x[0] <= 2), ("row", 3, "r",
               lambda: -0.0 * x[3] + x[4] <= 3), ("family", "r1", lambda: x[1] <= 1)]


def rows_past_the_first_blocks_again():
    # Rows long enough to hold their definitions in several blocks: rows of early and late
    # blocks compiled again, one with another body (its error shows the row kept), one equal.
    p, n, x, z = variables()
    for i in range(40):
        p += p.Constraint(f"far{i}", 0.5 * x[i] + z[i + 1] <= i)
    return p, {"n": 50}, [("problem",), ("row", 37, "far", lambda: x[0] <= 2),
                          ("row", 3, "far", lambda: x[3] <= 2),
                          ("row", 29, "far", lambda: 0.5 * x[29] + z[30] <= 29), ("problem",)]


def a_duplicate_name_in_the_loop():
    # A row held twice, the second time mid-loop (built apart, equal): it compiles once.
    p, n, x, z = variables()
    for i in range(6):
        p += p.Constraint(f"d{i}", x[i] + z[i] <= 2)
        if i == 3:
            p += p.Constraint("d1", x[1] + z[1] <= 2)
    return p, N, [("problem",), ("problem",)]


def a_bad_row_mid_loop():
    # A row reading past the data between good ones; the rows before it keep their ids.
    p, n, x, z = variables()
    for i in range(8):
        p += p.Constraint(f"b{i}", x[i if i != 5 else 50] - z[i] <= 1)
    return p, N, [("problem",), ("row", 2, "b", lambda: x[2] - z[2] <= 1), ("problem",)]


def names_of_any_text():
    # Names of any text, one a prefix of another, one empty, one long past the short string.
    p, n, x, z = variables()
    names = ["", "a", "ab", "a b", "ä/ü", 'q"[0]', "\t", "long name " * 8, "A"]
    for i, name in enumerate(names):
        p += p.Constraint(name, x[i] - z[i] >= -1)
    return p, N, [("problem",), ("row", "", "ä/ü", lambda: x[4] - z[4] >= -1),
                  ("row", " b", "a", lambda: x[3] - z[3] >= -1)]


def rows_of_other_forms():
    # Senses in turn, a quadratic row and rows whose coefficient is not finite (the compile
    # refuses the first of them, after registering it).
    p, n, x, z = variables()
    for i in range(6):
        row = (x[i] + z[i] <= 1, x[i] - z[i] >= -1, x[i] + x[i + 1] == 1)[i % 3]
        p += p.Constraint(f"s{i}", row if i != 4 else x[i] * x[i + 1] <= 1)
    finite = p, N, [("problem",), ("problem",)]
    q, n, x, z = variables()
    for i in range(5):
        q += q.Constraint(f"f{i}", (float("inf") if i in (2, 3) else 1.5) * x[i] <= 1)
    return finite, (q, N, [("problem",), ("row", 1, "f", lambda: 1.5 * x[1] <= 1)])


def rows_with_nothing_to_compile():
    # Rows whose function is zero or a constant, and a problem of no rows beside one.
    p, n, x, z = variables()
    for i in range(3):
        p += p.Constraint(f"zero{i}", 0 * x[i] <= 1)
        p += p.Constraint(f"const{i}", 0.0 * x[i] + i >= -1)
    return p, N, [("problem",), ("problem",)]


def no_rows():
    p, n, x, z = variables()
    p += bq.sum(n, lambda i: x[i])
    return p, N, [("problem",), ("row", 0, "late", lambda: x[0] <= 1), ("problem",)]


CASES = {
    "kinds of row interleaved": kinds_interleaved,
    "a row compiled again with another body": a_row_again_conflicting,
    "rows of later blocks compiled again": rows_past_the_first_blocks_again,
    "a duplicate name in the loop": a_duplicate_name_in_the_loop,
    "a bad row mid-loop": a_bad_row_mid_loop,
    "names of any text": names_of_any_text,
    "senses in turn and a quadratic row": lambda: rows_of_other_forms()[0],
    "coefficients that are not finite": lambda: rows_of_other_forms()[1],
    "rows with nothing to compile": rows_with_nothing_to_compile,
    "no rows": no_rows,
}

def shown(constraints):
    return [(c.id, c.name, list(c.subscripts), str(c.function), c.equality) for c in constraints]


def step(compiler, problem, action, detection):
    kind, *rest = action
    if kind == "problem":
        instance = compiler.eval_problem(problem, constraint_detection=detection)
        return instance.to_bytes(), shown(instance.constraints)
    if kind == "row":
        label, prefix, make = rest
        return shown(compiler.eval_constraints(problem.Constraint(f"{prefix}{label}", make())))
    name, make = rest
    return shown(compiler.eval_constraints(problem.Constraint(name, lambda i: make(),
                                                              domain=bq.range(1))))


def transcript(case, general, detection):
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    out = []
    try:
        problem, data, actions = CASES[case]()
        compiler = bq.Compiler.from_problem(problem, data)
        for action in actions:
            try:
                out.append(step(compiler, problem, action, detection))
            except Exception as error:  # noqa: BLE001 - the error is what is compared
                out.append((type(error), str(error)))
    finally:
        _bq_testing.set_general_road_only(False)
    taken = _bq_testing.fast_roads_taken()
    return out, (taken.get("lone_names", 0), taken.get("row_families", 0))


@pytest.mark.parametrize("detection", [False, True])
@pytest.mark.parametrize("case", list(CASES))
def test_lone_names_compile_and_look_up_as_the_general_road(case, detection):
    fast, taken = transcript(case, False, detection)
    general, _ = transcript(case, True, detection)
    assert fast == general
    assert taken[0] > 0
    if case != "no rows":
        assert taken[1] > 0


def test_ctrl_c_into_rows_leaves_the_compiler_to_compile_them_as_a_fresh_one():
    # Stopped among the rows, the names registered so far keep their ids: compiled again, the
    # same compiler gives the bytes a fresh one gives.
    import child_process

    elapsed, line, rest = child_process.signalled_child("""
import ommx.v1
import brevanquist as bq
p = bq.Problem("rows")
x = p.BinaryVar("x", shape=(300_001,))
for i in range(300_000):
    p += p.Constraint(f"pair{i}", (i % 7 + 0.5) * x[i] + x[i + 1] <= 1)
compiler = bq.Compiler.from_problem(p, {})
print("ready", flush=True)
try:
    compiler.eval_problem(p, constraint_detection=False)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
again = compiler.eval_problem(p, constraint_detection=False).to_bytes()
fresh = bq.Compiler.from_problem(p, {}).eval_problem(p, constraint_detection=False).to_bytes()
print(again == fresh)
""", delay=0.2)
    assert line in ("interrupted", "finished")
    assert line == "finished" or elapsed < 1.0
    assert rest == ["True"]
