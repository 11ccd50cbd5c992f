"""C++ exceptions at the Python boundary: the panic exception, never a crash."""

import os
import subprocess
import sys

import pytest

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)
PanicException = _bq_testing.PanicException


def test_the_panic_exception_class():
    assert PanicException.__module__ + "." + PanicException.__qualname__ == "brevanquist._brevanquist.PanicException"
    assert PanicException.__bases__ == (BaseException,)
    # a broken invariant is not swallowed by handlers of ordinary errors
    assert not issubclass(PanicException, Exception)


@pytest.mark.parametrize(
    "kind, message, expected_type, expected_text",
    [
        ("runtime_error", "boom", PanicException, "boom"),
        ("invariant", "the len is 2 but the index is 5", PanicException, "the len is 2 but the index is 5"),
        ("abort", "failed to create type object for `X`", PanicException, "failed to create type object for `X`"),
        ("unknown", "", PanicException, "a C++ exception of unknown type reached the Python boundary"),
        ("bad_alloc", "", MemoryError, "out of memory: an allocation failed"),
    ],
)
def test_cpp_exceptions_become_python_exceptions(kind, message, expected_type, expected_text):
    with pytest.raises(BaseException) as info:
        _bq_testing.raise_cpp(kind, message)
    assert type(info.value) is expected_type
    assert str(info.value) == expected_text


def test_a_pending_python_error_becomes_the_context_of_the_panic():
    with pytest.raises(PanicException) as info:
        _bq_testing.raise_cpp("with_pending_error", "late")
    assert str(info.value) == "late"
    assert type(info.value.__context__) is ValueError
    assert str(info.value.__context__) == "pending before the throw"


def test_a_throwing_slot_raises_the_panic_and_the_object_stays_usable():
    probe = _bq_testing.BorrowProbe(-1)
    with pytest.raises(PanicException, match="below zero"):
        repr(probe)
    probe.increment(2)
    assert repr(probe) == "BorrowProbe(1)"


def test_the_interpreter_survives_many_panics():
    # in a child process, so that a crash would show as a failed exit rather than kill pytest
    script = (
        "import _bq_testing\n"
        "for i in range(1000):\n"
        "    try:\n"
        "        _bq_testing.raise_cpp('invariant', str(i))\n"
        "    except _bq_testing.PanicException as e:\n"
        "        assert str(e) == str(i)\n"
        "print('alive')\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", script],
        capture_output=True,
        text=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "alive"
