"""The JSON texts of subscript values read back by Python's json module to the same values."""

import json
import math

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)

EXPECTED = [
    -3,
    -(2**63),
    2.5,
    2.0,
    -0.0,
    0.0,
    1e15,
    1e16,
    0.00001,
    0.000001,
    1.5e-7,
    5e-324,
    1.7976931348623157e308,
    0.1,
    123456789.125,
    None,
    None,
    'q"t\t\\\x01\x1f\né€',
    True,
    [1, False, []],
    {"v": 1, "dim": [2, 2], "data": [1, 2, 3, 4]},
    {"v": 1, "dim": [], "data": [0.5]},
    {"v": 1, "dim": [2, 0], "data": []},
    {"data": [[1], [2, 3]], "dim": 2},
    {"data": [[], [[4]]], "dim": 3},
    {"data": 7, "dim": 0},
]


def same(a, b):
    """Equal values of equal types, floats bit for bit (so -0.0 is not 0.0)."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return a == b


def test_every_text_reads_back_to_its_value():
    texts = _bq_testing.containers_json_samples()
    assert len(texts) == len(EXPECTED)
    for text, expected in zip(texts, EXPECTED):
        assert isinstance(expected, str) or " " not in text  # compact
        assert same(json.loads(text), expected), text


def test_reference_texts_are_exact():
    texts = _bq_testing.containers_json_samples()
    assert texts[20] == '{"v":1,"dim":[2,2],"data":[1,2,3,4]}'
    assert texts[23] == '{"data":[[1],[2,3]],"dim":2}'
    assert texts[7] == "1e+16"
    assert texts[6] == "1000000000000000.0"
    assert texts[9] == "1e-6"
    assert texts[4] == "-0.0"
    assert texts[15] == "null"
