"""Every C++ layer includes only the layers it declares in cpp/CMakeLists.txt (directly or
through them), and the declared layers form no cycle; so the dependency direction that
cpp/README.md describes cannot be broken by an #include that happens to compile."""

import pathlib
import re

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
