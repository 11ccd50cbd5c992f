"""A tour of what brevanquist offers so far."""

import inspect

import brevanquist as bq


def kind_of(obj) -> str:
    if inspect.ismodule(obj):
        return "module"
    if isinstance(obj, type) and issubclass(obj, BaseException):
        return "exception"
    if isinstance(obj, type):
        return "class"
    if callable(obj):
        return "function"
    return type(obj).__name__


def main() -> None:
    print(f"brevanquist {bq.__version__}")
    print()
    print("Public names, in the module's order:")
    for name in bq.__all__:
        obj = getattr(bq, name)
        kind = kind_of(obj)
        signature = getattr(obj, "__text_signature__", None) if kind in ("class", "function") else None
        shown = f"{name}{signature}" if signature else name
        print(f"  {shown:<40} {kind}")
        members = [m for m in vars(obj) if m[:1].isupper()] if kind == "class" else []
        if members:
            print(f"  {'':<4}members: " + ", ".join(repr(getattr(obj, m)) for m in members))
    print()
    for name in ("generation", "core"):
        module = getattr(bq, name, None)
        if module is not None:
            print(f"Submodule {name}: " + (", ".join(getattr(module, "__all__", [])) or "(nothing yet)"))


if __name__ == "__main__":
    main()
