"""A tour of what brevanquist offers so far."""

import brevanquist as bq


def main() -> None:
    print(f"brevanquist {bq.__version__}")
    print("Public names:")
    for name in bq.__all__:
        obj = getattr(bq, name)
        kind = type(obj).__name__
        print(f"  {name:<24} {kind}")


if __name__ == "__main__":
    main()
