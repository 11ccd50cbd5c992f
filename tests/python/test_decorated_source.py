"""The source of a decorated function: its common indentation removed (multi-line strings kept
exact), and every position of the parsed text mapped back to the user's file."""

import ast
import textwrap

import pytest

import _bq_testing as probe


@pytest.mark.parametrize(
    "text, dedented, removed",
    [
        # a module-level definition is parsed as it stands
        ("def f():\n    return 1\n", "def f():\n    return 1\n", [0, 0]),
        # a method loses the indentation of its first line; a blank line keeps its text
        ("    def f():\n        x = 1\n\n        return x\n", "def f():\n    x = 1\n\n    return x\n", [4, 4, 0, 4]),
        # the continuation lines of a triple-quoted string keep their text, whatever it starts with
        (
            '    def f():\n        s = """a\n    b\n  c"""\n        return s\n',
            'def f():\n    s = """a\n    b\n  c"""\n    return s\n',
            [4, 4, 0, 0, 4],
        ),
        # a tab prefix: a line indented with spaces does not begin with it
        ("\tdef f():\n\t    x = 1\n        y = 2\n", "def f():\n    x = 1\n        y = 2\n", [1, 1, 0]),
        # a comment line with less indentation keeps its text
        ("    def f():\n  # note\n        return 1\n", "def f():\n  # note\n    return 1\n", [4, 0, 4]),
        # CR LF, a lone CR and LF each end one line
        ("    def f():\r\n        x = 1\r        y = 2\n", "def f():\r\n    x = 1\r    y = 2\n", [4, 4, 4]),
        ("", "", [0]),
    ],
    ids=["module level", "method", "multi-line string", "tab", "comment", "line endings", "empty"],
)
def test_dedent(text, dedented, removed):
    assert probe.dedented_source(text, 1) == (dedented, removed)


def test_an_f_string_spanning_lines_keeps_its_continuation_lines():
    text = '    def f(x):\n        return f"""{x}\n  {x + 1}\n"""\n'
    dedented, removed = probe.dedented_source(text, 1)
    assert removed == [4, 4, 0, 0]
    assert dedented.splitlines()[2:] == ["  {x + 1}", '"""']


@pytest.mark.parametrize(
    "text, first_line, start, end, expected",
    [
        # line 3, byte 4 of an unindented text starting on line 10
        ("a = 1\nb = 2\nc = 3\n", 10, 16, 17, (12, 4, 12, 5)),
        # a method indented by four: byte 8 of the dedented line 2 is the file's column 12
        ("    def f():\n        return x\n", 1, 9 + 8, 9 + 12, (2, 12, 2, 16)),
        # an offset at a line start belongs to that line; the end of a text ending with a line
        # feed lies on the line after it, with nothing removed
        ("    def f():\n        pass\n", 5, 9, 18, (6, 4, 7, 0)),
        # non-ASCII characters before a position count their UTF-8 bytes
        ("s = 'äö'; t = 1\n", 1, 14, 15, (1, 14, 1, 15)),
        # CR LF counts as one line end
        ("a = 1\r\nb = 2\n", 1, 7, 8, (2, 0, 2, 1)),
    ],
)
def test_source_location(text, first_line, start, end, expected):
    assert probe.source_location(text, first_line, start, end) == expected


def test_a_continuation_line_of_a_string_reports_its_true_columns():
    text = '    def f():\n        s = """a\n  b"""\n'
    dedented, _ = probe.dedented_source(text, 20)
    start = dedented.index("b")
    assert probe.source_location(text, 20, start, start + 1) == (22, 2, 22, 3)


def test_tokens_are_byte_ranges():
    assert probe.source_token_ranges("é = 'ü'\nx = 1\n")[:4] == ["é", "=", "'ü'", "\n"]


@pytest.mark.parametrize(
    "text, start, end, expected",
    [("ab\ncd", 0, 2, False), ("ab\ncd", 1, 3, True), ("a\rb", 0, 3, True), ("äb", 0, 2, False)],
)
def test_line_breaks_in_a_range(text, start, end, expected):
    assert probe.text_has_line_break(text, start, end) is expected


def test_a_range_inside_a_character_is_a_broken_invariant():
    with pytest.raises(BaseException) as info:
        probe.text_has_line_break("ä", 1, 2)
    assert type(info.value).__name__ == "PanicException"


MODULE = textwrap.dedent(
    '''\
    class Model:
        """A class around the method."""

        def build(self, n):
            s = """first
    second"""
            t = f"{n=}" + "é" + str(n +
                1)
            return [k for k in range(n) if k]
    '''
)


def test_relocation_gives_the_positions_of_the_whole_file():
    """Every node of the parsed method, moved to the file, sits where parsing the whole file
    puts it."""
    first = 4
    lines = MODULE.splitlines(keepends=True)
    method = "".join(lines[first - 1 :])
    dedented, _ = probe.dedented_source(method, first)
    relocated = probe.relocated_tree(ast.parse(dedented), method, first)
    in_file = ast.parse(MODULE).body[0].body[1]

    def positions(tree):
        return [
            (type(n).__name__, n.lineno, n.col_offset, n.end_lineno, n.end_col_offset)
            for n in ast.walk(tree)
            if hasattr(n, "lineno")
        ]

    assert positions(relocated.body[0]) == positions(in_file)
