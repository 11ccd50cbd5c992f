"""A subscript by texts among ints (`x["a", i]`) has its index literals made at their spans at
once: each must be the tree, spans and all, that converting every key and moving it to its span
makes, and keys of any other kind must still go that way."""

import numpy as np
import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")


class Text(str):
    pass


def written(x, i):
    # Texts beside ints (each written in the key: an index's span is its own text's), an empty
    # text, texts of several bytes a character, a str with no UTF-8 text, four keys and five, and
    # keys of other kinds beside a text; a key whose texts are not written in it (no spans).
    key = ("a", i)
    return [
        lambda: x["a", "b"],
        lambda: x["a", i],
        lambda: x[i, "a"],
        lambda: x["", i],
        lambda: x["é\u1234\U0001f600", i],
        lambda: x["\ud800", i],
        lambda: x["a", "b", i, "c"],
        lambda: x["a", "b", i, "c", "d"],
        lambda: x[Text("a"), i],
        lambda: x["a", 1.5],
        lambda: x["a", True],
        lambda: x[key],
    ]


def subscripts(general):
    _bq_testing.set_general_road_only(general)
    try:
        _bq_testing.reset_fast_roads_taken()
        p = bq.Problem("texts")
        A, B = p.CategoryLabel("A"), p.CategoryLabel("B")
        x = p.BinaryVar("x", dict_keys=(A, B))
        shown = []
        # Ints that fit and ints that do not, a NumPy int; each site met again.
        for i in (3, -5, 3, 2**30, 2**62, np.int64(7)):
            for subscript in written(x, i):
                try:
                    e = subscript()
                except Exception as error:  # noqa: BLE001 (the same refusal on either road)
                    shown.append((type(error), str(error)))
                    continue
                shown.append((repr(e), e._repr_latex_(), _bq_testing.expr_debug(e),
                              _bq_testing.expr_index_spans(e)))
        # A text is no label of A: the refusal shows the text's place.
        for b in ("u", "v"):
            try:
                p += p.Constraint(f"row_{b}", x["a", b] + x["b", b] <= 1)
            except Exception as error:  # noqa: BLE001
                shown.append(str(error))
        return shown, _bq_testing.fast_roads_taken()["text_subscripts"]
    finally:
        _bq_testing.set_general_road_only(False)


def test_text_subscripts_are_the_trees_their_conversion_makes():
    fast, taken = subscripts(False)
    general, taken_on_general = subscripts(True)
    assert fast == general
    assert taken > 0 and taken_on_general == 0
    assert fast[0][0] == 'Expression(x["a", "b"])'
    assert fast[1][0] == 'Expression(x["a", 3])'
    assert fast[5][0] is TypeError
    assert 'Could not match actual type `Literal["a"]`' in fast[-1]
