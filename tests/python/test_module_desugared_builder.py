"""DesugaredProblemBuilder: what Problem.update leaves behind; calling it is an error."""

import pytest

from brevanquist import _brevanquist as ext

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)


def test_calling_a_desugared_problem_builder_raises_with_the_function_name():
    builder = _bq_testing.make_desugared_problem_builder("make_model")
    assert type(builder) is ext.DesugaredProblemBuilder
    with pytest.raises(ValueError) as info:
        builder()
    assert type(info.value) is ValueError
    assert info.value.error_code == "E-SE0010"
    assert "`make_model`" in str(info.value)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1,), {}, "DesugaredProblemBuilder.__call__() takes 0 positional arguments but 1 was given"),
        ((), {"x": 1}, "DesugaredProblemBuilder.__call__() got an unexpected keyword argument 'x'"),
    ],
)
def test_a_desugared_problem_builder_takes_no_arguments(args, kwargs, message):
    builder = _bq_testing.make_desugared_problem_builder("f")
    with pytest.raises(TypeError) as info:
        builder(*args, **kwargs)
    assert str(info.value) == message


def test_a_desugared_problem_builder_cannot_be_made_from_python():
    with pytest.raises(TypeError):
        ext.DesugaredProblemBuilder()
