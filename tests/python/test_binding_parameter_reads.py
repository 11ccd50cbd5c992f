"""A function body reads its arguments by the parameters' declarations, and what would read the
wrong argument does not compile: a parameter its list does not hold, a position, or the
arguments of another list than its signature's. Each case compiles a small body with the
build's own compiler and flags; the first one, which must compile, shows the others fail for
the reason named and not for a broken setup."""

import json
import shlex
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

TEMPLATE = """
#include "binding/arguments.h"
#include "binding/builders.h"
namespace {{
using namespace bq::binding;
constexpr Parameter kFirst{{"first"}}, kSecond{{"second"}}, kOther{{"other"}};
constexpr ParameterList kList{{kFirst, kSecond}};
constexpr ParameterList kSwapped{{kSecond, kFirst}};
constexpr Signature kSignature{{"f", kList}};
PyObject* body(const Arguments<{body_list}>& bound) {{ return {read}; }}
constexpr FunctionDef kDefinition = function<&body, kSignature>();
}}  // namespace
"""

CASES = {
    "declared": ("kList", "bound[kSecond].object()", None),
    "undeclared": ("kList", "bound[kOther].object()", "this parameter is not in the function's parameter list"),
    "by_position": ("kList", "bound[1].object()", "no match for"),
    "another_list": (
        "kSwapped",
        "bound[kFirst].object()",
        "the body reads the Arguments of another parameter list than its signature's",
    ),
}


def compile_flags(build_dir):
    """The compiler, language level and include folders the build compiles the binding with
    (from any compile of the binding's target: a unity build compiles its files in batches)."""
    commands = json.loads((build_dir / "compile_commands.json").read_text())
    entry = next(c for c in commands if "/bq_binding.dir/" in c.get("output", c["command"]))
    words = shlex.split(entry["command"])
    flags = [words[0]]
    for i, word in enumerate(words):
        if word.startswith(("-std=", "-I")):
            flags.append(word)
        elif word == "-isystem":
            flags += [word, words[i + 1]]
    return flags


@pytest.fixture(scope="module")
def outcomes(build_dir, tmp_path_factory):
    flags = compile_flags(build_dir)
    folder = tmp_path_factory.mktemp("parameter_reads")

    def compile_case(name):
        body_list, read, _ = CASES[name]
        source = folder / f"{name}.cpp"
        source.write_text(TEMPLATE.format(body_list=body_list, read=read))
        result = subprocess.run(flags + ["-fsyntax-only", str(source)], capture_output=True, text=True)
        return name, result

    with ThreadPoolExecutor(len(CASES)) as pool:
        return dict(pool.map(compile_case, CASES))


@pytest.mark.parametrize("name", CASES)
def test_only_reads_by_a_declaration_of_the_signature_compile(outcomes, name):
    result = outcomes[name]
    expected_error = CASES[name][2]
    if expected_error is None:
        assert result.returncode == 0, result.stderr
    else:
        assert result.returncode != 0
        assert expected_error in result.stderr
