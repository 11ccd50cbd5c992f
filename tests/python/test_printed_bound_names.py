"""A bound variable never prints as the name of an item the text shows, in the printed model
and in its LaTeX: a binder read back from protobuf (no name hint, so named x) over a variable
named x, or a user's lambda i beside an item named i, takes the next suffix. Texts where no
bound name meets an item keep their names."""

import brevanquist as bq


def round_trip(p):
    return bq.from_protobuf(bq.to_protobuf(p))


def indexed_binary_problem():
    p = bq.Problem("p")
    N = p.Length("N")
    x = p.BinaryVar("x", shape=(N,))
    p += p.Constraint("c", lambda i: x[i] <= 1, domain=N)
    p += bq.sum(N, lambda i: x[i])
    return p


def test_a_round_tripped_binder_does_not_print_as_the_variable_it_indexes():
    p = indexed_binary_problem()
    assert "lambda i: x[i] <= 1" in repr(p)
    text = repr(round_trip(p))
    assert "Constraint(name=\"c\", lambda x1: x[x1] <= 1, domain=stream(N))" in text
    assert "objective=sum(stream(N).map(lambda (x1: natural): x[x1]))" in text


def test_a_round_tripped_binder_in_latex():
    text = round_trip(indexed_binary_problem())._repr_latex_()
    assert r"{x}_{{x}_{1}}\leq 1\quad \forall {x}_{1}\;" in text


def scalar_item_i():
    """A problem with a vector x over N and a scalar item named i."""
    p = bq.Problem("p")
    N = p.Natural("N")
    I = p.Natural("i")
    x = p.ContinuousVar("x", shape=(N,), lower_bound=0, upper_bound=1)
    return p, N, I, x


def test_a_family_variable_meeting_an_item_takes_a_suffix():
    p, N, I, x = scalar_item_i()
    c = p.Constraint("c", lambda i: x[i] <= I, domain=N)
    body = (r"{x}_{{i}_{1}}\leq i\quad \forall {i}_{1}\;\text{s.t.}\;"
            r"{i}_{1}\in \left\{0,\ldots ,N-1\right\}")
    assert c._repr_latex_() == r"$$\text{c}\colon \quad " + body + "$$"
    p += c
    assert body in p._repr_latex_()
    assert "lambda i1: x[i1] <= i" in repr(c)


def test_a_fold_index_meeting_an_item_takes_a_suffix():
    p, N, I, x = scalar_item_i()
    assert bq.sum(N, lambda i: x[i] * I)._repr_latex_() == (
        r"$$\sum _{{i}_{1}=0}^{N-1}{{x}_{{i}_{1}}\cdot i}$$")
    # In a problem's display every item counts, used in the expression or not.
    p += bq.sum(N, lambda i: x[i])
    assert r"\displaystyle \sum _{{i}_{1}=0}^{N-1}{{x}_{{i}_{1}}}" in p._repr_latex_()


def test_a_binder_named_like_a_category_label():
    p = bq.Problem("p")
    L = p.CategoryLabel("l")
    u = p.ContinuousVar("u", dict_keys=L, lower_bound=0, upper_bound=1)
    c = p.Constraint("c", lambda l: u[l] >= 0, domain=L)
    assert "lambda l1: u[l1] >= 0, domain=stream(l)" in repr(c)
    assert r"{u}_{{l}_{1}}\geq 0\quad \forall {l}_{1}" in c._repr_latex_()


def test_the_two_sides_of_a_comparison_are_one_text():
    p, N, I, x = scalar_item_i()
    c = p.Constraint("c", bq.sum(N, lambda i: x[i]) <= I)
    assert "left=sum(stream(N).map(lambda (i1: natural): x[i1])), right=i" in repr(c)


def test_texts_without_a_meeting_keep_their_names():
    p = bq.Problem("p")
    N = p.Natural("N")
    x = p.ContinuousVar("x", shape=(N,), lower_bound=0, upper_bound=1)
    c = p.Constraint("c", lambda i: x[i] <= 1, domain=N)
    assert "lambda i: x[i] <= 1" in repr(c)
    assert c._repr_latex_() == (r"$$\text{c}\colon \quad {x}_{i}\leq 1\quad \forall i\;\text{s.t.}\;"
                                r"i\in \left\{0,\ldots ,N-1\right\}$$")
    assert bq.sum(N, lambda i: x[i])._repr_latex_() == r"$$\sum _{i=0}^{N-1}{{x}_{i}}$$"
