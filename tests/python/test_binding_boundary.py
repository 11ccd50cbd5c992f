"""Every kind of entry the binding builders make (methods, static methods, getters, setters, the
constructor, the call slot and the type slots of each C signature) turns each kind of C++
exception into its Python exception: none reaches the process's terminate handler. The whole
table runs in one child process, so that an abort fails the test instead of ending pytest."""

import json
import textwrap

from child_process import expect_clean_exit

# Each entry as a call on the probe `p` made with the exception's `kind` (functions, not code
# run with exec: a KeyboardInterrupt out of exec'd code makes the interpreter exit by SIGINT).
ENTRIES = """{
    "method": lambda p, kind: p.method(),
    "static method": lambda p, kind: _bq_testing.ThrowingProbe.static(kind),
    "getter": lambda p, kind: p.getter,
    "setter": lambda p, kind: setattr(p, "settable", 1),
    "constructor": lambda p, kind: _bq_testing.ThrowingProbe(kind, at_new=True),
    "call": lambda p, kind: p(1, 2),
    "repr": lambda p, kind: repr(p),
    "str": lambda p, kind: str(p),
    "hash": lambda p, kind: hash(p),
    "richcompare": lambda p, kind: p < 1,
    "iter": lambda p, kind: iter(p),
    "iternext": lambda p, kind: next(p),
    "bool": lambda p, kind: bool(p),
    "unary": lambda p, kind: -p,
    "binary": lambda p, kind: p + 1,
    "ternary": lambda p, kind: pow(p, 2, 3),
    "subscript": lambda p, kind: p[0],
    "length": lambda p, kind: len(p),
    "store": lambda p, kind: p.__setitem__(0, 1),
    "delete": lambda p, kind: p.__delitem__(0),
    "contains": lambda p, kind: 1 in p,
}"""
ENTRY_NAMES = ["method", "static method", "getter", "setter", "constructor", "call", "repr", "str", "hash",
               "richcompare", "iter", "iternext", "bool", "unary", "binary", "ternary", "subscript", "length",
               "store", "delete", "contains"]

# What each C++ exception becomes: its class, and the start of its message.
EXPECTED = {
    "invariant": ["PanicException", "a broken invariant"],
    "runtime_error": ["PanicException", "a standard exception"],
    "unknown": ["PanicException", "a C++ exception of unknown type reached the Python boundary"],
    "bad_alloc": ["MemoryError", "out of memory: an allocation failed"],
    "text_too_long": ["MemoryError", "the text would write out more than 67108864 characters"],
    "interrupted": ["KeyboardInterrupt", ""],
}


def test_every_entry_turns_every_cpp_exception_into_its_python_exception():
    script = "import json\nimport _bq_testing\nentries = " + ENTRIES + textwrap.dedent(f"""
        found = {{}}
        for kind in {list(EXPECTED)!r}:
            p = _bq_testing.ThrowingProbe(kind)
            for name, call in entries.items():
                try:
                    call(p, kind)
                    found[kind + " " + name] = "returned"
                except BaseException as error:
                    found[kind + " " + name] = [type(error).__name__, str(error)]
        print(json.dumps(found))
        """)
    found = json.loads(expect_clean_exit(script).strip().splitlines()[-1])
    for kind, (cls, message) in EXPECTED.items():
        for name in ENTRY_NAMES:
            assert found[f"{kind} {name}"][0] == cls, (kind, name, found[f"{kind} {name}"])
            assert found[f"{kind} {name}"][1].startswith(message), (kind, name)
