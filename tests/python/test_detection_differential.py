"""Detection on the default path, checked against the compile without it on seeded random
models (detection_models.py): it never fails a compile, changes nothing but the hints, and
every hint it writes holds; every plain one-hot equality, and every at-most-one tied by big-M
constraints, gets its record. `scripts/fuzz_detection.sh` runs the same check on tens of
thousands of models."""

import detection_models

MODELS = 300


def test_detection_on_random_models():
    failures, invalid = [], []
    for seed in range(MODELS):
        model = detection_models.random_model(seed)
        faults = detection_models.check(model)
        if faults is None:
            invalid.append(seed)
        elif faults:
            failures.append(model.text() + "\n  " + "\n  ".join(faults))
    assert failures == []
    # the generator writes valid models: a model that fails without detection is its own fault
    assert invalid == []
