"""Decorating a function whose body is 300 plain statements, against compiling the same text.

The decorator road reads the source through `inspect`, tokenizes and parses it, moves every
node to the user's lines, rewrites it, compiles and executes it; the body itself does almost
nothing (plain assignments). The reference is `compile(ast.parse(text), file, "exec")` of the
same source text. Run with the package importable, e.g.

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/decorator/decorate_long_body.py
"""

import ast
import importlib.util
import linecache
import pathlib
import statistics
import sys
import tempfile
import time

import brevanquist as bq

STATEMENTS = 300
REPEATS = 30


def write_module(folder: pathlib.Path) -> pathlib.Path:
    lines = ["import brevanquist as bq", "", "", "def build(problem):"]
    lines += [f"    a{i} = {i} * 2 + {i % 7} - {i} // 3" for i in range(STATEMENTS)]
    path = folder / "long_body.py"
    path.write_text("\n".join(lines) + "\n")
    return path


def best_of(run) -> float:
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        path = write_module(pathlib.Path(folder))
        spec = importlib.util.spec_from_file_location("long_body", path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        source = path.read_text()
        function_text = source[source.index("def build"):]
        linecache.getlines(str(path))  # both sides read the text from memory

        def decorate():
            bq.Problem("p").update(module.build)

        def compile_text():
            compile(ast.parse(function_text), str(path), "exec")

        decorate_best, decorate_median = best_of(decorate)
        compile_best, compile_median = best_of(compile_text)
        print(f"statements: {STATEMENTS}")
        print(f"decorate:  best {decorate_best * 1e3:.2f} ms, median {decorate_median * 1e3:.2f} ms")
        print(f"compile:   best {compile_best * 1e3:.2f} ms, median {compile_median * 1e3:.2f} ms")
        print(f"ratio (best): {decorate_best / compile_best:.2f}")


if __name__ == "__main__":
    sys.exit(main())
