"""Errors raised as Python exceptions, report texts, and capture of the user's call site.

The probes of the test-only module raise through the extension's own raising code."""

import builtins
import inspect
import linecache
import sys
import types

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe  # noqa: E402

DOC_PATH = "/en/stable/error_codes/error/"


@pytest.fixture(autouse=True)
def plain_terminal(monkeypatch):
    """Outside a notebook, with neither TERM nor TERM_PROGRAM: no escape sequences."""
    monkeypatch.delenv("TERM", raising=False)
    monkeypatch.delenv("TERM_PROGRAM", raising=False)
    monkeypatch.setitem(sys.modules, "IPython", None)  # import fails: not a notebook


def raised(call, *args):
    with pytest.raises(BaseException) as info:
        call(*args)
    return info.value


def hint(exc):
    return "Hint: You can read the description and possible fix at " + exc.doc_url


def test_argument_error_text_code_and_url():
    exc = raised(probe.diag_raise_not_an_expression, "int")
    assert type(exc) is builtins.TypeError
    assert exc.error_code == "E-TE0600"
    assert exc.doc_url.endswith(DOC_PATH + "E-TE0600.html")
    assert exc.args == (str(exc),)
    text = str(exc)
    assert text.startswith("error[E-TE0600] Cannot interpret a value of type `int` as an expression.")
    assert text.endswith("make sure every element is itself an expression.\n\n" + hint(exc))
    assert "\x1b" not in text


S, V, T = builtins.SyntaxError, builtins.ValueError, builtins.TypeError
# (category, catalogue prefix, {code: class}) for every frontend error the module raises.
FRONTEND_CLASSES_BY_CODE = [
    ("syntax", "SE", {0: S, 1: S, 2: S, 3: S, 4: S, 5: V, 6: V, 7: T, 8: V, 9: T, 10: V, 11: StopIteration,
                      12: T, 13: T}),
    ("eval_input", "CE", {600: T, 601: T, 602: T, 603: V, 604: T, 605: T}),
    ("generation_hint", "IG", {100: V, 101: V, 102: T, 103: V, 104: T, 105: T, 106: V, 107: T}),
    ("argument", "TE", {600: T, 611: T, 617: T}),
]
FRONTEND_CLASSES = [
    (category, number, cls, f"E-{prefix}{number:04}")
    for category, prefix, classes in FRONTEND_CLASSES_BY_CODE
    for number, cls in classes.items()
]


@pytest.mark.parametrize("category,number,cls,code", FRONTEND_CLASSES)
def test_frontend_variant_class_and_code(category, number, cls, code):
    exc = raised(probe.diag_raise_frontend, category, number)
    assert type(exc) is cls
    assert exc.error_code == code
    assert exc.doc_url.endswith(DOC_PATH + code + ".html")
    assert str(exc).startswith(f"error[{code}] ")
    assert str(exc).endswith(hint(exc))


def test_syntax_error_without_span_has_no_location():
    exc = raised(probe.diag_raise_syntax_at, 1, None)
    text = str(exc)
    assert "File " not in text
    message_and_hint = text.split("\n\nHint: ")
    assert len(message_and_hint) == 2  # the only empty line before the hint ends the message
    # A SyntaxError raised this way carries no location of its own.
    assert exc.filename is None and exc.lineno is None


def test_syntax_error_with_span_shows_the_source(tmp_path):
    path = tmp_path / "model.py"
    path.write_text("import x\n    x + y\n")
    exc = raised(probe.diag_raise_syntax_at, 1, (str(path), 2, 4, 2, 9))
    text = str(exc)
    expected_block = (
        "comprehension must be a plain variable name or a tuple of names.\n\nPossible fix: rewrite it "
        "using simple names such as `i` or `(i, j)`.\n\n"
        f'File "{path}", line 2, col 5-10:\n\n'
        "    2  |      x + y\n" + " " * 14 + "^^^^^\n\n" + hint(exc)
    )
    assert text.endswith(expected_block)


def test_frontend_internal_error_has_footer():
    exc = raised(probe.diag_raise_internal, "abc")
    assert type(exc) is builtins.RuntimeError
    assert exc.error_code == "E-IE0100"
    text = str(exc)
    head, footer, tail = text.split("\n\n")
    assert head == "error[E-IE0100] Internal error: abc."
    assert footer.startswith("This is a bug in Brevanquist - please report it to the developers in community Discord (")
    assert footer.endswith(") with the full error output.")
    assert tail == hint(exc)


def test_module_classes_derive_directly_from_exception():
    for name in ("ModelingError", "TypeError", "CompileError", "ProtobufError"):
        cls = getattr(bq, name)
        assert cls.__bases__ == (Exception,)
        assert f"{cls.__module__}.{cls.__qualname__}" == "brevanquist._brevanquist." + name


def test_module_type_error_is_not_the_builtin_one():
    with pytest.raises(bq.TypeError):
        try:
            probe.diag_raise_typing("float", "int", [])
        except builtins.TypeError:  # must not catch the module's TypeError
            pytest.fail("the module's TypeError was caught as the built-in TypeError")
    with pytest.raises(builtins.TypeError):
        try:
            probe.diag_raise_not_an_expression("int")
        except bq.TypeError:
            pytest.fail("the built-in TypeError was caught as the module's TypeError")
    for case in ("divide_by_zero", "missing_placeholder", "undefined_parameter", "protobuf_plain"):
        with pytest.raises(Exception):
            probe.diag_raise_layer(case)


LAYER_CASES = [
    ("named_expr_not_storable", builtins.TypeError, "E-MD0008", False),
    ("wrapped_dangling", bq.TypeError, "E-TE0000", True),
    ("invalid_constraint_sense", bq.ModelingError, "E-TE0504", False),
    ("divide_by_zero", builtins.ValueError, "E-TE0508", False),
    ("json", builtins.RuntimeError, "E-CE0012", True),
    ("missing_placeholder", bq.CompileError, "E-CE0001", False),
    ("undefined_parameter", bq.ModelingError, "E-MD0100", False),
    ("constraint_unknown_name", bq.ModelingError, "E-CE0301", False),
    ("dvar_invalid", builtins.ValueError, "E-CE0205", False),
    ("dvar_unknown_name", bq.ModelingError, "E-CE0201", False),
    ("protobuf_plain", bq.ProtobufError, "E-PE0100", True),
]


@pytest.mark.parametrize("case,cls,code,internal", LAYER_CASES)
def test_layer_errors_class_code_and_footer(case, cls, code, internal):
    exc = raised(probe.diag_raise_layer, case)
    assert type(exc) is cls
    assert exc.error_code == code
    assert exc.doc_url.endswith(code + ".html")
    text = str(exc)
    assert (f"error[{code}] ") in text
    assert ("This is a bug in Brevanquist" in text) == internal
    assert text.endswith(hint(exc))
    if case != "protobuf_plain":
        assert text.startswith("Traceback (most recent last):\n")


def test_model_error_traceback_names_the_step():
    text = str(raised(probe.diag_raise_layer, "named_expr_not_storable"))
    assert text.startswith("Traceback (most recent last):\n    while adding constraint `c1`,\n\nerror[E-MD0008] ")


def test_typing_traceback_exact_layout(tmp_path):
    path = tmp_path / "model.py"
    path.write_text("a = 1\nb = 2\n    x + y\n")
    frames = [("x + y", "float", (str(path), 3, 4, 3, 9)), ("outer", "float", None)]
    exc = raised(probe.diag_raise_typing, "float", "int", frames)
    lines = str(exc).split("\n")
    expected = [
        "Traceback (most recent last):",
        "    while checking if expression `outer` has type `float`,",
        "    while checking if expression `x + y` has type `float`,",
        f'        defined at File "{path}", line 3, col 5-10',
        "",
        f'File "{path}", line 3, col 5-10:',
        "",
        "    3  |      x + y",
        " " * 14 + "^^^^^",
        "",
        "error[E-TE0004] Could not match actual type `int` with expected `float`",
        "",
        hint(exc),
    ]
    if sys.version_info < (3, 11):
        expected[10:10] = ["(more precise source location is available with Python 3.11 and later)", "", ""]
    assert lines == expected
    assert hint(exc).endswith("E-TE0004.html")


class ZMQInteractiveShell:
    pass


def fake_ipython(shell):
    module = types.ModuleType("IPython")
    module.get_ipython = lambda: shell
    return module


@pytest.mark.parametrize(
    "term,term_program,notebook,colour,link",
    [
        (None, None, False, False, False),
        ("", None, False, True, False),
        ("xterm-256color", "vscode", False, True, True),
        (None, "vscode", False, False, True),
        (None, "VSCode", False, False, False),
        (None, "Apple_Terminal", False, False, False),
        (None, "iTerm.app", True, True, False),
    ],
)
def test_header_colour_and_links(monkeypatch, term, term_program, notebook, colour, link):
    if term is not None:
        monkeypatch.setenv("TERM", term)
    if term_program is not None:
        monkeypatch.setenv("TERM_PROGRAM", term_program)
    if notebook:
        monkeypatch.setitem(sys.modules, "IPython", fake_ipython(ZMQInteractiveShell()))
    header = probe.diag_header("TE", 600)
    assert header.startswith("\x1b[1;31merror") == colour
    assert ("\x1b]8;;" in header) == link
    assert "[E-TE0600]" in header
    assert probe.diag_in_notebook() == notebook


def test_terminal_shell_is_not_a_notebook(monkeypatch):
    class TerminalInteractiveShell:
        pass

    monkeypatch.setitem(sys.modules, "IPython", fake_ipython(TerminalInteractiveShell()))
    assert not probe.diag_in_notebook()
    monkeypatch.setitem(sys.modules, "IPython", fake_ipython(None))
    assert not probe.diag_in_notebook()


def test_excerpt_reading(tmp_path, monkeypatch):
    crlf = tmp_path / "crlf.py"
    crlf.write_bytes(b"ab cd\r\nef\r\n")
    assert probe.diag_source_excerpt((str(crlf), 1, 2, 2, 1)) == (
        "    1  |  ab cd\n" + " " * 12 + "^^^\n" + "    2  |  ef\n" + " " * 10 + "^"
    )
    assert probe.diag_source_excerpt((str(tmp_path / "missing.py"), 3, 0, 3, 4)) == ""
    assert probe.diag_source_excerpt((str(crlf), 2, 0, 1, 4)) == ""  # end before start
    monkeypatch.setattr(linecache, "getline", 42)
    assert probe.diag_source_excerpt((str(crlf), 7, 0, 7, 4)) == (
        "    7  |  <No Code Info Available>\n" + " " * 10 + "^^^^"
    )


def test_capture_with_positions():
    line = inspect.currentframe().f_lineno + 1
    span = probe.diag_capture_span()
    source = linecache.getline(__file__, line)
    start = source.index("probe.diag_capture_span()")
    assert span == (__file__, line, start, line, start + len("probe.diag_capture_span()"))


class Record:
    def __init__(self, filename, lineno, code_context):
        self.filename, self.lineno, self.code_context = filename, lineno, code_context


@pytest.mark.parametrize(
    "context,lineno,expected",
    [
        (["    z = x + y\n"], 7, (7, 4, 7, 14)),
        (None, 5, (5, 0, 6, 0)),
        (["\u3000\u3000x\n"], 2, (2, 2, 2, 8)),  # start counts characters, end counts bytes
        (["  a = (1,\n", "       2)\n"], 4, (4, 2, 5, 10)),
    ],
)
def test_capture_without_positions(monkeypatch, context, lineno, expected):
    monkeypatch.setattr(inspect, "stack", lambda: [Record("script.py", lineno, context)])
    assert probe.diag_capture_span() == ("script.py",) + expected


def test_capture_failures_give_no_span(monkeypatch):
    class Positions:
        lineno, col_offset, end_lineno, end_col_offset = None, 0, 1, 0

    record = Record("script.py", 1, None)
    record.positions = Positions()
    monkeypatch.setattr(inspect, "stack", lambda: [record])
    assert probe.diag_capture_span() is None
    monkeypatch.setattr(inspect, "stack", lambda: "not a list")
    assert probe.diag_capture_span() is None
    monkeypatch.setattr(inspect, "stack", lambda: [])
    assert probe.diag_capture_span() is None
    monkeypatch.setitem(sys.modules, "inspect", types.ModuleType("inspect"))
    assert probe.diag_capture_span() is None
    assert sys.exc_info() == (None, None, None)


def test_caller_filename(monkeypatch):
    assert probe.diag_caller_filename() == __file__
    monkeypatch.setattr(inspect, "stack", lambda: [])
    exc = raised(probe.diag_caller_filename)
    assert type(exc) is builtins.RuntimeError
    assert exc.error_code == "E-IE0100"
    assert "Internal error: the Python call stack is empty while resolving a source location." in str(exc)


def test_subscript_index_spans(tmp_path):
    path = tmp_path / "subs.py"
    path.write_text("y = x[i, j]\nz = x[(i, j)]\nw = x[i,\n      jj]\nv = f(i)\n")
    f = str(path)
    assert probe.diag_index_spans((f, 1, 4, 1, 11), 2) == [(f, 1, 6, 1, 7), (f, 1, 9, 1, 10)]
    assert probe.diag_index_spans((f, 1, 4, 1, 11), 3) is None
    assert probe.diag_index_spans((f, 2, 4, 2, 13), 2) == [(f, 2, 7, 2, 8), (f, 2, 10, 2, 11)]
    # The second index is on the span's second line: its columns are not shifted.
    assert probe.diag_index_spans((f, 3, 4, 4, 9), 2) == [(f, 3, 6, 3, 7), (f, 4, 6, 4, 8)]
    assert probe.diag_index_spans((f, 5, 4, 5, 8), 1) is None  # a call, not a subscript
    assert probe.diag_index_spans((f, 1, 4, 1, 40), 2) is None  # beyond the text
    assert probe.diag_index_spans(None, 1) is None


@pytest.mark.parametrize(
    "case,cls,code,internal,message",
    [
        ("model_plain", builtins.TypeError, "E-MD0008", False, "The named expression `n` has type `str`"),
        ("decode_version", bq.ProtobufError, "E-PE0001", False,
         "Unsupported schema version 3: this Brevanquist supports versions 1 to 2."),
        ("decode_namespace", bq.ProtobufError, "E-MD0102", False,
         "Undefined category label `L`; available category labels: []\n"),
        ("encode_unsupported", bq.ProtobufError, "E-PE0100", True,
         "Internal error: cannot serialize `Expression::Sig` to protobuf."),
    ],
)
def test_errors_without_call_stack(case, cls, code, internal, message):
    exc = raised(probe.diag_raise_layer, case)
    assert type(exc) is cls
    assert exc.error_code == code
    text = str(exc)
    assert text.startswith(f"error[{code}] " + message)
    assert ("This is a bug in Brevanquist" in text) == internal
    assert "Traceback" not in text and text.endswith(hint(exc))


@pytest.mark.parametrize(
    "case,cls,code,text",
    [
        ("conversion_could_not_convert", bq.TypeError, "E-TE0500", "Could not convert value from tuple to subscript item"),
        ("conversion_divide_by_zero", builtins.ValueError, "E-TE0508", "Division by zero: `x / 0`"),
        ("conversion_constraint_sense", bq.ModelingError, "E-TE0504",
         "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `!=`"),
    ],
)
def test_conversion_error_on_its_own_shows_its_message_alone(case, cls, code, text):
    exc = raised(probe.diag_raise_layer, case)
    assert type(exc) is cls
    assert exc.error_code == code
    assert exc.doc_url.endswith(DOC_PATH + code + ".html")
    assert str(exc) == text


def test_tuple_elements_as_expressions():
    assert probe.diag_tuple_of_ints((1, 2, 3)) == [1, 2, 3]
    exc = raised(probe.diag_tuple_of_ints, (1, 2, object(), "never looked at"))
    assert type(exc) is builtins.TypeError
    assert exc.error_code == "E-TE0601"
    assert "the element at position `2` (counting from 0) has type `object`" in str(exc)
    assert exc.__context__ is None  # the conversion's own error was dropped
