"""Shared helpers of the expression API tests."""

import sys

import pytest

import _bq_testing as probe  # noqa: F401  (conftest puts the build folder on sys.path)


@pytest.fixture(autouse=True)
def plain_terminal(monkeypatch):
    """No escape sequences in error texts, so that messages compare as plain text."""
    monkeypatch.delenv("TERM", raising=False)
    monkeypatch.delenv("TERM_PROGRAM", raising=False)
    monkeypatch.setitem(sys.modules, "IPython", None)


def raised(call, *args, **kwargs):
    with pytest.raises(BaseException) as info:
        call(*args, **kwargs)
    return info.value


def message(exc):
    """The error's message without the header line and the documentation hint."""
    lines = str(exc).split("\n")
    if lines[0].startswith("error["):
        lines[0] = lines[0].split("] ", 1)[1]
    return "\n".join(line for line in lines if not line.startswith("Hint: ")).rstrip("\n")
