"""Per-object borrow flags: shared and exclusive borrows for the length of one call."""

import pytest

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)
BorrowProbe = _bq_testing.BorrowProbe


def test_a_new_object_starts_unborrowed():
    probe = BorrowProbe(3)
    assert probe.borrow_state == 0
    assert probe.read() == 3
    probe.increment(2)
    assert probe.read() == 5


def test_shared_borrows_nest_and_count():
    probe = BorrowProbe()
    assert probe.read_while(lambda: probe.read_while(lambda: probe.borrow_state)) == 2
    assert probe.write_while(lambda: probe.borrow_state) == -1
    assert probe.borrow_state == 0


@pytest.mark.parametrize(
    "held, attempt, message",
    [
        ("read_while", "increment", "Already borrowed"),
        ("write_while", "increment", "Already borrowed"),
        ("write_while", "read", "Already mutably borrowed"),
        ("write_while", "read_while", "Already mutably borrowed"),
        ("write_while", "read_now", "Already mutably borrowed"),
    ],
)
def test_conflicting_borrows_are_refused_and_released(held, attempt, message):
    probe = BorrowProbe(1)
    if attempt == "read_while":
        reentry = lambda: probe.read_while(lambda: None)  # noqa: E731
    else:
        reentry = getattr(probe, attempt)
    with pytest.raises(RuntimeError) as info:
        getattr(probe, held)(reentry)
    assert type(info.value) is RuntimeError
    assert str(info.value) == message
    # the borrow held during the failed call is given back
    assert probe.borrow_state == 0
    probe.increment()
    assert probe.read() == 2


def test_a_shared_borrow_allows_other_readers():
    probe = BorrowProbe(4)
    assert probe.read_while(probe.read) == 4
    # a read without a borrow of its own leaves the flag as it was
    assert probe.read_while(lambda: (probe.read_now(), probe.borrow_state)) == (4, 1)
    assert probe.read_now() == 4
    assert probe.borrow_state == 0


def test_a_borrow_is_released_when_the_callback_raises():
    probe = BorrowProbe()

    def fail():
        raise KeyError("from the callback")

    for held in (probe.read_while, probe.write_while):
        with pytest.raises(KeyError):
            held(fail)
        assert probe.borrow_state == 0


def test_borrows_are_per_object():
    first, second = BorrowProbe(1), BorrowProbe(2)
    first.write_while(lambda: second.increment(10))
    assert second.read() == 12


@pytest.mark.parametrize(
    "held, attempt, message",
    [
        ("write_while", "read_or_abort", "Already mutably borrowed"),
        ("read_while", "increment_or_abort", "Already borrowed"),
        ("write_while", "increment_or_abort", "Already borrowed"),
    ],
)
def test_a_refused_borrow_can_abort_the_call_instead(held, attempt, message):
    probe = BorrowProbe(1)
    with pytest.raises(_bq_testing.PanicException) as info:
        getattr(probe, held)(getattr(probe, attempt))
    assert str(info.value) == message
    assert probe.borrow_state == 0
    assert probe.read_or_abort() == 1
    probe.increment_or_abort()
    assert probe.read_while(probe.read_or_abort) == 2
