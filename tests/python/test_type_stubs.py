"""The package's type stubs and the API description records they are generated from.

The records are checked against the module itself (every registered entry has its record, with
its parameters, and no record describes what is not there, apart from the entries whose code is
still to land), the committed stubs against a fresh generation, and the stubs against mypy.
"""

import importlib.util
import inspect
import json
import os
import pathlib
import subprocess
import sys
import textwrap
import types

import pytest

import brevanquist
from brevanquist import _brevanquist as ext

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE_DIR = ROOT / "python" / "brevanquist"
MAIN = "brevanquist._brevanquist"
CORE = "brevanquist._brevanquist._core"

# Entries whose records are written while their code is built elsewhere: each leaves this list
# when its code is registered (and its record moves beside it).
PENDING: set[str] = set()
# The module functions that the stubs leave out on purpose.
UNDESCRIBED_FUNCTIONS = {
    "abs", "ceil", "floor", "log2", "log10", "ln", "cos", "sin", "tan", "cosh", "sinh", "tanh",
    "acos", "asin", "atan", "acosh", "asinh", "atanh", "exp", "sqrt", "neg", "diff", "band", "bor",
    "xor", "bnot",
}
# Slots the stubs leave out: truth values are refused and the classes are unhashable.
# `__array_priority__`: set on Expression by the package, so that NumPy scalars give their
# operators up to Expression's (python/brevanquist/__init__.py); no part of the typed API.
# `__array_ufunc__`: on Expression only to read as missing at less cost (python/numpy_scalars.*).
UNDESCRIBED_SLOTS = {"__bool__", "__hash__", "__array_priority__", "__array_ufunc__"}
KINDS = {
    inspect.Parameter.POSITIONAL_ONLY: "positional_only",
    inspect.Parameter.POSITIONAL_OR_KEYWORD: "positional_or_keyword",
    inspect.Parameter.KEYWORD_ONLY: "keyword_only",
    inspect.Parameter.VAR_POSITIONAL: "var_positional",
}


def load_generator():
    spec = importlib.util.spec_from_file_location("generate_stubs", ROOT / "scripts" / "generate_stubs.py")
    module = importlib.util.module_from_spec(spec)
    sys.modules.setdefault("generate_stubs", module)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def generator():
    return load_generator()


@pytest.fixture(scope="module")
def description(generator):
    return generator.load_description(ext)


class Index:
    """The records of a description by the names users know the entries by."""

    def __init__(self, description):
        self.classes = {c["name"]: c for c in description["classes"] + description["enums"]}
        names = {c["type_id"]: c["name"] for c in self.classes.values()}
        self.methods, self.getters, self.setters = {}, {}, {}
        for block in description["methods"]:
            owner = names[block["type_id"]]
            for method in block["methods"]:
                self.methods.setdefault(f"{owner}.{method['name']}", []).append(method)
            for getter in block["getters"]:
                self.getters[f"{owner}.{getter['name']}"] = getter
            for setter in block["setters"]:
                self.setters[f"{owner}.{setter['name']}"] = setter
        self.functions = {}
        for function in description["functions"]:
            module = (function["module"] or MAIN).removeprefix(MAIN).lstrip(".")
            key = f"{module}.{function['name']}" if module else function["name"]
            self.functions.setdefault(key, []).append(function)
        self.aliases = {a["name"]: a for a in description["aliases"]}

    def callables(self):
        yield from self.methods.items()
        yield from self.functions.items()

    def method(self, name):
        [entry] = self.methods[name]
        return entry

    def function(self, name):
        [entry] = self.functions[name]
        return entry


@pytest.fixture(scope="module")
def index(description):
    return Index(description)


def parameter(entry, name):
    [found] = [p for p in entry["parameters"] if p["name"] == name]
    return found


def test_the_records_are_those_of_the_whole_api(description, generator):
    assert description["errors"] == []
    counts = generator.record_counts(description)
    assert {kind: counts[kind] for kind in ("classes", "enums", "functions", "aliases", "variables",
                                            "reexports", "module_docs")} == {
        "classes": 18, "enums": 5, "functions": 65, "aliases": 3, "variables": 1, "reexports": 7,
        "module_docs": 1}
    assert sum(1 for f in description["functions"] if f["overload"]) == 18
    assert all(f["module"] is None for f in description["functions"] if f["overload"])


def test_the_committed_stubs_are_what_the_records_generate(description, generator):
    mended, _ = generator.mend(description, ext)
    files = generator.render_stubs(mended)
    assert generator.differences(files, PACKAGE_DIR) == [], (
        "regenerate the stubs: scripts/generate_stubs.py")
    assert (PACKAGE_DIR / "py.typed").is_file()
    assert {str(path) for path in files} == {
        "__init__.pyi", "_brevanquist/__init__.pyi", "_brevanquist/_core.pyi",
        "_brevanquist/generation/__init__.pyi", "_brevanquist/generation/size.pyi",
        "_brevanquist/generation/value.pyi", "generation/__init__.pyi", "generation/size.pyi",
        "generation/value.pyi"}


def test_the_stubs_mend_a_copy_where_the_records_differ_from_what_runs(description, generator):
    before = json.dumps(description, sort_keys=True)
    mended, notes = generator.mend(description, ext)
    assert json.dumps(description, sort_keys=True) == before  # the records stay as they are
    described = {f["name"]: f for f in mended["functions"] if f["place"][0] == "(text signature)"}
    assert set(described) == UNDESCRIBED_FUNCTIONS
    for name, function in described.items():
        runtime = [p.name for p in inspect.signature(getattr(ext, name)).parameters.values()]
        assert [p["name"] for p in function["parameters"]] == runtime, name
        assert function["doc"] == getattr(ext, name).__doc__
    [config] = [b for b in mended["methods"] if b["class"] == "ConstraintDetectionConfig" and b["getters"]]
    assert [g["name"] for g in config["getters"]] == [
        "disabled", "constraint_hints", "max_iter", "max_hints", "match_limit", "ban_length"]
    assert mended["module_aliases"] == [{"target": MAIN, "name": "core", "source": CORE}]
    assert mended["module_all"]["brevanquist"] == brevanquist.__all__
    constraint_forms = [m for b in mended["methods"] for m in b["methods"] if m["name"] == "Constraint"]
    assert {p["name"]: p["kind"] for m in constraint_forms for p in m["parameters"]} == {
        "name": "positional_or_keyword", "expression": "positional_or_keyword", "expressions": "positional_or_keyword",
        "domain": "keyword_only", "description": "keyword_only"}
    assert all(record.get("final") for record in mended["classes"] + mended["enums"]
               if record["name"] != "DecoratedProblem" and not record.get("exception"))
    assert len(notes) > 0


def test_a_function_without_a_record_must_take_only_expression_operands(description, generator):
    stand_in = types.ModuleType("brevanquist._brevanquist")
    stand_in.__all__ = ["round"]
    stand_in.round = round  # round(number, ndigits=None): a default, so no operand function
    with pytest.raises(ValueError, match="round.*not all expression operands; give it a record"):
        generator.mend({**description, "classes": [], "enums": [], "methods": []}, stand_in)


def test_a_public_name_without_a_record_stops_the_generation(description, generator):
    """A public name of the module's `__all__` that no record describes (a class registered
    without its API record) would leave the stubs' `__all__` naming nothing."""
    mended, _ = generator.mend(description, ext)
    mended["module_all"][MAIN].append("Unrecorded")
    with pytest.raises(ValueError, match="brevanquist._brevanquist: __all__ names what no record describes: Unrecorded"):
        generator.render_stubs(mended)


def test_the_imported_package_carries_its_stubs():
    """Whether the package runs from the build tree or is installed, its stubs are beside it."""
    directory = pathlib.Path(brevanquist.__file__).parent
    for name in ("py.typed", "__init__.pyi", "_brevanquist/__init__.pyi", "_brevanquist/_core.pyi",
                 "generation/size.pyi"):
        assert (directory / name).is_file(), name


def test_stub_folders_beside_the_extension_do_not_change_what_is_imported():
    program = textwrap.dedent("""
        import importlib.util, sys
        import brevanquist.generation.size as size
        import brevanquist
        from brevanquist import _brevanquist as ext
        assert importlib.util.find_spec("brevanquist._brevanquist").origin.endswith(".so")
        assert size is ext.generation.size is sys.modules["brevanquist.generation.size"]
        assert brevanquist.generation is ext.generation
        assert sys.modules["brevanquist._brevanquist._core"] is ext.core
    """)
    subprocess.run([sys.executable, "-c", program], check=True, env=os.environ.copy())


# --- Hints: the forms, as the records build them


def getter_hint(index, name):
    return index.getters[name]["hint"]


def parameter_hint(index, entry, name):
    """The hint of parameter `name` in the first record of `entry` that has one."""
    entries = index.methods.get(entry) or index.functions[entry]
    return next(p["hint"] for e in entries for p in e["parameters"] if p["name"] == name)


@pytest.mark.parametrize("where, text, imports, refs, module", [
    (lambda i: getter_hint(i, "Problem.constraints"),
     "builtins.dict[builtins.str, builtins.list[_core.Constraint]]",
     ["brevanquist._brevanquist._core", "builtins"], {"Constraint": CORE}, None),
    (lambda i: parameter_hint(i, "Compiler.from_problem", "problem"),
     "_brevanquist.Problem", [MAIN], {"Problem": MAIN}, MAIN),
    (lambda i: parameter_hint(i, "Namespace.add_placeholder", "placeholder"),
     "_core.Placeholder", [CORE], {"Placeholder": CORE}, CORE),
    (lambda i: i.method("Problem.type_of")["result"],
     "typing.Optional[_brevanquist.Type]", [MAIN, "typing"], {"Type": MAIN}, None),
    (lambda i: i.function("generation.size.at_least")["result"],
     "builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]",
     ["builtins", "typing"], {}, None),
    (lambda i: parameter_hint(i, "generation.at_least", "bd"),
     "builtins.int | builtins.float", ["builtins"], {}, None),
    (lambda i: parameter_hint(i, "Problem.Constraint", "name"), "str", [], {}, None),
    (lambda i: parameter_hint(i, "Problem.Placeholder", "name"),
     "str", ["builtins", "ommx.v1", "typing"], {}, None),
    (lambda i: parameter_hint(i, "stream", "x"),
     "typing.Generator[_core.ExpressionLike, None, None]", ["typing"], {"ExpressionLike": CORE}, None),
    (lambda i: parameter_hint(i, "Problem.eval", "constraint_detection"),
     "typing.Optional[ConstraintDetectionConfig | builtins.bool]", ["builtins", "typing"],
     {"ConstraintDetectionConfig": MAIN}, None),
    (lambda i: parameter_hint(i, "Problem.eval", "instance_data"),
     "typing.Mapping[builtins.str, builtins.int | builtins.float | numpy.typing.NDArray[numpy.float64]"
     " | numpy.typing.NDArray[numpy.int64] | list | dict | builtins.str]",
     ["builtins", "numpy", "numpy.typing", "typing"], {}, None),
    (lambda i: getter_hint(i, "Placeholder.shape"),
     "typing.Optional[typing.Tuple[Expression,...]]", ["typing"], {"Expression": CORE}, None),
])
def test_a_hint_is_its_text_with_its_imports_and_package_names(index, where, text, imports, refs, module):
    hint = where(index)
    assert (hint["text"], hint["imports"], hint["local_refs"], hint["module"]) == (text, imports, refs, module)


def test_the_aliases_define_the_accepted_values(index):
    like = index.aliases["ExpressionLike"]
    assert like["hint"]["text"] == (
        "_core.Expression | builtins.int | builtins.float | _core.DecisionVar | _core.NamedExpr | "
        "_core.CategoryLabel | _core.Placeholder | typing.List[ExpressionLike] | "
        "typing.Tuple[ExpressionLike, ...] | ExpressionFunction | typing.Dict[ExpressionLike, ExpressionLike]")
    callables = index.aliases["ExpressionFunction"]["hint"]["text"].split(" | ")
    assert [c.count("Expression,") + 1 for c in callables] == list(range(1, 11))
    assert callables[0] == "typing.Callable[[Expression], ExpressionLike]"
    assert "up to 5 arguments" in index.aliases["ExpressionFunction"]["doc"]
    dependent = index.aliases["DependentVar"]
    assert (dependent["module"], dependent["hint"]["text"]) == (MAIN, "_core.NamedExpr")


# --- Defaults, overloads, deprecations, ignore rules


def default_text(entry, name):
    default = parameter(entry, name)["default"]
    return None if default is None else (default["text"], default["module"])


def test_defaults_that_run_time_signatures_elide_are_shown(index):
    length = index.method("Problem.Length")
    assert parameter(length, "ndim")["hint"]["text"] == "typing.Optional[builtins.int]"
    assert default_text(length, "ndim") == ("0", None)
    assert inspect.signature(ext.Problem.Length).parameters["ndim"].default is Ellipsis
    assert default_text(index.method("DecoratedProblem.Dim"), "ndim") == ("0", None)
    config = index.method("ConstraintDetectionConfig.__new__")
    assert [default_text(config, p["name"]) for p in config["parameters"]] == [
        ("10", None), ("None", None), ("None", None), ("None", None), ("None", None)]
    assert default_text(index.method("Problem.__new__"), "sense") == ("ProblemSense.MINIMIZE", CORE)
    assert default_text(index.method("Problem.define"), "sense") == ("ProblemSense.MINIMIZE", CORE)
    assert default_text(index.method("Problem.Graph"), "dtype") == ("DataType.NATURAL", None)
    [three_bounds] = [f for f in index.functions["range"] if len(f["parameters"]) == 3]
    assert default_text(three_bounds, "step") == ("1", None)


def test_the_random_generators_show_their_option_maps(index, description):
    dataset = index.method("Problem.generate_random_dataset")
    option = parameter(dataset, "default")["hint"]["text"].removeprefix("typing.Mapping[builtins.str, ")
    assert option.startswith("builtins.range | tuple[typing.Optional[builtins.int], typing.Optional[builtins.int]]")
    assert parameter(dataset, "options")["hint"]["text"] == f"typing.Mapping[builtins.str, typing.Mapping[builtins.str, {option}]"
    assert default_text(dataset, "options") == ("{}", None)
    assert default_text(dataset, "seed") == ("None", None)
    assert dataset["result"]["text"].startswith("builtins.dict[builtins.str, builtins.int | builtins.float")
    # The built-in default options in their Python form.
    built_in = "{'size': None, 'value': {'start': {'Included': -5.0}, 'end': {'Included': 5.0}}, 'keys': None}"
    for kind in ("dataset", "instance"):
        assert default_text(index.method(f"Problem.generate_random_{kind}"), "default") == (built_in, None)
    assert description["unfinished"] == []


def test_overloads_replace_the_run_time_signatures_where_the_api_has_call_forms(index):
    placeholder = index.methods["Problem.Placeholder"]
    assert len(placeholder) == 6 and all(p["overload"] for p in placeholder)
    partial = [parameter(p, "partial_dict")["hint"]["text"] for p in placeholder
               if any(q["name"] == "partial_dict" for q in p["parameters"])]
    assert partial == ["typing.Literal[False]", "typing.Literal[True]", "builtins.bool",
                       "typing.Optional[builtins.bool]"]
    assert not any(p["overload"] for p in index.methods["DecoratedProblem.Placeholder"])
    decorated = index.classes["DecoratedProblem"]
    assert [base["text"] for base in decorated["bases"]] == ["typing.Protocol"]
    assert [m["result"]["text"] for m in index.methods["DecoratedProblem.__iadd__"]] == ["DecoratedProblem"] * 2
    assert index.method("DecoratedProblem.__isub__")["result"]["text"] == "Problem"
    assert [m["result"]["text"] for m in index.methods["Problem.__iadd__"]] == ["Problem"] * 2
    comprehension = index.methods["DecoratedProblem.Constraint"][2]
    assert parameter(comprehension, "expressions")["hint"]["text"] == (
        "typing.Generator[Expression] | builtins.list[Expression]")
    for name in ("sum", "prod", "min", "max"):
        assert len(index.functions[name]) == 3 and all(f["overload"] for f in index.functions[name])
    for name, variants in [("stream", 1), ("set", 1), ("range", 2), ("genarray", 1), ("gendict", 1)]:
        plain = [f for f in index.functions[name] if not f["overload"]]
        assert len(plain) == 1 and len(index.functions[name]) == 1 + variants
    for name in UNDESCRIBED_FUNCTIONS:
        assert name not in index.functions


def test_the_deprecated_entries_are_exactly_those_of_the_api(index):
    deprecated = {name: (e["deprecation"]["since"], e["deprecation"]["note"])
                  for name, entries in index.callables() for e in entries if e["deprecation"]}
    deprecated |= {name: (g["deprecation"]["since"], g["deprecation"]["note"])
                   for name, g in index.getters.items() if g["deprecation"]}
    placeholders_note = ("Since Brevanquist 2, compiler requires ALL the placeholders to be defined and hence "
                         "it doesn't make sense to provide this method anymore. Use `placeholders` instead.")
    assert deprecated == {
        "set": ("2.8.0", "use brevanquist.stream instead"),
        "Problem.DependentVar": ("2.3.1", "use NamedExpr instead"),
        "Problem.used_placeholders": ("2.4.0", placeholders_note),
        "DecoratedProblem.used_placeholders": ("2.4.0", placeholders_note),
        "Problem.dependent_vars": ("2.3.1", "use named_exprs instead"),
        "DecoratedProblem.dependent_vars": ("2.3.1", "use named_exprs instead"),
    }
    ignored = {name for name, entries in index.callables() for e in entries if e["ignore"]}
    assert ignored == {f"{cls}.{op}" for cls in ("Expression", "Placeholder", "DecisionVar", "NamedExpr",
                                                 "CategoryLabel") for op in ("__eq__", "__ne__")}


# --- Records against the module


def runtime_parameters(obj, drop_receiver):
    parameters = list(inspect.signature(obj).parameters.values())
    if drop_receiver and parameters and parameters[0].name in ("self", "$self"):
        parameters = parameters[1:]
    return parameters


def test_every_registered_entry_has_its_record_and_every_record_its_entry(index, description):
    missing = set()
    for record in description["classes"]:
        if record["exception"] or record["name"] == "Type":
            continue
        cls = getattr(ext, record["name"])
        recorded = {name.split(".", 1)[1] for name in (*index.methods, *index.getters)
                    if name.split(".", 1)[0] == record["name"]}
        present = set(cls.__dict__) - {"__doc__", "__module__"} - UNDESCRIBED_SLOTS
        assert present - recorded == set(), record["name"]
        missing |= {f"{record['name']}.{name}" for name in recorded - present}
    functions = {name for name in ext.__all__ if isinstance(getattr(ext, name), types.BuiltinFunctionType)}
    assert functions - set(index.functions) == UNDESCRIBED_FUNCTIONS
    missing |= set(index.functions) - functions - {
        f"{path}.{name}" for path, module in [("generation", ext.generation),
                                              ("generation.size", ext.generation.size),
                                              ("generation.value", ext.generation.value)]
        for name in dir(module) if isinstance(getattr(module, name), types.BuiltinFunctionType)}
    assert missing == PENDING


def runtime_object(name):
    """The registered entry of a record's name, or None for a pending or slot-made one."""
    owner, _, member = name.rpartition(".")
    if owner in ("", "generation", "generation.size", "generation.value"):
        module = ext
        for part in filter(None, owner.split(".")):
            module = getattr(module, part)
        return getattr(module, member, None)
    cls = getattr(ext, owner)
    if member == "__new__":
        return cls
    attribute = cls.__dict__.get(member)
    return getattr(cls, member) if isinstance(attribute, (staticmethod, types.BuiltinMethodType)) else attribute


def test_each_record_of_a_registered_entry_shows_its_parameters_kinds_and_defaults(index):
    for name, entries in index.callables():
        for entry in entries:
            if not entry["registered"] or entry["overload"]:
                continue
            runtime = runtime_object(name)
            if isinstance(runtime, types.WrapperDescriptorType):  # a call slot: (*args, **kwargs)
                continue
            expected = runtime_parameters(runtime, drop_receiver=entry["kind"] == "instance")
            shown = entry["parameters"]
            assert [(p["name"], p["kind"]) for p in shown] == [(p.name, KINDS[p.kind]) for p in expected], name
            for recorded, actual in zip(shown, expected):
                if actual.default is inspect.Parameter.empty:
                    assert recorded["default"] is None, (name, actual.name)
                elif actual.default is Ellipsis:  # elided at run time: the stub shows the value
                    assert recorded["default"]["text"] != "...", (name, actual.name)
                else:
                    assert recorded["default"]["text"] == repr(actual.default), (name, actual.name)
            owner, _, member = name.rpartition(".")
            if owner in index.classes:
                is_static = isinstance(inspect.getattr_static(getattr(ext, owner), member), staticmethod)
                assert (entry["kind"] == "static") == is_static, name


def test_the_records_of_slots_and_attributes_name_what_the_classes_hold(index):
    for name, entries in index.methods.items():
        owner, member = name.split(".")
        attribute = getattr(ext, owner).__dict__.get(member)
        for entry in entries:
            if entry["registered"] or name in PENDING:
                continue
            if isinstance(attribute, types.GetSetDescriptorType):  # documented as methods
                assert owner == "ConstraintDetectionConfig", name
            else:
                assert isinstance(attribute, types.WrapperDescriptorType), name
    for name in index.getters:
        owner, member = name.split(".")
        assert isinstance(getattr(ext, owner).__dict__[member], types.GetSetDescriptorType), name


def test_a_record_and_its_registered_entry_share_one_docstring(index):
    for name, entries in index.callables():
        for entry in entries:
            runtime = runtime_object(name)
            if not entry["registered"] or not isinstance(runtime, types.BuiltinFunctionType | types.MethodDescriptorType):
                continue
            documented = runtime.__doc__ or ""  # the interpreter drops the text signature
            if entry["overload"] and entry["doc"] != documented:
                continue  # a call form with a docstring of its own
            assert entry["doc"] == documented, name
    for name, getter in index.getters.items():
        owner, member = name.split(".")
        assert getter["doc"] == (getattr(ext, owner).__dict__[member].__doc__ or ""), name


# --- mypy, as a user runs it on the package


USAGE = '''
import brevanquist as bq
import brevanquist.generation.size
import ommx.v1
from brevanquist.generation import closed

problem = bq.Problem("example")
N = problem.Natural("N")
c = problem.Float("c", shape=(N,))
data = problem.generate_random_dataset(
    options={"N": {"value": range(10, 20)}, "c": {"value": closed(-1.0, 1.0)}},
    seed=123,
)
values: dict[str, object] = dict(data)
size_range = brevanquist.generation.size.closed_open(2, 10)
value_range = bq.generation.value.at_most(1)
either = bq.generation.at_least(3)


@bq.Problem.define("knapsack", sense=bq.ProblemSense.MAXIMIZE)
def knapsack(problem: bq.DecoratedProblem) -> None:
    W = problem.Placeholder(dtype=bq.DataType.NATURAL, ndim=1)
    n = W.len_at(0)
    x = problem.BinaryVar(shape=(n,))
    problem += bq.sum(W[k] * x[k] for k in range(3))
    problem += problem.Constraint("limit", bq.sum(x[k] for k in range(3)) <= 2)
    problem += problem.Constraint("each", (x[k] <= 1 for k in range(3)))


same: bq.Problem = knapsack
instance: ommx.v1.Instance = knapsack.eval({"W": [1, 2, 3]}, constraint_detection=False)
compiler = bq.Compiler.from_problem(knapsack, {"W": [1, 2, 3]})
function: ommx.v1.Function = compiler.eval_function(knapsack.objective)
config = bq.ConstraintDetectionConfig(max_iter=5, constraint_hints=[bq.ConstraintHintName.OneHot])
compiled = problem.eval({"N": 3, "c": [1.0, 2.0, 3.0]}, constraint_detection=config)
i = problem.Natural("i")
total = bq.sum(N, lambda k: c[k]) + bq.min(c) - c.max(axis=0)
problem.objective = total
serialized: bytes = bq.to_protobuf(knapsack)
restored: bq.Problem = bq.from_protobuf(serialized)
again: bq.Problem = bq.Problem.from_protobuf(knapsack.to_protobuf())
'''

MISUSE = '''
import brevanquist as bq

problem = bq.Problem("misuse")
x = problem.BinaryVar("x", shape=(3,))
bq.generation.size.closed("a", 1)  # type: ignore[arg-type]
problem.Length("n", ndim="x")  # type: ignore[arg-type]
problem.eval(3)  # type: ignore[arg-type]
bq.Problem(3)  # type: ignore[arg-type]
bq.ConstraintDetectionConfig(max_iter="many")  # type: ignore[arg-type]
problem.Placeholder("p")  # type: ignore[call-overload]
problem.Constraint(1, x[0] <= 1)  # type: ignore[call-overload]
bq.sum(x, 0, 1)  # type: ignore[call-overload]
flag: bool = x[0] == 1  # type: ignore[assignment]
x.no_such_method()  # type: ignore[attr-defined]
problem.placeholders["p"].dtype = bq.DataType.FLOAT  # type: ignore[misc]
problem.used_placeholders  # type: ignore[deprecated]
bq.set(x)  # type: ignore[deprecated]
bq.DecoratedProblem()  # type: ignore[misc]
bq.Compiler.from_problem(problem, {3: 1})  # type: ignore[dict-item]
bq.from_protobuf("not bytes")  # type: ignore[arg-type]
bq.to_protobuf(x)  # type: ignore[arg-type]
'''


def run_mypy(tmp_path, source):
    pytest.importorskip("mypy")
    (tmp_path / "program.py").write_text(textwrap.dedent(source))
    environment = os.environ.copy()
    package_root = str(pathlib.Path(brevanquist.__file__).parent.parent)
    environment["PYTHONPATH"] = os.pathsep.join(
        [package_root, *filter(None, environment.get("PYTHONPATH", "").split(os.pathsep))])
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--warn-unused-ignores", "--enable-error-code",
         "deprecated", "--cache-dir", str(tmp_path / "cache"), "program.py"],
        cwd=tmp_path, env=environment, capture_output=True, text=True)


def test_mypy_accepts_the_documented_uses_of_the_package(tmp_path):
    result = run_mypy(tmp_path, USAGE)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_refuses_each_misuse_with_the_error_it_is_expected_to_give(tmp_path):
    """Each line carries the error it must give: a stub too loose to refuse it leaves its ignore
    unused, which fails the run."""
    result = run_mypy(tmp_path, MISUSE)
    assert result.returncode == 0, result.stdout + result.stderr
