#!/usr/bin/env python3
"""Writes the package's type stubs from the API description records of a built extension.

The extension registers a description record for every class, enumeration, method, getter,
function, alias, variable, re-export and module docstring of its Python API, and exports one C
function, `bq_api_description_json`, that returns them as JSON with every hint built and every
default rendered. This script lays them out as `.pyi` files under python/brevanquist, one per
module path the records name and one per module that re-exports another:

    scripts/generate_stubs.py                  # writes the stubs from build/dev
    scripts/generate_stubs.py --check          # fails when the committed stubs differ
    scripts/generate_stubs.py --build-dir build/release

Where the records describe something other than what runs, scripts/stub_mends.py mends a copy of
the description first, so that the stubs say what runs; the script prints each mend.

The stubs are committed; tests/python/test_type_stubs.py regenerates them and fails on any
difference, so a change of the API shows in the stubs of the same commit.
"""

from __future__ import annotations

import argparse
import ctypes
import importlib
import json
import pathlib
import re
import sys
from dataclasses import dataclass, field
from typing import Any

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from stub_mends import mend  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
PACKAGE_DIR = ROOT / "python" / "brevanquist"
PACKAGE = "brevanquist"
MAIN_MODULE = "brevanquist._brevanquist"
HEADER = "# Generated from the module's API description by scripts/generate_stubs.py: do not edit."
INDENT = "    "

Description = dict[str, Any]
PlaceKey = tuple[str, int, int, int]


def load_description(extension_module: Any) -> Description:
    """The API description of an imported extension module, through its exported C function."""
    library = ctypes.PyDLL(extension_module.__file__)
    describe = library.bq_api_description_json
    describe.restype = ctypes.py_object
    describe.argtypes = []
    return json.loads(describe())


def import_extension(build_dir: pathlib.Path) -> Any:
    sys.path.insert(0, str(build_dir / "python_pkg"))
    return importlib.import_module(MAIN_MODULE)


# ---------------------------------------------------------------------------------------------
# Text of the parts


def last_component(module: str) -> str:
    return module.rsplit(".", 1)[-1]


def python_string(text: str) -> str:
    """A double-quoted Python literal of `text` (JSON's escapes are Python's too)."""
    return json.dumps(text)


def docstring(text: str, indent: str = "") -> str | None:
    """A triple-quoted literal of `text`, or None for an empty docstring. Lines after the first
    are indented with `indent`, which `inspect.cleandoc` (and every documentation tool) removes
    again, so the docstring reads as the entry's own."""
    if not text:
        return None
    body = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if body.endswith('"'):
        body = body[:-1] + '\\"'
    first, *rest = body.split("\n")
    lines = [first] + [indent + line if line else line for line in rest]
    return '"""' + "\n".join(lines) + '"""'


class Needs:
    """What the texts of one stub file need: plain imports and names from the package."""

    def __init__(self) -> None:
        self.modules: set[str] = set()
        self.names: set[tuple[str, str]] = set()  # (declaring module, name)

    def hint(self, hint: dict[str, Any]) -> str:
        """The text of `hint`, noting what it needs: its imports, the modules of the package
        names it refers to, and those names themselves where it writes them unqualified."""
        text = hint["text"]
        self.modules.update(hint["imports"])
        for name, module in hint["local_refs"].items():
            self.modules.add(module)
            if re.search(rf"(?<![\w.]){re.escape(name)}(?!\w)", text):
                self.names.add((module, name))
        return text

    def lines(self, current: str) -> list[str]:
        plain = sorted(m for m in self.modules if not is_package_module(m))
        package = sorted(m for m in self.modules if is_package_module(m))
        lines = [f"import {module}" for module in plain]
        for module in package:
            parent, _, last = module.rpartition(".")
            lines.append(f"from {parent} import {last}" if parent else f"import {module}")
        for module, name in sorted(self.names):
            if module != current:
                lines.append(f"from {module} import {name}")
        return lines


def is_package_module(module: str) -> bool:
    return module == PACKAGE or module.startswith(PACKAGE + ".")


# ---------------------------------------------------------------------------------------------
# Callables


POSITIONAL_KINDS = ("positional_only", "positional_or_keyword")


def parameter_list(callable_: dict[str, Any], needs: Needs, in_class: bool) -> str:
    parameters = callable_["parameters"]
    positional = [p for p in parameters if p["kind"] in POSITIONAL_KINDS]
    variadic = [p for p in parameters if p["kind"] == "var_positional"]
    keyword = [p for p in parameters if p["kind"] == "keyword_only"]
    receiver = {"instance": ["self"], "constructor": ["cls"], "static": []}[callable_["kind"]]
    parts = list(receiver) if in_class else []
    for index, parameter in enumerate(positional):
        parts.append(parameter_text(parameter, needs))
        is_last_positional_only = parameter["kind"] == "positional_only" and (
            index + 1 == len(positional) or positional[index + 1]["kind"] != "positional_only"
        )
        if is_last_positional_only:
            parts.append("/")
    for parameter in variadic:
        parts.append("*" + parameter_text(parameter, needs))
    if keyword and not variadic:
        parts.append("*")
    parts.extend(parameter_text(parameter, needs) for parameter in keyword)
    return ", ".join(parts)


def parameter_text(parameter: dict[str, Any], needs: Needs) -> str:
    text = f"{parameter['name']}: {needs.hint(parameter['hint'])}"
    default = parameter["default"]
    if default is not None:
        value = default["text"]
        if default["module"] is not None:
            needs.modules.add(default["module"])
            value = f"{last_component(default['module'])}.{value}"
        text += f" = {value}"
    return text


def decorators(callable_: dict[str, Any], overloaded: bool, needs: Needs) -> list[str]:
    lines = []
    if overloaded:
        needs.modules.add("typing")
        lines.append("@typing.overload")
    if callable_["kind"] == "static":
        lines.append("@staticmethod")
    deprecation = callable_["deprecation"]
    if deprecation is not None:
        needs.modules.add("typing_extensions")
        lines.append(
            f"@typing_extensions.deprecated({python_string(deprecation['note'])})"
            f"  # since {deprecation['since']}"
        )
    return lines


def callable_lines(
    callable_: dict[str, Any], overloaded: bool, needs: Needs, level: int
) -> list[str]:
    lines = decorators(callable_, overloaded, needs)
    head = (
        f"def {callable_['name']}({parameter_list(callable_, needs, level > 1)})"
        f" -> {needs.hint(callable_['result'])}:"
    )
    return lines + body_lines(head, callable_["doc"], callable_["ignore"], level)


def body_lines(head: str, doc: str, ignore: str | None, level: int) -> list[str]:
    """A definition line with its docstring body, or with `...` when it has none. A suppressed
    rule is written for both checkers: mypy's own code and the rule as the record names it. `level` is the
    indentation of the body."""
    comment = ""
    if ignore is not None:
        comment = f"  # type: ignore[override]  # pyright: ignore[{ignore}]"
    text = docstring(doc, INDENT * level)
    if text is None:
        return [f"{head} ...{comment}"]
    return [f"{head}{comment}", INDENT + text]


def grouped_by_name(callables: list[dict[str, Any]]) -> list[tuple[bool, list[dict[str, Any]]]]:
    """Entries of one name stand together, in the order the names first appear; a name with an
    overload variant, or with more than one entry, is printed as overloads."""
    groups: dict[str, list[dict[str, Any]]] = {}
    for callable_ in callables:
        groups.setdefault(callable_["name"], []).append(callable_)
    result = []
    for entries in groups.values():
        plain = [c for c in entries if not c["overload"]]
        variants = [c for c in entries if c["overload"]]
        result.append((len(entries) > 1 or bool(variants), plain + variants))
    return result


# ---------------------------------------------------------------------------------------------
# Classes and enumerations


def place_key(record: dict[str, Any]) -> PlaceKey:
    """Records sort by where they are defined; records registered at one place (by one object)
    keep their registration order, the reverse of the load list's."""
    file, line, column = record["place"]
    return (file, line, column, -record["_position"])


def class_lines(record: dict[str, Any], blocks: list[dict[str, Any]], needs: Needs) -> list[str]:
    bases = [needs.hint(base) for base in record["bases"]]
    head = f"class {record['name']}({', '.join(bases)}):" if bases else f"class {record['name']}:"
    decorators = final_decorator(record, needs)
    body: list[str] = []
    doc = docstring(record["doc"], INDENT)
    if doc is not None:
        body.append(doc)
    if record["defines_str"]:
        needs.modules.add("builtins")
        body.append("def __str__(self) -> builtins.str: ...")
    body.extend(member_lines(record["name"], blocks, needs))
    for overloaded, entries in grouped_by_name([m for b in blocks for m in b["methods"]]):
        for entry in entries:
            body.extend(callable_lines(entry, overloaded, needs, 2))
    if not body:
        body.append("...")
    return decorators + [head] + [INDENT + line for line in body]


def final_decorator(record: dict[str, Any], needs: Needs) -> list[str]:
    if not record.get("final"):
        return []
    needs.modules.add("typing")
    return ["@typing.final"]


def member_lines(class_name: str, blocks: list[dict[str, Any]], needs: Needs) -> list[str]:
    getters = [g for b in blocks for g in b["getters"]]
    setters = {s["name"]: s for b in blocks for s in b["setters"]}
    lines: list[str] = []
    for getter in getters:
        lines.append("@property")
        if getter["deprecation"] is not None:
            needs.modules.add("typing_extensions")
            deprecation = getter["deprecation"]
            lines.append(
                f"@typing_extensions.deprecated({python_string(deprecation['note'])})"
                f"  # since {deprecation['since']}"
            )
        head = f"def {getter['name']}(self) -> {needs.hint(getter['hint'])}:"
        lines.extend(body_lines(head, getter["doc"], None, 2))
        setter = setters.pop(getter["name"], None)
        if setter is not None:
            lines.append(f"@{getter['name']}.setter")
            head = f"def {getter['name']}(self, value: {needs.hint(setter['hint'])}) -> None:"
            lines.extend(body_lines(head, "", None, 2))
    if setters:
        raise ValueError(f"{class_name}: setters without a getter: {sorted(setters)}")
    return lines


def enum_lines(record: dict[str, Any], needs: Needs) -> list[str]:
    body: list[str] = []
    doc = docstring(record["doc"], INDENT)
    if doc is not None:
        body.append(doc)
    for name, member_doc in record["members"]:
        body.append(f"{name}: {record['name']}")
        text = docstring(member_doc, INDENT)
        if text is not None:
            body.append(text)
    head = [*final_decorator(record, needs), f"class {record['name']}:"]
    return head + [INDENT + line for line in body or ["..."]]


# ---------------------------------------------------------------------------------------------
# Modules


@dataclass
class ModuleStub:
    name: str
    doc: str = ""
    reexports: list[str] = field(default_factory=list)
    all_names: list[str] | None = None
    bound: set[str] = field(default_factory=set)  # names the stub defines or imports by name
    star_sources: list[str] = field(default_factory=list)
    variables: list[tuple[PlaceKey, list[str]]] = field(default_factory=list)
    aliases: list[tuple[PlaceKey, list[str]]] = field(default_factory=list)
    classes: list[tuple[PlaceKey, list[str]]] = field(default_factory=list)
    functions: list[dict[str, Any]] = field(default_factory=list)
    needs: Needs = field(default_factory=Needs)

    def text(self, children: list[str]) -> str:
        sections: list[list[str]] = []
        function_lines: list[str] = []
        for overloaded, entries in grouped_by_name(sorted(self.functions, key=place_key)):
            for entry in entries:
                function_lines.extend(callable_lines(entry, overloaded, self.needs, 1))
        definitions = [
            lines
            for _, lines in sorted(self.variables) + sorted(self.aliases) + sorted(self.classes)
        ]
        imports = self.needs.lines(self.name)
        submodules = [f"from {self.name} import {child} as {child}" for child in children]
        for part in (imports, self.reexports, submodules, self.all_lines()):
            if part:
                sections.append(part)
        out = [HEADER]
        doc = docstring(self.doc)
        if doc is not None:
            out.append(doc)
        for section in sections:
            out.append("")
            out.extend(section)
        for lines in definitions:
            out.extend(["", ""] + lines if len(lines) > 1 else [""] + lines)
        if function_lines:
            out.append("")
            out.append("")
            out.extend(function_lines)
        return "\n".join(out) + "\n"


    def all_lines(self) -> list[str]:
        """`__all__` as a list literal, the form both checkers read, wrapped at 100 columns."""
        if self.all_names is None:
            return []
        lines, line = ["__all__ = ["], INDENT
        for name in self.all_names:
            item = f"{python_string(name)}, "
            if len(line) + len(item) > 100:
                lines.append(line.rstrip())
                line = INDENT
            line += item
        return lines + [line.rstrip(), "]"]


def stub_path(module: str, modules: set[str]) -> pathlib.PurePosixPath:
    parts = module.split(".")[1:]
    if any(other.startswith(module + ".") for other in modules):
        return pathlib.PurePosixPath(*parts, "__init__.pyi")
    return pathlib.PurePosixPath(*parts[:-1], parts[-1] + ".pyi")


def render_stubs(description: Description) -> dict[pathlib.PurePosixPath, str]:
    """The text of every stub file, by its path relative to the package directory."""
    if description["errors"]:
        raise ValueError("the API description has errors:\n  " + "\n  ".join(description["errors"]))
    for kind in ("classes", "enums", "methods", "functions", "aliases", "variables", "reexports"):
        for position, record in enumerate(description[kind]):
            record["_position"] = position
    stubs: dict[str, ModuleStub] = {}

    def stub(module: str) -> ModuleStub:
        return stubs.setdefault(module, ModuleStub(module))

    stub(PACKAGE)
    blocks_by_class: dict[int, list[dict[str, Any]]] = {}
    for block in sorted(description["methods"], key=place_key):
        blocks_by_class.setdefault(block["type_id"], []).append(block)
    for kind in ("classes", "enums", "aliases", "variables"):
        for record in description[kind]:
            stub(record["module"]).bound.add(record["name"])
    for record in description["functions"]:
        stub(record["module"] or MAIN_MODULE).bound.add(record["name"])
    for record in description["classes"]:
        module = stub(record["module"])
        blocks = blocks_by_class.pop(record["type_id"], []) if record["type_id"] else []
        module.classes.append((place_key(record), class_lines(record, blocks, module.needs)))
    for record in description["enums"]:
        module = stub(record["module"])
        module.classes.append((place_key(record), enum_lines(record, module.needs)))
    if blocks_by_class:
        names = sorted({b["class"] for bs in blocks_by_class.values() for b in bs})
        raise ValueError(f"methods records of classes without a class record: {names}")
    for record in description["functions"]:
        stub(record["module"] or MAIN_MODULE).functions.append(record)
    for record in description["aliases"]:
        module = stub(record["module"])
        module.needs.modules.add("typing")
        lines = [f"{record['name']}: typing.TypeAlias = {module.needs.hint(record['hint'])}"]
        doc = docstring(record["doc"] or "")
        module.aliases.append((place_key(record), lines + ([doc] if doc else [])))
    for record in description["variables"]:
        module = stub(record["module"])
        line = f"{record['name']}: {module.needs.hint(record['hint'])}"
        module.variables.append((place_key(record), [line]))
    for record in sorted(description["reexports"], key=place_key):
        target = stub(record["target"])
        if record["members"] is None:
            target.reexports.append(f"from {record['source']} import *")
            target.star_sources.append(record["source"])
        else:
            target.reexports.extend(
                f"from {record['source']} import {name} as {name}" for name in record["members"]
            )
            target.bound.update(record["members"])
    # The package's __init__.py star-imports the whole extension module, so its stub does too
    # (the records re-export to it only `_core` and `__version__`).
    stub(PACKAGE).reexports.insert(0, f"from {MAIN_MODULE} import *")
    stub(PACKAGE).star_sources.append(MAIN_MODULE)
    for record in description["module_docs"]:
        stub(record["module"]).doc = record["doc"]
    for module, names in description.get("module_all", {}).items():
        stub(module).all_names = names
    for alias in description.get("module_aliases", []):
        parent, _, last = alias["source"].rpartition(".")
        stub(alias["target"]).reexports.append(f"from {parent} import {last} as {alias['name']}")
        stub(alias["target"]).bound.add(alias["name"])

    names = set(stubs)

    def public_children(module: str) -> set[str]:
        return {
            last_component(other)
            for other in names
            if other.rpartition(".")[0] == module and not last_component(other).startswith("_")
        }

    check_all_names(stubs, public_children)
    files = {}
    for name, module in stubs.items():
        # A submodule is bound by its own import unless a star import already binds the name
        # (binding it twice is an error for type checkers).
        starred = set().union(*(public_children(source) for source in module.star_sources))
        children = sorted(public_children(name) - starred)
        files[stub_path(name, names)] = module.text(children)
    return files


def check_all_names(stubs: dict[str, ModuleStub], public_children: Any) -> None:
    """Every name of a stub's `__all__` is bound in it: a public name of the module that no record
    describes would otherwise be a stub that type checkers read as broken."""

    def exported(module: str) -> set[str]:
        stub = stubs[module]
        if stub.all_names is not None:
            return set(stub.all_names)
        return {name for name in bound(module) if not name.startswith("_")}

    def bound(module: str) -> set[str]:
        stub = stubs[module]
        return stub.bound | public_children(module) | set().union(
            *(exported(source) for source in stub.star_sources))

    for module, stub in sorted(stubs.items()):
        missing = [name for name in stub.all_names or [] if name not in bound(module)]
        if missing:
            raise ValueError(f"{module}: __all__ names what no record describes: {', '.join(missing)}")


def record_counts(description: Description) -> dict[str, int]:
    kinds = ("classes", "enums", "methods", "functions", "aliases", "variables", "reexports")
    counts = {kind: len(description[kind]) for kind in kinds}
    counts["module_docs"] = len(description["module_docs"])
    return counts


def differences(files: dict[pathlib.PurePosixPath, str], package_dir: pathlib.Path) -> list[str]:
    """The stub files under `package_dir` that differ from `files`, are missing or are stale."""
    found = {
        pathlib.PurePosixPath(path.relative_to(package_dir).as_posix())
        for path in package_dir.rglob("*.pyi")
    }
    result = []
    for path, text in sorted(files.items()):
        target = package_dir / path
        if not target.exists():
            result.append(f"missing: {path}")
        elif target.read_text(encoding="utf-8") != text:
            result.append(f"differs: {path}")
    result.extend(f"stale: {path}" for path in sorted(found - set(files)))
    return result


def write_stubs(files: dict[pathlib.PurePosixPath, str], package_dir: pathlib.Path) -> None:
    for path in package_dir.rglob("*.pyi"):
        if pathlib.PurePosixPath(path.relative_to(package_dir).as_posix()) not in files:
            path.unlink()
    for path, text in files.items():
        target = package_dir / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text, encoding="utf-8")
    (package_dir / "py.typed").touch()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=ROOT / "build" / "dev")
    parser.add_argument("--check", action="store_true", help="fail when the stubs differ")
    arguments = parser.parse_args()
    extension = import_extension(arguments.build_dir)
    description = load_description(extension)
    mended, notes = mend(description, extension)
    files = render_stubs(mended)
    for item in description["unfinished"]:
        print(f"unfinished: {item}", file=sys.stderr)
    for note in notes:
        print(f"mended: {note}", file=sys.stderr)
    counts = ", ".join(f"{count} {kind}" for kind, count in record_counts(description).items())
    print(f"records: {counts}", file=sys.stderr)
    if arguments.check:
        found = differences(files, PACKAGE_DIR)
        for line in found:
            print(line, file=sys.stderr)
        return 1 if found else 0
    write_stubs(files, PACKAGE_DIR)
    return 0


if __name__ == "__main__":
    sys.exit(main())
