"""Helpers of the decorator API tests: modules written to files (the API reads a function's
source through `inspect`), and where an error report says the error is."""

import importlib.util
import itertools
import re
import textwrap

_counter = itertools.count()


def load_module(folder, source):
    """Writes `source` (dedented) to a new module file in `folder` and imports it.

    The decorator API runs a function in the scopes of the code applying the decorator, so a
    module's function that uses its module's names is applied from inside that module."""
    name = f"decorated_module_{next(_counter)}"
    path = folder / f"{name}.py"
    path.write_text(textwrap.dedent(source))
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


LOCATION = re.compile(r'File "([^"]+)", line (\d+), col (\d+)-(\d+)')


def reported_location(error):
    """(file, line, first column, end column) of the excerpt of a report, columns 1-based."""
    found = LOCATION.findall(str(error))
    assert found, str(error)
    file, line, start, end = found[-1]
    return file, int(line), int(start), int(end)


def location_in_file(path, line_text, fragment):
    """(line, first column, end column) of `fragment` on the first line of the file holding
    `line_text`, columns 1-based as reports print them (byte columns)."""
    lines = [
        (number, line)
        for number, line in enumerate(open(path, encoding="utf-8").read().splitlines(), 1)
        if line_text in line
    ]
    number, line = lines[0]
    start = len(line[: line.index(fragment)].encode())
    return number, start + 1, start + len(fragment.encode()) + 1
