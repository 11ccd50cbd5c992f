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
    # past the sixteen bytes a string holds in place, sharing all but their last ones
    "long names": [f"capacity_of_the_warehouse_{i}_{j}" for i in (3, 12, 1) for j in (7, 70, 0)]
                  + ["capacity_of_the_warehouse_", "capacity_of_the_warehouse_1_00"],
    "embedded NUL bytes": ["a\0b", "a", "a\0", "a\0a", "\0", "a\0b\0", "abcdefgh\0",
                           "abcdefgh"],
    # either side of the 23 bytes a name keeps in place, against names kept on the heap
    "around the room held in place": ["n" * 22, "n" * 23, "n" * 24, "n" * 25, "n" * 22 + "\x7f",
                                      "n" * 23 + "\x7f", "n" * 22 + "o", "m" * 24, "n" * 21 + "é"],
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


def test_a_conflicting_row_in_a_loop_is_refused_where_it_is_added_and_changes_nothing():
    p = bq.Problem("names")
    x = p.BinaryVar("x", shape=(40,))
    for i in range(30):
        p += p.Constraint(f"capacity_of_the_warehouse_{i}", x[i] <= 1)
    added = []
    with pytest.raises(bq.ModelingError) as refused:
        for i in range(25, 40):
            before = repr(p)
            p += p.Constraint(f"capacity_of_the_warehouse_{i}", x[i] <= (1 if i != 28 else 2))
            added.append(i)
    assert added == [25, 26, 27]
    assert repr(p) == before
    text = str(refused.value)
    assert "while adding constraint `capacity_of_the_warehouse_28`" in text
    assert "x[28], right=1)" in text and "x[28], right=2)" in text
    assert 'p += p.Constraint(f"capacity_of_the_warehouse_{i}", x[i] <= (1 if i != 28' in text
    # The refused row's name still takes an agreeing definition, and the loop goes on.
    for i in range(28, 40):
        p += p.Constraint(f"capacity_of_the_warehouse_{i}", x[i] <= 1)
    assert {name: len(held) for name, held in p.constraints.items()} == {
        f"capacity_of_the_warehouse_{i}": 2 if 25 <= i < 30 else 1 for i in range(40)}


@pytest.mark.parametrize("case", ["long names", "embedded NUL bytes", "bytes above 0x7F",
                                  "around the room held in place"])
def test_names_read_back_from_the_problem_bytes_keep_their_entries(case):
    p = bq.Problem("names")
    x = p.BinaryVar("x")
    for name in orders(NAME_SETS[case])["shuffled"]:
        p += p.Constraint(name, x <= 1)
    back = bq.Problem.from_protobuf(p.to_protobuf())
    assert repr(back) == repr(p)
    assert list(back.constraints) == list(p.constraints)
