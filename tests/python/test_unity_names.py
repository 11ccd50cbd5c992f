"""Unity builds compile several .cpp files of a target as one translation unit, so what a file
puts into a namespace for itself reaches the files after it in its batch: a helper in an
anonymous namespace, a `static` function, a namespace-scope constant, alias or class, a
using-declaration, and every name a using-directive makes visible. Two files that give one
name two meanings make a redefinition, an ambiguity or, worse, a call that silently finds the
other file's helper. This test finds such names within each target from the sources, whatever
batches the build happens to form: a name must mean one thing across a target's files and the
project's headers."""

import collections
import functools
import pathlib

import pytest

from cpp_scope_reader import namespace_entries

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Functions overloaded for every type they serve, found by argument-dependent lookup: a file
# adds the overload for its own types.
OVERLOADED_FOR_EACH_TYPE = {"debug_fmt", "hash_value"}


def targets(root=ROOT):
    """Each unity-built target's .cpp files: every folder of cpp/ is a layer; every folder of
    tests/cpp/ a suite of its *_test.cpp files and an object library of its other files, the
    fixtures (cmake/layers.cmake)."""
    found = {"tests/python_ext": sorted((root / "tests/python_ext").rglob("*.cpp"))}
    for folder in sorted(p for p in (root / "cpp").iterdir() if p.is_dir()):
        found[f"cpp/{folder.name}"] = sorted(folder.rglob("*.cpp"))
    for folder in sorted(p for p in (root / "tests/cpp").iterdir() if p.is_dir()):
        files = sorted(folder.rglob("*.cpp"))
        found[f"tests/cpp/{folder.name}"] = [f for f in files if f.name.endswith("_test.cpp")]
        found[f"tests/cpp/{folder.name} fixtures"] = [f for f in files if not f.name.endswith("_test.cpp")]
    return found


class Headers:
    """What the project's headers declare in each namespace, and the namespaces their
    using-directives bring in."""

    def __init__(self, paths):
        self.names = collections.defaultdict(dict)  # namespace -> {name: meaning}
        self.directives = collections.defaultdict(set)  # namespace -> {namespace}
        self.declared_classes = set()  # classes a header declares and a .cpp may define
        entries = [e for path in paths for e in entries_of(path)]
        self.namespaces = {e.namespace for e in entries} | {""}
        for e in entries:
            if e.kind == "directive":
                self.directives[e.namespace].add(self.resolve(e.namespace, e.name, is_namespace=True))
            elif e.kind == "using":
                self.names[e.namespace][e.name] = self.resolve(e.namespace, e.target)
            elif e.kind == "alias":
                self.names[e.namespace][e.name] = f"alias of {e.target}"
            elif e.kind == "class declaration":
                self.names[e.namespace].setdefault(e.name, qualified(e.namespace, e.name))
                self.declared_classes.add(qualified(e.namespace, e.name))
            else:
                self.names[e.namespace][e.name] = qualified(e.namespace, e.name)

    def resolve(self, scope, written, is_namespace=False):
        """The namespace or entity `written` names from within namespace `scope`, looked up
        the way C++ does: from the innermost enclosing namespace outwards."""
        parts = scope.split("::") if scope else []
        written = written.removeprefix("::")
        for k in range(len(parts), -1, -1):
            candidate = "::".join(parts[:k] + [written])
            if is_namespace and candidate in self.namespaces:
                return candidate
            home, _, name = candidate.rpartition("::")
            if not is_namespace and home in self.namespaces:
                # What a using-declaration of a header brought into that namespace.
                return self.names.get(home, {}).get(name, candidate)
        return written

    def declared_around(self, namespace, name):
        """What `name` means in `namespace` by the headers: declared there, or in a namespace
        around it (which a name kept by a file there would hide from the other files)."""
        parts = namespace.split("::") if namespace else []
        for k in range(len(parts), -1, -1):
            meaning = self.names.get("::".join(parts[:k]), {}).get(name)
            if meaning:
                return meaning
        return None

    def hidden_directives(self, namespace, name):
        """The using-directives of headers whose `name` a file's own `name` in `namespace` would
        hide: a directive in namespace H makes the names of the namespace D it nominates
        visible as if declared in the nearest namespace around both, so a name declared in
        H, or in a namespace between H and that one, hides D's from the header's own uses."""
        hidden = []
        for within, nominated in sorted(
            (h, d) for h, ds in self.directives.items() for d in ds
        ):
            common = common_namespace(within, nominated)
            encloses = within == namespace or within.startswith(namespace + "::")
            inside_common = namespace != common and (not common or namespace.startswith(common + "::"))
            if encloses and inside_common and name in self.visible_through(nominated):
                hidden.append(f"{qualified(nominated, name)} through the using-directive in {within}")
        return hidden

    def visible_through(self, namespace, defined_in_sources=None):
        """{name: meaning} of a namespace a using-directive nominates, its own directives'
        included, and what the target's sources define in it (their anonymous namespaces
        inside it are nominated with it)."""
        seen, todo, names = set(), [namespace], {}
        while todo:
            n = todo.pop()
            if n not in seen:
                seen.add(n)
                names = {**self.names.get(n, {}), **(defined_in_sources or {}).get(n, {}), **names}
                todo.extend(self.directives.get(n, ()))
        return names


@functools.cache
def entries_of(path):
    return namespace_entries(path.read_text())


def qualified(namespace, name):
    return f"{namespace}::{name}" if namespace else name


def common_namespace(a, b):
    """The innermost namespace around both."""
    common = []
    for x, y in zip(a.split("::") if a else [], b.split("::") if b else []):
        if x != y:
            break
        common.append(x)
    return "::".join(common)


def conflicts(files, headers, root=ROOT):
    """{name: sorted meanings with their files} of the names that files of one target (or a
    file and the headers) give different meanings."""
    sources = collections.defaultdict(set)  # (namespace, name) -> {(file, meaning)}
    entries = {path.relative_to(root).as_posix(): entries_of(path) for path in files}
    defined = collections.defaultdict(dict)  # namespace -> {name: meaning}
    for where, found in entries.items():
        for e in found:
            if e.kind == "definition" and e.internal and e.name not in OVERLOADED_FOR_EACH_TYPE:
                defined[e.namespace][e.name] = f"defined in {where}"
            elif e.kind == "alias":
                defined[e.namespace][e.name] = f"alias of {e.target}"
    visible = {}  # nominated namespace -> {name: meaning}
    for where, found in entries.items():
        for e in found:
            key = (e.namespace, e.name)
            if e.name in OVERLOADED_FOR_EACH_TYPE:
                continue
            if e.kind == "definition" and e.internal:
                defines_declared_class = not e.anonymous and qualified(e.namespace, e.name) in headers.declared_classes
                sources[key].add((where, qualified(e.namespace, e.name) if defines_declared_class else f"defined in {where}"))
            elif e.kind == "alias":
                sources[key].add((where, f"alias of {e.target}"))
            elif e.kind == "using":
                sources[key].add((where, headers.resolve(e.namespace, e.target)))
            elif e.kind == "directive":
                nominated = headers.resolve(e.namespace, e.name, is_namespace=True)
                if nominated not in visible:
                    visible[nominated] = headers.visible_through(nominated, defined)
                for name, meaning in visible[nominated].items():
                    if name not in OVERLOADED_FOR_EACH_TYPE:
                        sources[(e.namespace, name)].add((where, meaning))
    found = {}
    for (namespace, name), seen in sources.items():
        declared = headers.declared_around(namespace, name)
        if declared:
            seen = seen | {("(headers)", declared)}
        # (An alias that hides one of the same name is left to the compiler: the test suites'
        # aliases restate their fixtures' own.)
        if any(m.startswith("defined in ") for _, m in seen):
            seen = seen | {("(headers)", h) for h in headers.hidden_directives(namespace, name)}
        # Two meanings within one file compiled before; across two files they meet anew.
        if len({m for _, m in seen}) > 1 and len({f for f, _ in seen}) > 1:
            found[qualified(namespace, name)] = sorted(f"{m} ({f})" for f, m in seen)
    return found


def project_headers(root=ROOT):
    return Headers(sorted(p for parent in ("cpp", "tests/cpp", "tests/python_ext") for p in (root / parent).rglob("*.h")))


# ---- the reader and the rule on small cases, so that the check below cannot pass by reading
# nothing ----


@pytest.mark.parametrize(
    "source, names",
    [
        ("namespace bq::m { namespace { int helper(int a) { return a; } } }", ["bq::m::helper"]),
        ("namespace bq { namespace { constexpr int kBlock = 8; struct Acc { int x; }; } }", ["bq::kBlock", "bq::Acc"]),
        ("namespace bq { static Foo make(std::vector<int> v); }", ["bq::make"]),
        ("namespace bq { constexpr binding::MethodBlock kBlock{{}, {}, kSlots}; }", ["bq::kBlock"]),
        ('namespace bq { constexpr Parameter kLhsRhs[] = {{"lhs"}, {"rhs"}}; }', ["bq::kLhsRhs"]),
        ("namespace bq { using Ref = ExprRef<P>; namespace fs = std::filesystem; }", ["bq::Ref", "bq::fs"]),
        ("namespace { template <class T, class = std::enable_if_t<(1 > 0)>> T twice(T t) { return t + t; } }", ["twice"]),
        ("namespace { enum Kind { kA, kB = 2 }; const auto pick = [](int a) { return a; }; }", ["Kind", "kA", "kB", "pick"]),
        ('namespace { const char* text = R"(} namespace {)"; /* } */ char c = \'}\'; }', ["text", "c"]),
        ("namespace bq { struct Local final : Base { void run() {} } local_instance; }", ["bq::Local", "bq::local_instance"]),
        ("namespace bq { std::vector<int> cached; [[maybe_unused]] static int count() { return 1; } }", ["bq::cached", "bq::count"]),
        ('extern "C" { static int hook() { return 0; } }', ["hook"]),
        ("namespace { int f(int a = 1) { return a; } TEST(A, B) { x = 1; } int g() { return 2; } }", ["f", "g"]),
        # What other files may share: functions declared in headers (overloads), members
        # defined out of line, explicit instantiations, specialisations, operators of
        # file-local types, test macros, declarations of what is defined elsewhere.
        ("namespace bq { int shared(int a) { return a; } void Foo::run() {} }", []),
        ("namespace bq { Foo::Result Foo::run() { return {}; } const Value& lookup(int key) { return v; } }", []),
        ("namespace bq { template struct Trees<LatexPhase>; inline constexpr int kShared = 1; }", []),
        ("namespace std { template <> struct hash<bq::Key> { size_t operator()(const bq::Key&) const; }; }", []),
        ("namespace { bool operator==(const A& a, const A& b) { return true; } }", []),
        ("namespace bq { struct Foo; extern const int kOther; }", []),
        ("namespace bq { class Outer::Inner { int x; }; }", []),
    ],
)
def test_the_reader_sees_what_a_file_keeps_to_itself(source, names):
    found = [e for e in namespace_entries(source) if e.kind in ("definition", "alias") and e.internal]
    assert [qualified(e.namespace, e.name) for e in found] == names


def test_using_declarations_and_directives_are_read():
    source = "namespace bq::v { namespace { using ommx::Function; using namespace testing_latex; } }"
    assert [(e.kind, e.name, e.target) for e in namespace_entries(source)] == [
        ("using", "Function", "ommx::Function"),
        ("directive", "testing_latex", ""),
    ]


def test_names_given_two_meanings_within_a_target_are_reported(tmp_path):
    sources = {
        "cpp/v/value.h": "namespace bq::v { class Function; }",
        "cpp/o/function.h": "namespace bq::o { class Function; }",
        "tests/t/fixtures.h": "namespace bq::v::fx { int helper(int); int tuple(); }",
        "tests/t/typed.h": "namespace bq::v::typed { int tuple(); }",
        # A helper defined by two files, and aliases of one thing and of two things.
        "a.cpp": "namespace bq::v { namespace { int could_not_convert() { return 1; } using L = Latex; } }",
        "b.cpp": "namespace bq::v { static int could_not_convert() { return 2; } using L = Latex; }",
        "c.cpp": "namespace bq::other { namespace { int could_not_convert() { return 3; } } }",
        "d.cpp": "namespace bq::v { using L = Typed; }",
        # A using-declaration that hides a name the headers declare in its namespace or
        # around it.
        "e.cpp": "namespace bq::v { namespace { using o::Function; } }",
        "e2.cpp": "namespace bq::v::detail { namespace { using o::Function; } }",
        # A local helper where another file's using-directive brings in one of that name, and
        # two directives that bring in two things of one name.
        "f.cpp": "namespace bq::v { namespace { using namespace fx; int x = helper(1); } }",
        "g.cpp": "namespace bq::v { namespace { int helper(double d) { return 0; } } }",
        "h.cpp": "namespace bq::v { namespace { using namespace typed; } }",
        # A helper a file keeps in a namespace that another file's using-directive brings in.
        "i.cpp": "namespace bq::v::fx { namespace { int pvar(int); } }",
        "k.cpp": "namespace bq::v { namespace { int pvar(double); } }",
        # A header's using-directive places what it nominates around both namespaces (here
        # around bq): a helper of that name in the header's namespace or one around it, below
        # bq, hides it from the header's own uses in a unity batch; one in bq or elsewhere
        # does not.
        "cpp/hint/forms.h": "namespace bq::hint::forms { int array_of(int); int kept(int); }",
        "cpp/v/hints.h": "namespace bq::v::hints { using namespace hint::forms; }",
        "l.cpp": "namespace bq::v { namespace { int array_of(double); } }",
        "m.cpp": "namespace bq { namespace { int kept(double); } } namespace bq::w { namespace { int kept(char); } }",
    }
    for name, text in sources.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    headers = Headers(sorted(tmp_path.rglob("*.h")))
    found = conflicts(sorted(tmp_path.glob("*.cpp")), headers, tmp_path)
    assert sorted(found) == [
        "bq::v::Function",
        "bq::v::L",
        "bq::v::array_of",
        "bq::v::could_not_convert",
        "bq::v::detail::Function",
        "bq::v::helper",
        "bq::v::pvar",
        "bq::v::tuple",
    ]
    assert found["bq::v::Function"] == ["bq::o::Function (e.cpp)", "bq::v::Function ((headers))"]
    assert found["bq::v::helper"] == ["bq::v::fx::helper (f.cpp)", "defined in g.cpp (g.cpp)"]
    assert found["bq::v::array_of"] == [
        "bq::hint::forms::array_of through the using-directive in bq::v::hints ((headers))",
        "defined in l.cpp (l.cpp)",
    ]


def test_every_name_means_one_thing_within_each_target():
    headers = project_headers()
    shared = {target: found for target, files in targets().items() if (found := conflicts(files, headers))}
    assert shared == {}, "names given two meanings by files of one target (unity builds join them)"
