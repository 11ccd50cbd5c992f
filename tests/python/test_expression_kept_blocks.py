"""Expressions made in the blocks of dead ones: each new object holds its own tree, living ones
are never handed out again, and every object, kept block or not, gives its class back."""

import sys

from brevanquist import _brevanquist as bq

E = bq.Expression
x = E("x")

# More than the blocks kept of a layout (binding/kept_blocks.h), so that some deaths fill the
# list and the rest go back to the interpreter's allocator.
MANY = 3000


def test_objects_made_after_deaths_hold_their_own_trees():
    first = [x + i for i in range(MANY)]
    # Every other one dies: the new ones take their blocks while the others live on.
    del first[::2]
    second = [x * i for i in range(MANY)] + [E(i) for i in range(MANY)]
    assert [repr(e) for e in first] == [f'Expression("x" + {i})' for i in range(1, MANY, 2)]
    assert [repr(e) for e in second[:MANY]] == [f'Expression("x" * {i})' for i in range(MANY)]
    assert [repr(e) for e in second[MANY:]] == [f"Expression({i})" for i in range(MANY)]


def test_the_class_is_given_back_by_kept_and_freed_blocks():
    x + 0  # noqa: B018  (the first objects made: nothing below is the first of its kind)
    before = sys.getrefcount(E)
    for _ in range(3):
        made = [x - i for i in range(MANY)]
        assert sys.getrefcount(E) == before + MANY
        del made
        assert sys.getrefcount(E) == before
