"""Where the stubs follow the running module rather than its API description records.

The records describe the API as its description fixes it, and `bq_api_description_json` returns
them unchanged. At a few places that description differs from what the module does: a type
checker reading it would refuse calls that work and accept calls that fail. `mend` rewrites a copy
of the description so that the generated stubs say what runs, using the imported module itself
where the records are silent:

- parameterless methods that the class holds as attributes become read-only properties;
- a parameter that the run-time signature takes by keyword only is keyword-only in every call
  form that names it (`domain` and `description` of `Constraint`, `axis` of `sum` and `min`);
- a class that cannot be subclassed at run time is `typing.final`;
- public module functions without a record get one from their text signature (every parameter an
  expression operand, the result an expression);
- every stub module whose run-time module has `__all__` declares it, and a module that the
  run time binds under a second name (`core` for `_core`) is bound under it in the stubs too;
- bare `dict`, `list`, `tuple` and `type` get `typing.Any` arguments (a strict checker reports
  bare ones as partly unknown at every call that names them);
- the instance data of `eval` and the compilers is a `dict` with `str` keys and any values (the
  values are checked against the problem's declarations when it runs, and a literal mixing an
  `int` and an array is inferred as `dict[str, object]`);
- a parameter's generation options accept the sequence of `str` that the "keys" entry takes.

Each mend checks that the records still read as it expects, and fails naming what changed.
"""

from __future__ import annotations

import copy
import inspect
import re
import sys
import types
from collections.abc import Iterator
from typing import Any

Description = dict[str, Any]
Hint = dict[str, Any]

MAIN_MODULE = "brevanquist._brevanquist"
CORE_MODULE = "brevanquist._brevanquist._core"
BUILTINS_HINT_IMPORTS = ["builtins", "typing"]
# The kinds of parameters given by position, as the records name them.
OPERAND_KINDS = {inspect.Parameter.POSITIONAL_OR_KEYWORD: "positional_or_keyword",
                 inspect.Parameter.POSITIONAL_ONLY: "positional_only"}


class MendError(ValueError):
    """The records no longer read as a mend expects: review the mend."""


def mend(description: Description, extension: types.ModuleType) -> tuple[Description, list[str]]:
    """A mended copy of `description` (of the imported `extension`), and one line per mend."""
    mended = copy.deepcopy(description)
    notes: list[str] = []
    notes += attributes_described_as_methods(mended, extension)
    notes += keyword_only_as_at_run_time(mended, extension)
    notes += final_classes(mended, extension)
    notes += functions_without_records(mended, extension)
    notes += module_names(mended, extension)
    notes += instance_data_as_checked_at_run_time(mended)
    notes += generation_option_keys(mended)
    notes += bare_generics_with_any(mended)
    return mended, notes


# ---------------------------------------------------------------------------------------------
# Classes and call forms


def class_names(description: Description) -> dict[Any, str]:
    return {record["type_id"]: record["name"] for record in description["classes"] + description["enums"]}


def attributes_described_as_methods(description: Description, extension: types.ModuleType) -> list[str]:
    """A parameterless instance method whose class holds a data descriptor of that name is an
    attribute at run time: calling it fails, reading it works."""
    names = class_names(description)
    notes = []
    for block in description["methods"]:
        cls = getattr(extension, names[block["type_id"]])
        kept = []
        for method in block["methods"]:
            held = cls.__dict__.get(method["name"])
            if isinstance(held, types.GetSetDescriptorType):
                if method["parameters"] or method["kind"] != "instance" or method["overload"]:
                    raise MendError(f"{cls.__name__}.{method['name']}: an attribute described as a "
                                    "method with parameters")
                block["getters"].append({"name": method["name"], "hint": method["result"],
                                         "doc": method["doc"] or held.__doc__ or "",
                                         "deprecation": method["deprecation"]})
                notes.append(f"{cls.__name__}.{method['name']}: a read-only property, not a method")
            else:
                kept.append(method)
        block["methods"] = kept
    return notes


def runtime_signature(callable_: Any) -> inspect.Signature | None:
    try:
        return inspect.signature(callable_)
    except (TypeError, ValueError):  # a slot without a text signature
        return None


Entry = dict[str, Any]


def described_callables(description: Description, extension: types.ModuleType) -> Iterator[tuple[Entry, Any]]:
    """Every method and function record with the run-time object it describes."""
    names = class_names(description)
    for block in description["methods"]:
        cls = getattr(extension, names[block["type_id"]])
        for method in block["methods"]:
            yield method, cls if method["kind"] == "constructor" else getattr(cls, method["name"], None)
    for function in description["functions"]:
        yield function, getattr(runtime_module(function["module"] or MAIN_MODULE), function["name"], None)


def keyword_only_as_at_run_time(description: Description, extension: types.ModuleType) -> list[str]:
    """Call forms written as overloads name some optional keyword-only parameters as ordinary ones:
    given by position, the call fails ("takes 2 positional arguments but 3 were given"). A required
    keyword-only parameter named positionally is a call form that the decorator API's rewrite
    provides (`problem.NamedExpr(name, definition)` in a decorated function) and stays."""
    notes = []
    for entry, runtime in described_callables(description, extension):
        signature = runtime_signature(runtime) if runtime is not None else None
        if signature is None:
            continue
        keyword_only = {name for name, p in signature.parameters.items()
                        if p.kind is p.KEYWORD_ONLY and p.default is not p.empty}
        made = [p for p in entry["parameters"]
                if p["kind"] == "positional_or_keyword" and p["name"] in keyword_only]
        if not made:
            continue
        first = entry["parameters"].index(made[0])
        if any(p["kind"] in OPERAND_KINDS.values() and p not in made for p in entry["parameters"][first:]):
            raise MendError(f"{entry['name']}: a positional parameter after the keyword-only {made[0]['name']}")
        for parameter in made:
            parameter["kind"] = "keyword_only"
        notes.append(f"{entry['name']}({', '.join(p['name'] for p in entry['parameters'])}): "
                     f"{', '.join(p['name'] for p in made)} by keyword only")
    return notes


BASE_TYPE_FLAG = 1 << 10  # Py_TPFLAGS_BASETYPE: the class may be subclassed


def final_classes(description: Description, extension: types.ModuleType) -> list[str]:
    final = []
    for record in description["classes"] + description["enums"]:
        cls = getattr(extension, record["name"])
        protocol = any(base["text"] == "typing.Protocol" for base in record.get("bases", []))
        if not protocol and not cls.__flags__ & BASE_TYPE_FLAG:
            record["final"] = True
            final.append(record["name"])
    return [f"{len(final)} classes final: {', '.join(final)}"]


# ---------------------------------------------------------------------------------------------
# Functions


def reference(module: str, name: str) -> Hint:
    """The hint of a class or alias of the package, written as the records write them."""
    return {"text": f"{module.rsplit('.', 1)[-1]}.{name}", "imports": [module],
            "local_refs": {name: module}, "module": module}


def functions_without_records(description: Description, extension: types.ModuleType) -> list[str]:
    """Every public function of the main module without a record, described from its text
    signature. Those functions build an expression node from expression operands; a function
    with another kind of parameter (a default, a star, keywords) needs a record of its own."""
    recorded = {f["name"] for f in description["functions"] if (f["module"] or MAIN_MODULE) == MAIN_MODULE}
    described = []
    for position, name in enumerate(extension.__all__):
        function = getattr(extension, name)
        if name in recorded or not isinstance(function, types.BuiltinFunctionType):
            continue
        parameters = []
        signature = inspect.signature(function)
        for parameter in signature.parameters.values():
            if parameter.kind not in OPERAND_KINDS or parameter.default is not inspect.Parameter.empty:
                raise MendError(f"{name}{signature}: a function without an API record "
                                "whose parameters are not all expression operands; give it a record")
            parameters.append({"name": parameter.name, "kind": OPERAND_KINDS[parameter.kind],
                               "hint": reference(CORE_MODULE, "ExpressionLike"), "default": None})
        description["functions"].append({
            "module": MAIN_MODULE, "name": name, "parameters": parameters,
            "result": reference(CORE_MODULE, "Expression"), "doc": function.__doc__ or "",
            "kind": "instance", "overload": False, "registered": True, "deprecation": None,
            "ignore": None, "place": ["(text signature)", position, 0]})
        described.append(name)
    return [f"{len(described)} functions described from their text signatures: {', '.join(described)}"]


# ---------------------------------------------------------------------------------------------
# Module names


def stub_modules(description: Description) -> set[str]:
    modules = {"brevanquist"}
    for kind in ("classes", "enums", "functions", "aliases", "variables"):
        modules.update(record["module"] for record in description[kind] if record.get("module"))
    for record in description["reexports"]:
        modules.update((record["target"], record["source"]))
    return modules


def runtime_module(name: str) -> types.ModuleType | None:
    """The run-time module of a stub module: imported under its name, or an attribute of its
    parent (the extension's submodules are not all entered in `sys.modules`)."""
    if name in sys.modules:
        return sys.modules[name]
    parent, _, last = name.rpartition(".")
    found = getattr(runtime_module(parent), last, None) if parent else None
    return found if isinstance(found, types.ModuleType) else None


def module_names(description: Description, extension: types.ModuleType) -> list[str]:
    """`__all__` where the run time has one, and the second name of a module bound twice."""
    description["module_all"] = {}
    description["module_aliases"] = []
    notes = []
    modules = sorted(stub_modules(description))
    runtime = {module: runtime_module(module) for module in modules}
    for module in modules:
        if runtime[module] is None:
            raise MendError(f"{module}: a module of the records that the run time does not have")
        names = getattr(runtime[module], "__all__", None)
        if names is None:
            continue
        description["module_all"][module] = list(names)
        for name in names:
            value = getattr(runtime[module], name)
            if not isinstance(value, types.ModuleType) or f"{module}.{name}" in runtime:
                continue
            described = [m for m in modules if runtime[m] is value]
            if not described:
                raise MendError(f"{module}.{name}: a module the records do not describe")
            children = [m for m in described if m.rpartition(".")[0] == module]
            if children:  # else a star import binds it
                description["module_aliases"].append({"target": module, "name": name, "source": children[0]})
                notes.append(f"{module}.{name}: the module {children[0]} under a second name")
    return notes


# ---------------------------------------------------------------------------------------------
# Hint texts


def hints(node: Any, in_parameter: bool = False) -> Iterator[tuple[Hint, bool]]:
    """Every hint of the description, each with whether it describes an accepted argument."""
    if isinstance(node, dict):
        if "text" in node and "imports" in node:
            yield node, in_parameter
            return
        for key, value in node.items():
            yield from hints(value, in_parameter or key in ("parameters", "setters"))
    elif isinstance(node, list):
        for value in node:
            yield from hints(value, in_parameter)


def rewrite(hint: Hint, text: str, imports: list[str]) -> None:
    hint["text"] = text
    hint["imports"] = sorted(set(hint["imports"]) | set(imports))


def parameter_hint(description: Description, class_name: str, method: str, parameter: str) -> Hint:
    owner = next(r["type_id"] for r in description["classes"] if r["name"] == class_name)
    for block in description["methods"]:
        for entry in block["methods"] if block["type_id"] == owner else []:
            for found in entry["parameters"] if entry["name"] == method else []:
                if found["name"] == parameter:
                    hint: Hint = found["hint"]
                    return hint
    raise MendError(f"{class_name}.{method} has no parameter {parameter}")


def replace_in_parameters(description: Description, old: str, new: str, imports: list[str]) -> int:
    count = 0
    for hint, in_parameter in hints(description):
        if in_parameter and old in hint["text"]:
            rewrite(hint, hint["text"].replace(old, new), imports)
            count += 1
    if count == 0:
        raise MendError(f"no parameter hint reads {old}")
    return count


def instance_data_as_checked_at_run_time(description: Description) -> list[str]:
    recorded = parameter_hint(description, "Problem", "eval", "instance_data")["text"]
    if not recorded.startswith("typing.Mapping[builtins.str, "):
        raise MendError(f"Problem.eval: the instance data reads {recorded}")
    accepted = "builtins.dict[builtins.str, typing.Any]"
    count = replace_in_parameters(description, recorded, accepted, BUILTINS_HINT_IMPORTS)
    return [f"instance data ({count} parameters): {accepted}"]


def generation_option_keys(description: Description) -> list[str]:
    recorded = parameter_hint(description, "Problem", "generate_random_dataset", "default")["text"]
    prefix = "typing.Mapping[builtins.str, "
    if not recorded.startswith(prefix) or "Sequence[builtins.str]" in recorded:
        raise MendError(f"Problem.generate_random_dataset: the defaults map reads {recorded}")
    option = recorded.removeprefix(prefix).removesuffix("]")
    keys = "typing.Sequence[builtins.str]"
    count = replace_in_parameters(description, option, f"{option} | {keys}", BUILTINS_HINT_IMPORTS)
    return [f"generation options ({count} parameters): {keys} for \"keys\""]


BARE_GENERIC = re.compile(r"(?<![\w.])(dict|list|tuple|type)(?![\w\[])")
ANY_ARGUMENTS = {"dict": "[typing.Any, typing.Any]", "list": "[typing.Any]", "tuple": "[typing.Any, ...]",
                 "type": "[typing.Any]"}


def bare_generics_with_any(description: Description) -> list[str]:
    count = 0
    for hint, _ in hints(description):
        text = BARE_GENERIC.sub(lambda m: f"builtins.{m[1]}{ANY_ARGUMENTS[m[1]]}", hint["text"])
        if text != hint["text"]:
            rewrite(hint, text, BUILTINS_HINT_IMPORTS)
            count += 1
    return [f"bare dict, list, tuple and type ({count} hints): with typing.Any arguments"]
