"""A problem's constraints are held by name in the order of the names' UTF-8 bytes, a prefix
first, whatever order they are added in; a name added again joins its own entry. The names
below differ at each place the comparison reads them by: within its first eight bytes, in a
later word or in the bytes after the last whole word, by a byte above 0x7F, or only by length."""

import random

import pytest

import brevanquist as bq

NAME_SETS = {
    "differing in the first word": ["abcdefgz", "bbcdefga", "abcdefga", "zbcdefga", "Abcdefgh"],
    "differing after a whole word": ["abcdefghb", "abcdefgha", "abcdefgh", "abcdefghab"],
    "differing in a later word": ["0123456789abcdefZ", "0123456789abcdefz", "0123456789abcdeF",
                                  "0123456789abcdef", "0123456789abcdef0123"],
    "bytes above 0x7F": ["é", "z", "e", "abcdefgé", "abcdefgz", "abcdefghé", "abcdefghz",
                         "\x7f", "\x80", "ÿÿÿÿÿÿÿÿ", "~~~~~~~~"],
    "prefixes and the empty name": ["", "a", "ab", "abc", "abcdefg", "abcdefgh", "abcdefghi",
                                    "b"],
    "numbered rows": [f"pair{i}" for i in range(130)] + [f"e_{i}_{j}" for i in (1, 2, 10)
                                                          for j in (0, 183, 2)],
}


def orders(names):
    shuffled = list(names)
    random.Random(7).shuffle(shuffled)
    return {"as written": list(names), "reversed": list(reversed(names)), "shuffled": shuffled}


@pytest.mark.parametrize("case", NAME_SETS)
@pytest.mark.parametrize("order", ["as written", "reversed", "shuffled"])
def test_constraints_are_held_in_byte_order_of_their_names(case, order):
    names = orders(NAME_SETS[case])[order]
    p = bq.Problem("names")
    x = p.BinaryVar("x")
    for name in names:
        p += p.Constraint(name, x <= 1)
    # Added again, after the others: each joins the entry of its name.
    for name in names[::3]:
        p += p.Constraint(name, x <= 1)
    expected = sorted(set(names), key=lambda name: name.encode("utf-8"))
    assert list(p.constraints) == expected
    again = set(names[::3])
    assert {name: len(held) for name, held in p.constraints.items()} == {
        name: 2 if name in again else 1 for name in expected}
