"""Every text the item, constraint and problem displays produce is display math that KaTeX, as
notebook front ends use it, renders; and the texts do not depend on the process (nonces
differ between processes, the texts do not)."""

import json

from child_process import expect_clean_exit
from katex_check import katex_refusals, require_katex
from latex_item_corpus import model_texts

SEEDS = range(30)


def test_katex_renders_every_item_constraint_and_problem():
    require_katex()
    texts = [text for seed in SEEDS for text in model_texts(seed)]
    assert katex_refusals(texts) == []


def test_texts_are_the_same_in_two_fresh_processes():
    script = (
        "import json\n"
        "from latex_item_corpus import model_texts\n"
        "print(json.dumps([t for seed in range(3) for t in model_texts(seed)]))\n")
    first = json.loads(expect_clean_exit(script, hash_seed=1))
    second = json.loads(expect_clean_exit(script, hash_seed=2))
    assert first == second
    assert first == [t for seed in range(3) for t in model_texts(seed)]
