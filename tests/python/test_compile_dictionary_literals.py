"""Dictionary literals in a compiled model: their entries are the keys and values written, a
key written twice keeps its first place and takes the later value."""

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

E = bq.Expression


@pytest.mark.parametrize("objective, text", [
    (lambda y, N: bq.sum(E({0: 1.0, 1: 2.0})) * y, "Function(3*x0)"),
    (lambda y, N: E({0: 1.5, 1: 2.5})[1] * y, "Function(2.5*x0)"),
    (lambda y, N: bq.sum(bq.keys(E({4: 0, 2: 0}))) * y, "Function(6*x0)"),
    (lambda y, N: bq.sum(E({(0, "a"): 1, (1, "b"): 3})) * y, "Function(4*x0)"),
    (lambda y, N: bq.sum(E({0: y, 1: 2 * y})), "Function(3*x0)"),
    (lambda y, N: bq.sum(E({0: 1, 0: 5})) * y, "Function(5*x0)"),  # noqa: F601
    (lambda y, N: bq.sum(bq.values(E({1: N, 0: 2 * N}))) * y, "Function(12*x0)"),
], ids=["sum", "subscript", "keys", "tuple keys", "decision variables", "repeated key", "placeholders"])
def test_dictionary_literals_compile_to_their_entries(objective, text):
    p = bq.Problem("p")
    N = p.Natural("N")
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    p += objective(y, N)
    assert str(p.eval({"N": 4}, constraint_detection=False).objective) == text


def test_a_key_that_is_no_key_fails_as_a_compile_error():
    p = bq.Problem("p")
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    p += E({0.5: 1.0})[0.5] * y
    with pytest.raises(bq.TypeError) as info:
        p.eval({}, constraint_detection=False)
    assert info.value.error_code == "E-TE0500"
    assert "Could not convert value from float to subscript item" in str(info.value)
