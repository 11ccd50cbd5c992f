"""Printed operator expressions are enclosed by the operators' notation levels alone.

The `printed_trees` test tool prints random trees over the arithmetic, comparison and logical
operators together with each tree's structure. A printer written here from the notation table
alone (each operator's text, form, level and associativity) must give the same text for every
tree: an operand is enclosed exactly when it is printed above its own level, so operands of one
level read as one chain (- a + b, a * b % c, a || b ^ c), as the Python API prints them.
"""

import subprocess

import pytest

# name: (text, level, associativity); operands of a "left" operator: the right one a level
# up, of a "right" one the left one, of an "assoc" one neither
INFIX = {
    "add": ("+", 6, "assoc"), "sub": ("-", 6, "left"), "mul": ("*", 7, "assoc"),
    "div": ("/", 7, "left"), "rem": ("%", 7, "left"), "pow": ("**", 7, "right"),
    "eq": ("==", 4, "assoc"), "ne": ("!=", 4, "assoc"), "le": ("<=", 4, "assoc"),
    "ge": (">=", 4, "assoc"), "lt": ("<", 4, "assoc"), "gt": (">", 4, "assoc"),
    "and": ("&&", 3, "assoc"), "or": ("||", 2, "assoc"), "xor": ("^", 2, "left"),
}
PREFIX = {"neg": "-", "not": "!"}  # both at level 6, the operand too
CALLS = {"min", "max", "diff", "sin"}  # text(operands at level 0), never enclosed
METHODS = {"abs"}  # receiver at level 11
RECEIVER = 11


def parse(text):
    """The S-expression as nested lists of tokens."""
    tokens = text.replace("(", " ( ").replace(")", " ) ").split()

    def read(at):
        if tokens[at] != "(":
            return tokens[at], at + 1
        items, at = [], at + 1
        while tokens[at] != ")":
            item, at = read(at)
            items.append(item)
        return items, at + 1

    tree, end = read(0)
    assert end == len(tokens)
    return tree


def number_text(token, level):
    """A literal: enclosed when below zero where "*" or tighter binds, when signed where the
    context binds tighter than "*" ((-0) ** x), and when all digits as a receiver ((3).abs())."""
    below_zero = token.startswith("-") and float(token) < 0
    enclosed = ((below_zero and level >= 7) or (token.startswith("-") and level > 7)
                or (token.isdigit() and level >= RECEIVER))
    return f"({token})" if enclosed else token


def show(tree, level=0):
    if isinstance(tree, str):
        if tree[0].isdigit() or tree[0] == "-":
            return number_text(tree, level)
        return tree
    op, *operands = tree
    if op in INFIX:
        text, own, assoc = INFIX[op]
        left = show(operands[0], own + (assoc == "right"))
        right = show(operands[1], own + (assoc == "left"))
        printed = f"{left} {text} {right}"
        return f"({printed})" if level > own else printed
    if op in PREFIX:
        printed = f"{PREFIX[op]} {show(operands[0], 6)}"
        return f"({printed})" if level > 6 else printed
    if op in CALLS:
        return f"{op}({', '.join(show(o) for o in operands)})"
    assert op in METHODS, op
    return f"{show(operands[0], RECEIVER)}.{op}()"


def test_the_reference_printer_follows_the_levels():
    # The reference itself must tell the levels apart.
    assert show(parse("(neg (add a b))")) == "- a + b"
    assert show(parse("(mul a (rem b c))")) == "a * b % c"
    assert show(parse("(sub a (sub b c))")) == "a - (b - c)"
    assert show(parse("(pow (pow a b) c)")) == "(a ** b) ** c"
    assert show(parse("(xor (or a b) c)")) == "a || b ^ c"
    assert show(parse("(xor a (or b c))")) == "a ^ (b || c)"
    assert show(parse("(not (eq a b))")) == "! (a == b)"
    assert show(parse("(mul x -3)")) == "x * (-3)"
    assert show(parse("(add x -3)")) == "x + -3"
    assert show(parse("(abs 3)")) == "(3).abs()"


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_printed_trees_follow_the_notation_levels(build_dir, seed):
    tool = build_dir / "tests" / "tools" / "printed_trees" / "printed_trees"
    assert tool.exists(), f"test tool not built: {tool}"
    run = subprocess.run([str(tool), "3000", str(seed)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 3000
    wrong = []
    for line in lines:
        text, structure = line.split("\t")
        expected = show(parse(structure))
        if text != expected:
            wrong.append(f"{structure}\n    printed:  {text}\n    expected: {expected}")
    assert not wrong, f"{len(wrong)} texts differ:\n" + "\n".join(wrong[:10])
