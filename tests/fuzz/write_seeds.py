"""Writes the fuzz seeds: the bytes `to_protobuf` gives for the round-trip test models, plus a
few small hand-made messages. Run from the repository root with the package importable:
    PYTHONPATH=build/dev/python_pkg .venv/bin/python tests/fuzz/write_seeds.py"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "python"))

import test_protobuf_roundtrip as models  # noqa: E402

out = ROOT / "tests" / "fuzz" / "seeds"
out.mkdir(exist_ok=True)
for model in models.MODELS:
    (out / f"{model.__name__}.bin").write_bytes(models.build(model).to_protobuf())
(out / "version_only.bin").write_bytes(bytes([0x08, 0x02]))
(out / "empty_problem.bin").write_bytes(bytes([0x08, 0x02, 0x12, 0x00]))
# What the written bytes normalise: a longer varint than needed, an unknown field, a field
# repeated (the last one holds) and the problem in two parts (merged).
(out / "wire_normalised.bin").write_bytes(
    bytes([0x08, 0x81, 0x00, 0x78, 0x05, 0x08, 0x02])
    + bytes([0x12, 0x05, 0x0A, 0x01, 0x61, 0x18, 0x02])
    + bytes([0x12, 0x04, 0x0A, 0x02, 0x62, 0x63])
)
