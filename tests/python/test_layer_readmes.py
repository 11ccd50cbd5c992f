"""Every C++ layer has a README that cpp/README.md links, and no README names a file
that does not exist, so the maps a newcomer reads first cannot silently go stale."""

import os
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CPP = ROOT / "cpp"

# A file reference: `path.h`, `dir/file.cpp`, or a pattern such as `infer_*.cpp`,
# `trees_<phase>.cpp` or `failure.*`. Backticked names, quoted includes and link targets count.
FILE_NAME = re.compile(r"^[\w./<>*…-]+\.(?:h|cpp|py|cmake|md|sh|txt|eqs|in|json|\*)$")


def layer_folders():
    return sorted(p for p in CPP.iterdir() if p.is_dir())


def tracked_readmes():
    found = []
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build", "node_modules"))]
        if "README.md" in files:
            found.append(pathlib.Path(folder) / "README.md")
    return sorted(found)


def named_files(text):
    names = re.findall(r"`([^`\n]+)`", text) + re.findall(r'#\s*include\s+"([^"]+)"', text)
    names += re.findall(r"\]\(([^)#\s:]+)\)", text)  # link targets, web addresses left out
    return [n for n in names if FILE_NAME.match(n)]


def as_glob(name):
    return re.sub(r"<[^>]*>|…", "*", name)


def exists(readme, name):
    """A name is read relative to the README's folder, cpp/ or the repository; a layer README
    may also name its tests relative to tests/cpp/<layer>, and a bare file name may sit in any
    subfolder of the README's folder or of those tests."""
    here = readme.parent
    tests = ROOT / "tests" / "cpp" / here.relative_to(CPP) if here.is_relative_to(CPP) else None
    bases = [b for b in (here, CPP, ROOT, tests) if b is not None and b.is_dir()]
    pattern = as_glob(name)
    if any(next(base.glob(pattern), None) for base in bases):
        return True
    if "/" not in name:
        return any(next(base.rglob(pattern), None) for base in (here, tests) if base is not None and base.is_dir())
    return False


def test_every_layer_has_a_readme():
    missing = [p.name for p in layer_folders() if not (p / "README.md").is_file()]
    assert missing == []


def test_the_layer_map_links_every_layer_readme():
    overview = (CPP / "README.md").read_text()
    unlinked = [p.name for p in layer_folders() if f"]({p.name}/README.md)" not in overview]
    assert unlinked == []


@pytest.mark.parametrize("readme", tracked_readmes(), ids=lambda p: str(p.relative_to(ROOT)))
def test_readmes_name_only_files_that_exist(readme):
    stale = [n for n in named_files(readme.read_text()) if not exists(readme, n)]
    assert stale == []


@pytest.mark.parametrize(
    "name, found",
    [
        ("ir_node.h", True),  # in the README's folder
        ("compiler_ir/ir_node.h", True),  # relative to cpp/
        ("cmake/layers.cmake", True),  # relative to the repository
        ("lowering_test.cpp", True),  # among the layer's tests
        ("*_impl.h", False),  # no such pattern in compiler_ir/
        ("ir_nodes.h", False),
        ("compiler_ir/ir_nodes.cpp", False),
        ("tree_of_<kind>.cpp", False),
    ],
)
def test_file_references_resolve_as_documented(name, found):
    assert exists(CPP / "compiler_ir" / "README.md", name) is found
    assert bool(FILE_NAME.match(name))
