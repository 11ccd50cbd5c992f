"""Printed operator expressions read back, under Python's own precedence, as their trees.

The `printed_trees` test tool prints random trees over the arithmetic, comparison and logical
operators together with each tree's structure. Python's parser reads every printed text (with
the printer's logical operators spelt as Python's: `&&` as `and`, `||` as `or`, prefix `!` as
`~`, which binds like prefix `-`), and the structure it finds must be the tree's.
"""

import ast
import subprocess

import pytest

BINARY = {ast.Add: "add", ast.Sub: "sub", ast.Mult: "mul", ast.Div: "div", ast.Mod: "rem",
          ast.Pow: "pow", ast.BitXor: "xor"}
UNARY = {ast.USub: "neg", ast.Invert: "not"}
COMPARE = {ast.Eq: "eq", ast.NotEq: "ne", ast.LtE: "le", ast.GtE: "ge", ast.Lt: "lt",
           ast.Gt: "gt"}
BOOL = {ast.And: "and", ast.Or: "or"}


def as_python(text):
    return text.replace("!=", "\0").replace("!", "~").replace("\0", "!=").replace(
        "&&", "and").replace("||", "or")


def structure(node):
    """The S-expression of a parsed expression, in the tool's notation."""
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Constant):
        return str(node.value)
    if isinstance(node, ast.BinOp):
        return f"({BINARY[type(node.op)]} {structure(node.left)} {structure(node.right)})"
    if isinstance(node, ast.UnaryOp):
        return f"({UNARY[type(node.op)]} {structure(node.operand)})"
    if isinstance(node, ast.Compare):
        # A chain such as a < b < c is not one comparison of the tree.
        assert len(node.ops) == 1, f"chained comparison: {ast.dump(node)}"
        return (f"({COMPARE[type(node.ops[0])]} {structure(node.left)} "
                f"{structure(node.comparators[0])})")
    if isinstance(node, ast.BoolOp):
        # Python gathers a chain of one operator into one node; it reads it from the left.
        name = BOOL[type(node.op)]
        folded = structure(node.values[0])
        for value in node.values[1:]:
            folded = f"({name} {folded} {structure(value)})"
        return folded
    if isinstance(node, ast.Call):
        args = [structure(a) for a in node.args]
        assert not node.keywords
        if isinstance(node.func, ast.Attribute):  # x.abs()
            return f"({node.func.attr} {' '.join([structure(node.func.value), *args])})"
        return f"({node.func.id} {' '.join(args)})"
    raise AssertionError(f"unexpected node {ast.dump(node)}")


def test_structure_reader_tells_nesting_apart():
    # The reader itself must see the difference the printer has to keep.
    read = lambda text: structure(ast.parse(as_python(text), mode="eval").body)
    assert read("a - b - c") == "(sub (sub a b) c)"
    assert read("a - (b - c)") == "(sub a (sub b c))"
    assert read("- a ** 2") == "(neg (pow a 2))"
    assert read("a && b && c") == "(and (and a b) c)"
    assert read("! a != b") == "(ne (not a) b)"
    assert read("a || b ^ c") == "(or a (xor b c))"
    assert read("(3).abs()") == "(abs 3)"
    with pytest.raises(AssertionError):
        read("a < b < c")


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_printed_trees_read_back_as_their_trees(build_dir, seed):
    tool = build_dir / "tests" / "tools" / "printed_trees" / "printed_trees"
    assert tool.exists(), f"test tool not built: {tool}"
    run = subprocess.run([str(tool), "3000", str(seed)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 3000
    wrong = []
    for line in lines:
        text, expected = line.split("\t")
        try:
            actual = structure(ast.parse(as_python(text), mode="eval").body)
        except (SyntaxError, AssertionError) as error:
            actual = f"unreadable: {error}"
        if actual != expected:
            wrong.append(f"{text}\n    tree: {expected}\n    read: {actual}")
    assert not wrong, f"{len(wrong)} texts read back differently:\n" + "\n".join(wrong[:10])
