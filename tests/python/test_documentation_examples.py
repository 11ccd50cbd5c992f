"""Every example the package shows its users runs as shown: the `>>>` sessions of the docstrings
(the stubs carry the texts the runtime objects' `__doc__` carry) and the Python blocks of the
README and of the Markdown texts the package ships.

Each example runs from a file of its own, as a user runs it: the problem decorators read the
source of the function they decorate, which a string given to `exec` does not have. All of them
run in one child interpreter (example_session.py), each in a namespace of its own. A docstring's
`>>>` statements run in order as one session, from nothing but what the docstring itself sets
up; the output a statement is shown with must be its output, as doctest checks it (`...` in it
stands for any text, and object addresses may differ). A Python block without `>>>` runs as a
script, its output unchecked. Any exception fails."""

import ast
import dataclasses
import doctest
import inspect
import json
import pathlib
import re
import subprocess
import sys

import pytest

from child_process import python_environment

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE_DIR = ROOT / "python" / "brevanquist"
SESSION_RUNNER = pathlib.Path(__file__).resolve().parent / "example_session.py"
# README blocks that build on the demo import it from here, as a reader in examples/ does.
EXAMPLES_DIR = ROOT / "examples"
# A Markdown fence line around an example is layout, not shown output.
FENCE = re.compile(r"^\s*```")


@dataclasses.dataclass
class Example:
    name: str
    text: str  # `>>>` statements, or a script when `script` is set
    script: bool = False


def docstring_examples(path: pathlib.Path) -> list[Example]:
    """The docstrings of a module (its definitions' and its attributes' alike) that hold a `>>>`
    statement, each named by its file, line and the definition it documents."""
    found = []

    def visit(body, scope):
        for statement in body:
            if isinstance(statement, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
                visit(statement.body, scope + [statement.name])
            elif (isinstance(statement, ast.Expr) and isinstance(statement.value, ast.Constant)
                  and isinstance(statement.value.value, str) and ">>>" in statement.value.value):
                where = f"{path.relative_to(ROOT)}:{statement.lineno}"
                found.append(Example(f"{where} {'.'.join(scope) or '<module>'}",
                                     inspect.cleandoc(statement.value.value)))

    visit(ast.parse(path.read_text(encoding="utf-8")).body, [])
    return found


def markdown_blocks(path: pathlib.Path) -> list[tuple[int, str, str]]:
    """The fenced blocks of a Markdown text: (first line, info string, text)."""
    blocks, lines, start, info = [], path.read_text(encoding="utf-8").splitlines(), None, ""
    for number, line in enumerate(lines, 1):
        if FENCE.match(line):
            if start is None:
                start, info = number, line.strip()[3:].strip()
            else:
                blocks.append((start, info, "\n".join(lines[start:number - 1]) + "\n"))
                start = None
    assert start is None, f"{path}:{start}: a fenced block is not closed"
    return blocks


def markdown_texts() -> list[pathlib.Path]:
    return [ROOT / "README.md"] + sorted(PACKAGE_DIR.rglob("*.md"))


def markdown_examples(path: pathlib.Path) -> list[Example]:
    return [Example(f"{path.relative_to(ROOT)}:{start}", text, script=">>>" not in text)
            for start, info, text in markdown_blocks(path) if info.split()[:1] == ["python"]]


def all_examples() -> list[Example]:
    sources = sorted(PACKAGE_DIR.rglob("*.pyi")) + sorted(PACKAGE_DIR.rglob("*.py"))
    return ([example for path in sources for example in docstring_examples(path)]
            + [example for path in markdown_texts() for example in markdown_examples(path)])


def example_plan(example: Example, path: pathlib.Path) -> tuple[str, dict]:
    """The text of the example's file at `path`, and the plan of the example's run from it: its
    statements, each with its first line in the file."""
    if example.script:
        # A script shows no output of its own: what it prints is not checked.
        steps = [{"line": 1, "source": example.text, "mode": "exec", "want": None, "exception": None,
                  "flags": 0}]
        return example.text, {"name": example.name, "file": str(path), "steps": steps}
    text = "\n".join("" if FENCE.match(line) else line for line in example.text.splitlines())
    code, steps, line = [], [], 1
    for statement in doctest.DocTestParser().get_examples(text):
        assert not statement.options.get(doctest.SKIP), f"{example.name}: an example is skipped"
        flags = sum(flag for flag, on in statement.options.items() if on)
        steps.append({"line": line, "source": statement.source, "mode": "single", "want": statement.want,
                      "exception": statement.exc_msg, "flags": flags})
        code.append(statement.source)
        line += statement.source.count("\n")
    assert steps, f"{example.name}: no statement found"
    return "".join(code), {"name": example.name, "file": str(path), "steps": steps}


def run_examples(examples: list[Example], folder: pathlib.Path) -> dict[str, str | None]:
    """Runs every example, each from a file of its own, in one child interpreter (starting one
    for each would cost most of the run); the outcome of each by its name: its failure's text,
    or None. An example the child did not reach (it crashed or hung before) is failed with how
    the child ended."""
    plan = {"import_path": [str(EXAMPLES_DIR)], "examples": []}
    for number, example in enumerate(examples):
        path = folder / f"example_{number}.py"
        code, planned = example_plan(example, path)
        path.write_text(code, encoding="utf-8")
        plan["examples"].append(planned)
    plan_path, outcomes_path = folder / "plan.json", folder / "outcomes.jsonl"
    plan_path.write_text(json.dumps(plan), encoding="utf-8")
    try:
        run = subprocess.run([sys.executable, str(SESSION_RUNNER), str(plan_path), str(outcomes_path)],
                             cwd=folder, env=python_environment(), capture_output=True, text=True, timeout=300)
        ended = f"the examples' interpreter ended with {run.returncode}\n{run.stderr[-4000:]}"
    except subprocess.TimeoutExpired:
        ended = "the examples' interpreter did not end within 300 s"
    outcomes = dict.fromkeys((example.name for example in examples), ended)
    if outcomes_path.exists():
        for line in outcomes_path.read_text(encoding="utf-8").splitlines():
            outcome = json.loads(line)
            outcomes[outcome["name"]] = outcome["failure"]
    return outcomes


EXAMPLES = all_examples()


@pytest.fixture(scope="module")
def outcomes(tmp_path_factory):
    return run_examples(EXAMPLES, tmp_path_factory.mktemp("examples"))


def test_the_examples_are_found():
    """The collection sees the docstrings of the extension's classes, of the decorator API's
    members and of the Problem methods, and the README's blocks: an example it missed would
    never run."""
    names = [example.name for example in EXAMPLES]
    for expected in [r"_core\.pyi:\d+ Placeholder$", r"__init__\.pyi:\d+ DecoratedProblem\.Placeholder$",
                     r"__init__\.pyi:\d+ Problem\.generate_random_dataset$", r"^README\.md:\d+$"]:
        assert any(re.search(expected, name) for name in names), (expected, names)
    assert len(set(names)) == len(names), "two examples share a name"


@pytest.mark.parametrize("path", markdown_texts(), ids=lambda path: str(path.relative_to(ROOT)))
def test_markdown_code_is_fenced_with_its_language(path):
    """An indented or unlabelled code block would hide a Python example from the test below."""
    inside, previous = False, ""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            assert not inside or line.strip()[3:].strip(), f"{path.name}:{number}: a block names no language"
        elif not inside:
            assert not (line.startswith("    ") and not previous.strip()), \
                f"{path.name}:{number}: an indented code block; fence it with its language"
        previous = line


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda example: example.name)
def test_the_example_runs_as_shown(example, outcomes):
    failure = outcomes[example.name]
    assert failure is None, f"{example.name}\n{failure}"


DECORATED = """>>> import brevanquist as bq
>>> @bq.Problem.define("p")
... def p(problem: bq.DecoratedProblem):
...     x = problem.BinaryVar(shape=(2,))
>>> list(p.decision_vars)
['x']
"""
# Made-up examples, and the text of their failure (None: they run as shown).
SAMPLES = {
    "decorator": (DECORATED, None),
    "other output": (">>> print('abc')\nabd\n", "printed\nabc\nwhere the documentation shows\nabd"),
    "unshown output": (">>> 1 + 1\n", "printed\n2\n"),
    "error": (">>> x = 1\n>>> y\n", "NameError: name 'y' is not defined"),
    "shown error": (">>> int('a')\nTraceback (most recent call last):\n  ...\n"
                    "ValueError: invalid literal for int() with base 10: 'a'\n", None),
    "error not raised": (">>> int('1')\nTraceback (most recent call last):\n  ...\nValueError: no\n",
                         "raised\nnothing"),
    "address": (">>> object()\n<object object at 0x7f0000000000>\n", None),
    "ellipsis": (">>> print(list(range(9)))\n[0, 1, ..., 8]\n", None),
    "fenced": ("```python\n>>> 2\n2\n```\n", None),
    "exit": ("import sys\nsys.exit(3)\n", "SystemExit: 3"),
    "script error": ("raise KeyError('k')\n", "KeyError: 'k'"),
    "after an exit": (">>> 3\n3\n", None),
}


@pytest.fixture(scope="module")
def sample_outcomes(tmp_path_factory):
    samples = [Example(name, text, script=">>>" not in text) for name, (text, _) in SAMPLES.items()]
    return run_examples(samples, tmp_path_factory.mktemp("samples"))


@pytest.mark.parametrize("name", SAMPLES)
def test_a_drifted_example_fails(name, sample_outcomes):
    """The run itself: what the documentation shows must be what happens, and nothing else; an
    example that ends the interpreter fails alone."""
    fails, failure = SAMPLES[name][1], sample_outcomes[name]
    if fails is None:
        assert failure is None, failure
    else:
        assert failure is not None and fails in failure, failure
