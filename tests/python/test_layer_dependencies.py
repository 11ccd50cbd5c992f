"""Every C++ layer includes only the layers it declares in cpp/CMakeLists.txt (directly or
through them), the declared layers form no cycle, and the diagram of cpp/README.md draws
exactly the declared direction; so the direction a newcomer reads cannot be broken by an
#include that happens to compile, nor drift from what the build declares."""

import pathlib
import re

import pytest

CPP = pathlib.Path(__file__).resolve().parents[2] / "cpp"
EXTENSION_TARGET = "_brevanquist"  # the layer in cpp/python/ is the extension module itself


def declared_dependencies():
    text = (CPP / "CMakeLists.txt").read_text()
    deps = {}
    for name, rest in re.findall(r"bq_add_layer\((\w+)([^)]*)\)", text):
        words = rest.split()
        deps[name] = {w[3:] for w in words[words.index("DEPS") + 1 :] if w.startswith("bq_")} if "DEPS" in words else set()
    link = re.search(rf"target_link_libraries\({EXTENSION_TARGET}\s+PRIVATE([^)]*)\)", text)
    deps["python"] = {w[3:] for w in link.group(1).split() if w.startswith("bq_")}
    return deps


# A diagram token: a parenthesised remark, a connector, a branch or a layer name.
DIAGRAM_TOKEN = re.compile(r"\([^)]*\)|──|[┬├└]|[a-z_]+")


def read_diagram(lines):
    """The layers of a diagram, each with the layers it is drawn building on. A name right of
    `──` builds on the name left of it; `┬` opens branches that `├` and `└` in the same column
    continue; `(with a, b)` adds a and b to the name before it; a name starting a line
    continues from where it was drawn."""
    builds_on, branch_roots = {}, {}
    for line in lines:
        last = below = None
        for m in DIAGRAM_TOKEN.finditer(line):
            token = m.group()
            if token.startswith("("):
                if token.startswith("(with "):
                    builds_on[last] |= set(re.findall(r"[a-z_]+", token[len("(with ") :]))
            elif token == "──":
                below = below or last
            elif token == "┬":
                branch_roots[m.start()] = below = last
            elif token in "├└":
                assert m.start() in branch_roots, f"a branch without its ┬ above: {line!r}"
                below = branch_roots[m.start()]
            else:
                builds_on.setdefault(token, set())
                if below is not None:
                    builds_on[token].add(below)
                last, below = token, None
    return builds_on


def readme_diagram():
    """The diagram of cpp/README.md: the indented block after its heading line."""
    lines = (CPP / "README.md").read_text().split("The direction, from the bottom up", 1)[1].splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("    "))
    end = next((i for i in range(start, len(lines)) if not lines[i].startswith("    ")), len(lines))
    return lines[start:end]


def reachable(deps, layer):
    seen, todo = set(), list(deps[layer])
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(deps.get(d, ()))
    return seen


def test_every_layer_folder_is_declared():
    deps = declared_dependencies()
    folders = {p.name for p in CPP.iterdir() if p.is_dir()}
    assert folders == set(deps), "every folder of cpp/ is a layer declared in cpp/CMakeLists.txt"


def test_declared_layers_form_no_cycle_and_the_engine_stands_alone():
    deps = declared_dependencies()
    for layer in deps:
        assert layer not in reachable(deps, layer), f"layer {layer} depends on itself"
    assert deps["eqsat"] == set() and deps["support"] == set()


def test_includes_follow_the_declared_direction():
    deps = declared_dependencies()
    wrong = []
    for layer in deps:
        allowed = reachable(deps, layer) | {layer}
        for path in sorted((CPP / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for included in re.findall(r'^\s*#\s*include\s+"([a-z_]+)/', path.read_text(), re.M):
                if included in deps and included not in allowed:
                    wrong.append(f"{path.relative_to(CPP)} includes {included}/")
    assert wrong == []


def closure(deps):
    return {(layer, d) for layer in deps for d in reachable(deps, layer)}


def test_the_readme_diagram_draws_the_declared_direction():
    declared, drawn = declared_dependencies(), read_diagram(readme_diagram())
    assert set(drawn) == set(declared), "the diagram shows every layer and only layers"
    missing = sorted(closure(declared) - closure(drawn))
    invented = sorted(closure(drawn) - closure(declared))
    assert (missing, invented) == ([], []), "(layer, dependency): declared but not drawn, drawn but not declared"


@pytest.mark.parametrize(
    "diagram, expected",
    [
        (["a ── b ── c"], {"a": set(), "b": {"a"}, "c": {"b"}}),
        (["a ──┬── b (with c)", "    │   x", "    └── d ── e", "c (a remark, not names)"],
         {"a": set(), "b": {"a", "c"}, "x": set(), "d": {"a"}, "e": {"d"}, "c": set()}),
        (["a ──┬── b ──┬── c", "    │       └── d", "    └── e", "b ── f"],
         {"a": set(), "b": {"a"}, "c": {"b"}, "d": {"b"}, "e": {"a"}, "f": {"b"}}),
    ],
)
def test_the_diagram_reader_follows_chains_branches_and_remarks(diagram, expected):
    assert read_diagram(diagram) == expected
