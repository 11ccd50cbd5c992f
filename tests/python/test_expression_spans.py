"""Call sites of built nodes: the frame-based capture agrees with inspect.stack(), one call
stamps all its nodes with one span, and subscripts give each index the span of its text."""

import inspect
import re
import textwrap

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe

E = bq.Expression


def both():
    return probe.capture_both()


def in_lambda():
    return (lambda: probe.capture_both())()


def in_comprehension():
    return [probe.capture_both() for _ in range(1)][0]


def in_generator():
    return next(probe.capture_both() for _ in range(1))


def multi_line():
    return probe.capture_both(
    )


def nested_call():
    return dict(a=probe.capture_both())["a"]


def exec_string():
    scope = {"probe": probe}
    exec("result = probe.capture_both()", scope)
    return scope["result"]


def compiled_with_file_name(tmp_path):
    path = tmp_path / "mod.py"
    path.write_text("def f(probe):\n    return probe.capture_both()\n")
    scope = {}
    exec(compile(path.read_text(), str(path), "exec"), scope)
    return scope["f"](probe)


def compiled_as_bytecode_name(tmp_path):
    source = tmp_path / "pyc_mod.py"
    source.write_text("def f(probe):\n    return probe.capture_both()\n")
    scope = {}
    exec(compile(source.read_text(), str(source) + "c", "exec"), scope)  # a .pyc name whose .py exists
    return scope["f"](probe)


@pytest.mark.parametrize(
    "where",
    [lambda tmp: both(), lambda tmp: in_lambda(), lambda tmp: in_comprehension(), lambda tmp: in_generator(),
     lambda tmp: multi_line(), lambda tmp: nested_call(), lambda tmp: exec_string(),
     compiled_with_file_name, compiled_as_bytecode_name],
    ids=["module-function", "lambda", "comprehension", "generator", "multi-line", "nested", "exec",
         "compiled", "bytecode-name"],
)
def test_frame_capture_agrees_with_inspect(where, tmp_path):
    by_inspect, by_frame = where(tmp_path)
    assert by_inspect is not None
    assert by_frame == by_inspect


def exec_with_fake_file_name():
    scope = {"probe": probe}
    exec(compile("def f():\n    return probe.capture_both()\n", "<made up>", "exec"), scope)
    return scope["f"]


# A site met before is read from the running frame without its frame object: each call below
# runs a fresh frame (of a function, a lambda, a comprehension, a generator, exec'd code)
# at a site the cache knows.
@pytest.mark.parametrize(
    "make_site",
    [lambda: both, lambda: in_lambda, lambda: in_comprehension, lambda: in_generator,
     lambda: nested_call, exec_with_fake_file_name],
    ids=["function", "lambda", "comprehension", "generator", "nested", "exec-fake-file"],
)
def test_a_site_met_again_agrees_with_inspect(make_site):
    site = make_site()
    results = [site() for _ in range(3)]
    assert results[0][0] is not None
    assert all(by_frame == by_inspect == results[0][0] for by_inspect, by_frame in results)


def test_module_level_loop_meets_its_sites_again(tmp_path):
    path = tmp_path / "loop.py"
    path.write_text("import _bq_testing as t\nresults = [t.capture_both() for _ in range(2)]\n"
                    "for _ in range(2):\n    results += [t.capture_both(), t.capture_both()]\n")
    scope = {"__name__": "loop"}
    exec(compile(path.read_text(), str(path), "exec"), scope)
    spans = [by_frame for by_inspect, by_frame in scope["results"]]
    assert [by_inspect for by_inspect, by_frame in scope["results"]] == spans
    first, second = (str(path), 4, 16, 4, 32), (str(path), 4, 34, 4, 50)
    assert spans == [(str(path), 2, 11, 2, 27)] * 2 + [first, second] * 2


def test_module_level_code_agrees(tmp_path):
    path = tmp_path / "script.py"
    path.write_text("import _bq_testing\nresult = _bq_testing.capture_both()\n")
    scope = {"__name__": "script"}
    exec(compile(path.read_text(), str(path), "exec"), scope)
    by_inspect, by_frame = scope["result"]
    assert by_frame == by_inspect == (str(path), 2, 9, 2, 35)


def test_without_inspect_there_is_no_span(monkeypatch):
    monkeypatch.setitem(__import__("sys").modules, "inspect", None)
    assert both() == (None, None)
    assert probe.expr_span(E(1)) is None


def span_built_here():
    return probe.expr_span(E(1))  # one site, met again at each call


@pytest.mark.parametrize("listed", ["None", "missing"])
def test_a_site_met_before_asks_for_inspect_again(monkeypatch, listed):
    import sys
    first = span_built_here()
    assert first is not None
    if listed == "None":
        monkeypatch.setitem(sys.modules, "inspect", None)
        assert span_built_here() is None  # not importable: no span, though the site is known
    else:
        monkeypatch.delitem(sys.modules, "inspect")
        assert span_built_here() == first  # imported again
        assert "inspect" in sys.modules
    monkeypatch.undo()
    assert span_built_here() == first


def test_one_call_one_span():
    e = E((1, [2], {3: 4}))  # every node the call builds has the same span
    debug = probe.expr_debug(e)
    span = probe.expr_span(e)
    assert debug.count("Real(") == debug.count(f"line: {span[1]}, column: {span[2]} }}, end")
    assert repr(e) == 'Expression((1, [2], {3: 4}))'


def test_lambda_body_nodes_carry_the_body_lines():
    e = E(lambda i: (
        i + 1))
    line = inspect.currentframe().f_lineno
    assert probe.expr_span(e)[1:2] == (line - 2,)
    assert f"line: {line - 1}," in probe.expr_debug(e)  # the addition inside the body


def test_subscript_index_spans():
    x, i, j = E("x"), E("i"), E("j")
    line = inspect.currentframe().f_lineno + 1
    s = x[i, j]
    assert probe.expr_span(s) == (__file__, line, 8, line, 15)
    assert probe.expr_index_spans(s) == [(__file__, line, 10, line, 11), (__file__, line, 13, line, 14)]


def test_subscript_index_spans_over_lines():
    x, i, j = E("x"), E("i"), E("j")
    line = inspect.currentframe().f_lineno + 1
    s = x[i,
          j]
    assert probe.expr_index_spans(s) == [(__file__, line, 10, line, 11), (__file__, line + 1, 10, line + 1, 11)]


class IntIndex(int):
    """An int subclass: read through the general conversion, never in place."""


def test_integer_indices_written_in_a_loop_keep_each_row_its_values_and_each_site_its_spans():
    x = E("x")
    debug_forms = {}
    line = inspect.currentframe().f_lineno + 5
    # Around the largest int of one digit (2**30 - 1) and past it, either sign; the subclass
    # must build the very nodes of the int it equals.
    for k in [3, 5, 3, -1, 2**63 - 1, -2**63, 3, 0, 5, 2**30 - 1, 2**30, -(2**30 - 1), -2**30,
              IntIndex(5), IntIndex(2**30), IntIndex(0), IntIndex(-1)]:
        a, b = x[k, 3], x[3, k]
        assert (repr(a), repr(b)) == (f'Expression("x"[{k}, 3])', f'Expression("x"[3, {k}])')
        assert probe.expr_index_spans(a) == [(__file__, line, 17, line, 18), (__file__, line, 20, line, 21)]
        assert probe.expr_index_spans(b) == [(__file__, line, 26, line, 27), (__file__, line, 29, line, 30)]
        assert debug_forms.setdefault(k, (probe.expr_debug(a), probe.expr_debug(b))) == (
            probe.expr_debug(a), probe.expr_debug(b))


NUMBERS_IN_A_LOOP = [(2.5, "Float", "2.5"), (-0.0, "Float", "-0.0"), (0.0, "Float", "0.0"),
                     (1, "Integer", "1"), (1.0, "Float", "1.0"),
                     (4607182418800017408, "Integer", "4607182418800017408"),  # the bits of 1.0
                     (-2**63, "Integer", "-9223372036854775808"), (2.5, "Float", "2.5"), (1, "Integer", "1"),
                     (0, "Integer", "0"), (-1, "Integer", "-1"), (2**30 - 1, "Integer", "1073741823"),
                     (2**30, "Integer", "1073741824"), (-2**30, "Integer", "-1073741824"),
                     (IntIndex(7), "Integer", "7")]


def test_numbers_written_in_a_loop_keep_each_row_its_value_and_each_site_its_span():
    line = inspect.currentframe().f_lineno + 2
    for number, kind, text in NUMBERS_IN_A_LOOP:
        a, b = E(number), E(number)
        for e, column in [(a, 15), (b, 26)]:
            assert probe.expr_span(e) == (__file__, line, column, line, column + 9)
            debug = probe.expr_debug(e)
            assert re.findall(r"(Integer|Float) \{ value: Located \{ inner: ([^,]*)", debug) == [(kind, text)]
            assert set(re.findall(r"column: (\d+)", debug)) == {str(column), str(column + 9)}


def test_indices_keep_their_spans_when_the_text_does_not_match():
    x, i, j = E("x"), E("i"), E("j")
    key = (i, j)
    s = x[key]  # the text is one name, not two indices
    assert probe.expr_index_spans(s) == [probe.expr_span(i), probe.expr_span(j)]
    s = x[[i, j]]  # one list index in the text, two indices built
    assert probe.expr_index_spans(s) == [probe.expr_span(i), probe.expr_span(j)]
    scope = {"x": x, "i": i}
    exec("s = x[i, 0]", scope)  # no source for the line
    assert probe.expr_index_spans(scope["s"])[0] == probe.expr_span(i)


@pytest.mark.parametrize(
    "key, text",
    [((), 'Expression("x"[])'), (("a",), 'Expression("x"["a"])'), (slice(1, 3), 'Expression("x"[1:3])'),
     ((slice(1, 3), 0), 'Expression("x"[1:3, 0])'), ([1, 2], 'Expression("x"[1, 2])')],
)
def test_subscript_keys(key, text):
    assert repr(E("x")[key]) == text


def test_subscript_refusals():
    x = E("x")
    with pytest.raises(TypeError) as info:
        x["a"]
    assert str(info.value) == "Can't extract `str` to `Vec`"
    with pytest.raises(TypeError) as info:
        x[1, object()]
    assert info.value.error_code == "E-TE0600" and not getattr(info.value, "__notes__", None)
    assert repr(x[0]) == 'Expression("x"[0])'  # through the sequence item slot too
    import operator
    assert repr(operator.getitem(x, 1)) == 'Expression("x"[1])'


def test_repeated_subscripts_of_one_line_reuse_the_parse():
    x = E("x")
    spans = [probe.expr_index_spans(x[i, i + 1]) for i in range(3)]
    assert len({tuple(s) for s in spans}) == 1 and len(spans[0]) == 2


def straight_line_module(tmp_path, lines):
    path = tmp_path / "long.py"
    path.write_text("import _bq_testing as probe\nsites = []\n" + "".join(lines))
    return compile(path.read_text(), str(path), "exec")


def test_a_long_straight_line_module_agrees_with_inspect_at_every_call(tmp_path):
    # Calls from every line of one code object, after its positions are read into a table.
    shapes = ["sites.append(probe.capture_both())\n",
              "a, b = probe.capture_both(), (probe.capture_both())\n",
              "sites.append(\n    probe.capture_both(\n    ))\n",
              "sites.extend((a, b)); sites.append(probe.capture_both()); sites.append(probe.capture_both())\n"]
    scope = {"__name__": "long"}
    exec(straight_line_module(tmp_path, [shapes[k % len(shapes)] for k in range(200)]), scope)
    assert len(scope["sites"]) == 300
    for by_inspect, by_frame in scope["sites"]:
        assert by_inspect is not None and by_frame == by_inspect


def test_call_sites_of_a_long_module_cost_the_same_on_every_line(tmp_path):
    # Building from N straight lines takes time in proportion to N: the interpreter's own
    # lookup of a position scans the code from its start, which made this quadratic.
    import time

    def module(n):
        lines = [f"x = probe.expr_span(E(1)); y = E({k}) + E({k})\n" for k in range(n)]
        folder = tmp_path / str(n)  # a file each: the call sites read their own source
        folder.mkdir()
        return straight_line_module(folder, lines)

    codes = [module(4000), module(16000)]
    best = [float("inf"), float("inf")]
    for _ in range(4):  # in turn, the best of each, so that a busy moment slows both alike
        for k, code in enumerate(codes):
            started = time.perf_counter()
            exec(code, {"__name__": "long", "E": E})
            best[k] = min(best[k], time.perf_counter() - started)
        if best[1] < 8 * best[0]:
            break
    small, large = best
    assert large < 8 * small, (small, large)


def test_sites_past_the_cache_keep_their_own_lines(tmp_path):
    # A loop's site, met often, then more sites met once than the process keeps spans of (the
    # kept spans are dropped on the way), then the loop again: each call gets its own line.
    loop_path = tmp_path / "loop.py"
    loop_path.write_text("spans = []\nfor k in range(3):\n    spans.append(probe.expr_span(E(k)))\n")
    loop = compile(loop_path.read_text(), str(loop_path), "exec")
    burst = [f"spans.append(probe.expr_span(E({k})))\n" for k in range(5000)]
    scope = {"__name__": "long", "E": E, "probe": probe}
    expected_loop = [(str(loop_path), 3, 33)] * 3
    for code, expected in ((loop, expected_loop),
                           (straight_line_module(tmp_path, ["spans = []\n"] + burst),
                            [(str(tmp_path / "long.py"), 4 + k, 29) for k in range(5000)]),
                           (loop, expected_loop)):
        exec(code, scope)
        assert [(file, line, column) for file, line, column, _, _ in scope["spans"]] == expected


@pytest.mark.parametrize("item, joined_by, one_per_line, body", [
    ("p += p.Constraint('c{k}', x[{k}] <= 1)", "; ", "\n", "{}\n"),
    ("x[{k}] * {k}", ", ", ",\n", "terms = [{}]\n"),
], ids=["statements", "list-items"])
def test_calls_on_one_long_line_cost_what_they_cost_one_per_line(tmp_path, item, joined_by, one_per_line, body):
    # Each subscript reads the text of its own span; reading its whole line made a line of N
    # subscripts cost N times its length.
    import time

    n = 5000
    head = f"p = bq.Problem('p')\nx = p.BinaryVar('x', shape=({n},))\n"
    items = [item.format(k=k) for k in range(n)]
    codes = []
    for name, separator in (("joined", joined_by), ("spread", one_per_line)):
        path = tmp_path / f"{name}.py"
        path.write_text(head + body.format(separator.join(items)))
        codes.append(compile(path.read_text(), str(path), "exec"))
    best = [float("inf"), float("inf")]
    for _ in range(3):  # in turn, the best of each, so that a busy moment slows both alike
        for k, code in enumerate(codes):
            started = time.perf_counter()
            exec(code, {"bq": bq})
            best[k] = min(best[k], time.perf_counter() - started)
        if best[0] <= 2 * best[1]:
            break
    assert best[0] <= 2 * best[1], best


def spans_in(debug):
    """The (line, start column, end column) of every real span in a tree's debug text."""
    found = re.findall(r"start: SrcLoc \{ line: (\d+), column: (\d+) \}, end: SrcLoc \{ line: "
                       r"\d+, column: (\d+) \}", debug)
    return {tuple(int(n) for n in span) for span in found}


# Each builder of a node an operator or subscript makes from Python values: the text of the
# call, and the literal it converts (its debug text). The node, its operator and the literal
# carry the call's span; an integer index has its own text's span besides.
@pytest.mark.parametrize("text, literal", [
    ("-x", None),
    ("x * 2.5", "Float { value: Located { inner: 2.5"),
    ("2.5 * x", "Float { value: Located { inner: 2.5"),
    ("x - 7", "Integer { value: Located { inner: 7"),
    ("x <= 1", "Integer { value: Located { inner: 1"),
    ("x >= -3.5", "Float { value: Located { inner: -3.5"),
    ("x[4]", "Integer { value: Located { inner: 4"),
    ("x[4, 5]", "Integer { value: Located { inner: 5"),
])
def test_nodes_built_by_a_call_carry_its_span(text, literal, tmp_path):
    path = tmp_path / "ops.py"
    path.write_text(f"x = E('x')\ne = {text}\n")
    scope = {"E": E}
    exec(compile(path.read_text(), str(path), "exec"), scope)
    e, at, end = scope["e"], 4, 4 + len(text)
    assert probe.expr_span(e) == (str(path), 2, at, 2, end)
    expected = {(2, at, end)}
    if "[" in text:  # each index at its own text
        keys = text[text.index("[") + 1:-1].split(", ")
        starts = [at + text.index(key, text.index("[")) for key in keys]
        assert probe.expr_index_spans(e) == [(str(path), 2, s, 2, s + len(k))
                                             for s, k in zip(starts, keys)]
        expected |= {(2, s, s + len(k)) for s, k in zip(starts, keys)}
    debug = probe.expr_debug(e)
    # The name keeps the span of `E('x')`.
    assert spans_in(debug) - {(1, 4, 10)} == expected
    if literal is not None:
        assert literal in debug
