"""Runs documentation examples from their files, as a user runs them, for
test_documentation_examples.py: `python example_session.py PLAN.json OUTCOMES.jsonl`.

The plan lists the examples, each with its name, its file and its statements. A statement has
its first line in the file, its mode ("single" for a `>>>` statement, whose value is shown as the
interpreter shows it, "exec" for a script), the output it is shown with (`null` for a script,
whose output is not checked) and the exception it is shown to raise. Each statement is compiled
against the file's own name and lines, so that what reads the source of a function (the problem
decorators) finds it in the file. Every example runs in a namespace of its own; its outcome (the
text of its first failure, or `null`) is written as one JSON line as soon as it is known, so that
a crash of the process still leaves the outcomes of the examples before it."""

import contextlib
import doctest
import io
import json
import re
import sys
import traceback

# What differs from one run to the next while the example is right: object addresses.
ADDRESS = re.compile(r"\b0x[0-9a-fA-F]+\b")
CHECKER = doctest.OutputChecker()


def shows(shown: str, got: str, flags: int) -> bool:
    return CHECKER.check_output(ADDRESS.sub("0x?", shown), ADDRESS.sub("0x?", got), doctest.ELLIPSIS | flags)


def run_statement(step: dict, path: str, scope: dict) -> str | None:
    """Runs one statement in `scope`; the failure's text, or None when it does what is shown."""
    # Blank lines in front put the statement's code on its own lines of the file.
    code = compile("\n" * (step["line"] - 1) + step["source"], path, step["mode"])
    output = io.StringIO()
    where = f"{path}, line {step['line']}:\n{step['source']}"
    raised = None
    try:
        with contextlib.redirect_stdout(output):
            exec(code, scope)
    except KeyboardInterrupt:
        raise
    except BaseException as error:  # noqa: BLE001 - every error of an example, an exit too, is its failure
        raised = error
    if step["exception"] is not None:
        got = "" if raised is None else "".join(traceback.format_exception_only(raised))
        if raised is None or not shows(step["exception"], got, step["flags"]):
            return f"{where}raised\n{got or 'nothing'}where the documentation shows\n{step['exception']}"
        return None
    if raised is not None:
        return f"{where}raised\n{''.join(traceback.format_exception(raised))}"
    if step["want"] is not None and not shows(step["want"], output.getvalue(), step["flags"]):
        return f"{where}printed\n{output.getvalue()}where the documentation shows\n{step['want']}"
    return None


def run_example(example: dict) -> str | None:
    """Runs the statements of one example in order, from nothing but what they set up."""
    path = example["file"]
    scope = {"__name__": "__main__", "__file__": path, "__builtins__": __builtins__}
    for step in example["steps"]:
        failure = run_statement(step, path, scope)
        if failure is not None:
            return failure
    return None


def main(plan_path: str, outcomes_path: str) -> None:
    with open(plan_path, encoding="utf-8") as plan_file:
        plan = json.load(plan_file)
    sys.path[:0] = plan["import_path"]
    with open(outcomes_path, "w", encoding="utf-8") as outcomes:
        for example in plan["examples"]:
            outcome = {"name": example["name"], "failure": run_example(example)}
            outcomes.write(json.dumps(outcome) + "\n")
            outcomes.flush()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
