import brevanquist
from brevanquist import _brevanquist as ext


def test_version():
    assert brevanquist.__version__ == "2.9.0"
    assert ext.__all__[0] == "__version__"


def test_exception_classes_are_the_modules_own():
    for name in ["ModelingError", "TypeError", "CompileError", "ProtobufError"]:
        cls = getattr(ext, name)
        assert cls.__module__ + "." + cls.__qualname__ == f"brevanquist._brevanquist.{name}"
        assert cls.__bases__ == (Exception,)
    assert ext.TypeError is not TypeError
