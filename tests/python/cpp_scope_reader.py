"""A small reader of C++ sources: enough to list what a file declares at namespace scope (the
names it defines, the aliases, using-declarations and using-directives it writes), without
entering function or class bodies. Comments, literals and preprocessor lines are skipped."""

import dataclasses
import re

_TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<ident>[A-Za-z_]\w*(?!["']))
      | (?P<punct>::|->|>>|[^\w\s"'/\#])
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>\w*R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
      | (?P<string>\w*"(?:\\.|[^"\\\n])*")
      | (?P<char>\w*'(?:\\.|[^'\\\n])+')
      | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
      | (?P<number>\.?\d(?:[eEpP][+-]|[\w.'])*)
      | (?P<other>\S)""",
    re.X | re.M | re.S,
)

_KEYWORDS = {
    "static", "inline", "constexpr", "consteval", "constinit", "const", "volatile", "extern",
    "thread_local", "mutable", "typename", "template", "auto", "void", "bool", "char", "int",
    "long", "short", "unsigned", "signed", "float", "double", "struct", "class", "union", "enum",
    "noexcept", "decltype", "alignas", "final", "requires",
}
_CLOSE = {"(": ")", "[": "]", "{": "}"}


@dataclasses.dataclass(frozen=True)
class Entry:
    """One thing a declaration at namespace scope puts into its namespace.
    kind: "definition" (a function, variable, class, enumerator), "class declaration" (of a
    class defined elsewhere), "alias" (`using X = ...;`, `namespace x = ...;`), "using" (a
    using-declaration `using a::X;`) or "directive" (`using namespace a;`, `name` being the
    namespace as written).
    target: what an alias or a using-declaration names, as written.
    internal: whether the name is the file's own (internal linkage or a type or alias defined
    in the file), as opposed to a function declared for other files."""

    namespace: str  # the enclosing named namespaces, "a::b" ("" for the global one)
    anonymous: bool  # inside an anonymous namespace
    kind: str
    name: str
    target: str = ""
    internal: bool = True


def tokens(text):
    out = []
    for m in _TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("raw", "string", "char"):
            out.append('""')
        elif kind not in ("comment", "directive", "space"):
            out.append(m.group())
    return out


def _is_name(token):
    return re.fullmatch(r"[A-Za-z_]\w*", token) is not None and token not in _KEYWORDS


def _skip_group(toks, i):
    """From an opening bracket at toks[i], the index past its matching close."""
    stack = [_CLOSE[toks[i]]]
    i += 1
    while i < len(toks) and stack:
        if toks[i] in _CLOSE:
            stack.append(_CLOSE[toks[i]])
        elif toks[i] == stack[-1]:
            stack.pop()
        i += 1
    return i


def _skip_angles(toks, i):
    """From a `<` at toks[i], the index past its matching `>` (in a declaration's head, where
    `<` only opens template arguments)."""
    depth = 0
    while i < len(toks):
        t = toks[i]
        if t in _CLOSE:
            i = _skip_group(toks, i)
            continue
        depth += {"<": 1, ">": -1, ">>": -2}.get(t, 0)
        i += 1
        if depth <= 0:
            break
    return i


def _without_attributes_and_templates(decl):
    out, i = [], 0
    while i < len(decl):
        if decl[i : i + 2] == ["[", "["]:
            i = _skip_group(decl, i)
        else:
            out.append(decl[i])
            i += 1
    while out[:1] == ["template"]:
        out = out[_skip_angles(out, 1) :] if out[1:2] == ["<"] else out[1:]
    return out


def _top_level(decl):
    """The tokens of a declaration outside its brackets (a default argument's `=` is inside)."""
    out, i = [], 0
    while i < len(decl):
        if decl[i] in _CLOSE:
            i = _skip_group(decl, i)
        else:
            out.append(decl[i])
            i += 1
    return out


def _declared(decl):
    """[(kind, name, target, internal)] of one declaration at namespace scope."""
    decl = _without_attributes_and_templates(decl)
    if not decl or decl[0] in ("static_assert", "friend", "extern", ";"):
        return []
    if re.fullmatch(r"[A-Z][A-Z0-9_]+", decl[0]) and decl[1:2] == ["("]:
        return []  # a macro (TEST(...) {...})
    if decl[0] == "using":
        if decl[1:2] == ["namespace"]:
            return [("directive", "".join(decl[2:-1]), "", True)]
        if decl[2:3] == ["="]:
            return [("alias", decl[1], " ".join(decl[3:]).rstrip(" ;"), True)]
        written = [t for t in decl[1:] if t not in (";", "typename")]
        return [("using", written[-1], "".join(written), True)] if written else []
    if decl[0] == "namespace":
        return [("alias", decl[1], " ".join(decl[3:]).rstrip(" ;"), True)]
    if decl[0] in ("struct", "class", "union", "enum"):
        j = 2 if decl[0] == "enum" and decl[1:2] in (["class"], ["struct"]) else 1
        if decl[j : j + 1] == ["alignas"]:
            j = _skip_group(decl, j + 1)
        if j >= len(decl) or not _is_name(decl[j]) or decl[j + 1 : j + 2] == ["<"]:
            return []  # an unnamed type or a specialisation
        if decl[j + 1 : j + 2] == ["::"]:
            return []  # `class Outer::Inner {...}` defines a member of a class declared elsewhere
        if "{" not in decl:
            return [("class declaration", decl[j], "", False)]
        body_start = decl.index("{")
        body_end = _skip_group(decl, body_start)
        out = [("definition", decl[j], "", True)]
        if j == 1 and decl[0] == "enum":  # an unscoped enum's enumerators are the namespace's
            body = decl[body_start + 1 : body_end - 1]
            out += [("definition", t, "", True) for k, t in enumerate(body) if _is_name(t) and (k == 0 or body[k - 1] == ",")]
        if decl[body_end : body_end + 1] not in ([], [";"]):  # `struct X {...} x;`
            out += _declared(["int"] + decl[body_end:])
        return out
    # A function or variable: the declarator's name is the last unqualified name before
    # `=`, `(`, `{`, `[` or `;` (a qualified one defines something declared elsewhere).
    name, j = None, 0
    while j < len(decl) and decl[j] not in ("=", "(", "{", "[", ";", ":"):
        t = decl[j]
        if t == "operator":
            return []  # operators of file-local types differ by their operands
        if t == "<" and j > 0 and re.fullmatch(r"\w+", decl[j - 1]):
            j = _skip_angles(decl, j)
            continue
        if t == "::":
            name, j = None, j + 2
            continue
        if _is_name(t):
            name = t
        j += 1
    if name is None:
        return []
    specifiers = decl[: decl.index(name)]
    function_like = j < len(decl) and decl[j] == "("
    internal = (
        "static" in specifiers
        or "constexpr" in specifiers and "inline" not in specifiers
        or not function_like and "inline" not in specifiers
    )
    return [("definition", name, "", internal)]


def _ends_declaration(head, following):
    """Whether a `{...}` after `head` closes the declaration: a function's body does; a class
    body, a braced initialiser or a lambda's body is followed by `;`, `,` or a declarator."""
    if following in (";", ",", ")"):
        return False
    body = _without_attributes_and_templates(head)
    return body[:1] not in (["struct"], ["class"], ["union"], ["enum"]) and "=" not in _top_level(body)


def _opens_namespace(toks, i):
    """Whether `namespace` at toks[i] opens a block (not `namespace x = ...;`)."""
    j = i + 1
    while j < len(toks) and (toks[j] == "::" or _is_name(toks[j]) or toks[j] == "inline"):
        j += 1
    return j < len(toks) and toks[j] == "{"


def namespace_entries(text):
    """The Entry of everything a source declares at namespace scope, in order."""
    toks = tokens(text)
    found = []
    scopes = []  # the open namespaces: a name, "" for an anonymous one, None for extern "C"
    decl = []
    i = 0
    while i < len(toks):
        t = toks[i]
        if not decl:
            if t == "namespace" and _opens_namespace(toks, i):
                j = toks.index("{", i)
                scopes.append("::".join(p for p in toks[i + 1 : j] if p not in ("::", "inline")))
                i = j + 1
                continue
            if t == "extern" and toks[i + 1 : i + 3] == ['""', "{"]:
                scopes.append(None)
                i += 3
                continue
            if t in ("}", ";"):
                if t == "}" and scopes:
                    scopes.pop()
                i += 1
                continue
        if t in _CLOSE:
            end = _skip_group(toks, i)
            head = list(decl)
            # A body's contents declare nothing at namespace scope, but an unscoped enum's
            # enumerators do.
            keep = t != "{" or "enum" in decl[:3]
            decl.extend(toks[i:end] if keep else [t, "}"])
            i = end
            if t != "{" or not _ends_declaration(head, toks[i] if i < len(toks) else None):
                continue
        else:
            decl.append(t)
            i += 1
            if t != ";":
                continue
        namespace = "::".join(s for s in scopes if s)
        anonymous = "" in scopes
        found.extend(Entry(namespace, anonymous, kind, name, target, internal or anonymous)
                     for kind, name, target, internal in _declared(decl))
        decl = []
    return found
