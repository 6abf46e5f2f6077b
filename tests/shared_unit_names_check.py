#!/usr/bin/env python3
"""Fails when a file that may be compiled in one unit with others can change what they mean.

In a shared unit the files follow each other in one text, so what a file declares at
namespace scope reaches the files after it. The ways that goes wrong:

- a name declared by two files of one group: a function, variable, type or alias in an
  anonymous namespace or `static`, a macro; and names that are private to the file only
  because no header declares them: a constant, a type, an alias or an unnamed (or unscoped)
  enum's value at namespace scope, in a named namespace as well. Two such names compile as
  overloads of each other (so a call can silently run the neighbour's function), hide each
  other, or fail to compile;
- a `using namespace` at namespace scope that not every file of the group has: it stays open
  for every file after it, so a neighbour's unqualified call may find a better match in the
  opened namespace;
- a using-declaration of a standard name at namespace scope (`using std::abs;`): it adds the
  standard overloads to the namespace for every file after it, so a neighbour's `abs (-0.5f)`
  that meant the C library's int abs gets the float one (Universal Ctags does not report
  using-declarations, so these are read from the text);
- a file-local operator on standard types (`operator*` on std::complex<float>, or on an
  alias of one): a neighbour's expression on those types finds it by ordinary lookup before
  the standard's templates, and takes it as the better match;
- a file-local function that overloads a name a header of the group declares at namespace
  scope: a neighbour's call to the header's function may match the file-local one better;
  or that is named like a function a library's headers declare in the global namespace
  (`sqrt` beside <cmath>, `close` beside <unistd.h>, `qFuzzyCompare` beside <QtGlobal>): a
  neighbour's unqualified call finds the file-local one first and never looks further;
- a constant, variable, type or alias declared in a namespace inside the one a header of the
  group declares that name in (or file-locally in the header's own): a neighbour in that
  inner namespace reads the file's (`kGain` 2 instead of the header's 1, `sizeof (Frame)` 8
  instead of 4);
- a macro a file leaves defined (no #undef after its #define) that a neighbour names, or that
  the standard library reads (NDEBUG, which turns off the asserts of every file after it, or a
  reserved name such as _GNU_SOURCE);
- a #pragma that holds to the end of the unit (optimisation, target, floating-point
  contraction, packing, diagnostics): one is allowed only between a push and its pop in the
  same file, or when it governs the next statement alone (GCC unroll, GCC ivdep);
- a mutable variable a header declares `static` or in an anonymous namespace: each file
  alone has a copy of its own, a unit one for all its files.

Only the test programs share units (the libraries and the program compile each file alone),
so what this guards is that a test does what it says. Which files share a unit changes
whenever a file is added, so every file that may share one is checked, not the current deal.
It reads names; docs/layout.md says what it does not see.

    shared_unit_names_check.py SHARED_UNITS_TSV

The libraries' names are read from the compiler's preprocessor ($CXX, or c++), which finds
their headers on its standard paths and in the folders VANTELO_LIBRARY_INCLUDES names (the
test gives Qt's and GoogleTest's include folders).

The list (written by cmake/shared_units.cmake) holds "<sharing key>\\t<path>" lines; files
with one key may share a unit. Universal Ctags reads the declarations; a header is any file of
the tree (the folder the listed files have in common) whose path ends with an include's name.
"""
import collections
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

TYPE_KINDS = {"struct", "class", "union", "enum", "typedef"}
# Kinds that name something at namespace scope; members, locals and parameters never leak.
DECLARING_KINDS = TYPE_KINDS | {"function", "prototype", "variable", "alias", "namespace"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
DEFINE = re.compile(r'^[ \t]*#[ \t]*define\s+(\w+)', re.M)
UNDEF = re.compile(r'^[ \t]*#[ \t]*undef\s+(\w+)', re.M)
PRAGMA = re.compile(r'^[ \t]*#[ \t]*pragma[ \t]+(.*?)[ \t]*$|_Pragma\s*\(\s*"((?:[^"\\]|\\.)*)"', re.M)
# Pragmas that govern the statement after them alone.
STATEMENT_PRAGMAS = re.compile(r"^(once\b|GCC\s+(unroll|ivdep|novector)\b|clang\s+loop\b|unroll\b|nounroll\b)")
# The macros the standard library reads from its user: NDEBUG and the reserved names.
READ_BY_THE_LIBRARY = re.compile(r"^(NDEBUG|_[A-Z]\w*|\w*__\w*)$")


def read_tags(paths):
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+KzsFnS", "--fields-c++=+{properties}", "--extras=-q",
         "--kinds-c++=+plU-m", "--language-force=C++", "-o", "-", *paths],
        check=True, capture_output=True, text=True).stdout
    return [t for t in map(json.loads, out.splitlines()) if t.get("_type") == "tag"]


def is_anonymous(scope_part):
    return scope_part.startswith("__anon")


def named_part(scope):
    """The named namespaces of a scope: what an anonymous namespace's names belong to."""
    return "::".join(p for p in scope.split("::") if p and not is_anonymous(p))


def at_namespace_scope(tag):
    return tag.get("scopeKind") in (None, "namespace")


class Declarations:
    """What each file declares that reaches the files after it in a unit."""

    def __init__(self, paths):
        self.names = collections.defaultdict(dict)      # path -> {name: line}
        self.opened = collections.defaultdict(list)     # path -> [(line, what)]
        self.local_functions = collections.defaultdict(dict)
        self.local_operators = collections.defaultdict(list)  # path -> [(line, name, signature)]
        # path -> [(name, line, named scope, file-local)]: the constants, variables, types and
        # aliases a file declares at namespace scope, for what they hide of a header's.
        self.scoped = collections.defaultdict(list)
        tags = read_tags(paths)
        self.standard_aliases = standard_type_aliases(tags)
        scoped_enums = {(t["path"], f"{t['scope']}::{t['name']}" if t.get("scope") else t["name"])
                        for t in tags if t["kind"] == "enum" and "scopedenum" in t.get("properties", "")}
        enums_at_namespace = {(t["path"], f"{t['scope']}::{t['name']}" if t.get("scope") else t["name"])
                              for t in tags if t["kind"] == "enum" and at_namespace_scope(t)}
        for tag in tags:
            self.add(tag, scoped_enums, enums_at_namespace)

    def add(self, tag, scoped_enums, enums_at_namespace):
        path, name, kind, line = tag["path"], tag["name"], tag["kind"], tag["line"]
        scope = tag.get("scope", "")
        properties = tag.get("properties", "")
        if kind == "using":
            if at_namespace_scope(tag):
                self.opened[path].append((line, scope, f"using namespace {name}"))
            return
        if kind == "macro":
            self.names[path].setdefault(name, line)
            return
        if kind == "enumerator":
            # An unscoped enum's values belong to the namespace around it.
            if tag.get("scopeKind") == "enum" and (path, scope) not in scoped_enums \
                    and (path, scope) in enums_at_namespace:
                self.names[path].setdefault(name, line)
            return
        if kind not in DECLARING_KINDS or not at_namespace_scope(tag) or is_anonymous(name):
            return
        in_anonymous = tag.get("scopeKind") == "namespace" and is_anonymous(scope.rsplit("::", 1)[-1])
        file_local_function = kind in ("function", "prototype") and (in_anonymous or "static" in properties)
        # A macro called at namespace scope (a test suite's instantiation) reads as a prototype.
        if kind == "prototype" and not in_anonymous:
            return
        if file_local_function:
            self.local_functions[path].setdefault(name, (line, named_part(scope)))
            if re.match(r"operator\b", name):
                self.local_operators[path].append((line, name, tag.get("signature", "")))
        if kind in ("function", "prototype"):
            if file_local_function:
                self.names[path].setdefault(name, line)
        elif kind == "namespace":
            if in_anonymous:
                self.names[path].setdefault(name, line)
        elif kind == "variable":
            if "extern" not in properties:
                self.names[path].setdefault(name, line)
                self.scoped[path].append((name, line, named_part(scope), in_anonymous or "static" in properties))
        else:
            self.names[path].setdefault(name, line)
            self.scoped[path].append((name, line, named_part(scope), in_anonymous))


def project_headers(root):
    """Every header below root, build folders left out."""
    headers = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        headers += [os.path.join(folder, f) for f in files if f.endswith((".h", ".hpp"))]
    return headers


def included_headers(paths, headers):
    """The headers of the tree that paths read, directly or through each other."""
    by_suffix = collections.defaultdict(list)
    for header in headers:
        parts = pathlib.PurePath(header).parts
        for i in range(len(parts)):
            by_suffix["/".join(parts[i:])].append(header)
    seen, todo = set(), list(paths)
    while todo:
        text = pathlib.Path(todo.pop()).read_text(errors="replace")
        for name in INCLUDE.findall(text):
            for header in by_suffix.get(os.path.normpath(name), []):
                if header not in seen:
                    seen.add(header)
                    todo.append(header)
    return seen


def header_declarations(headers):
    """What the headers declare at namespace scope, from one reading of them:
    ({header: {name: (line, scope)}} of their functions, the same of their constants,
    variables, types and aliases, and [(header, line, name)] of their mutable variables of
    internal linkage: `static`, or in an anonymous namespace, and not const)."""
    functions, names, statics = collections.defaultdict(dict), collections.defaultdict(dict), []
    if not headers:
        return functions, names, statics
    lines = {}
    for tag in read_tags(sorted(headers)):
        if not at_namespace_scope(tag) or is_anonymous(tag["name"]):
            continue
        path, name, kind, line = tag["path"], tag["name"], tag["kind"], tag["line"]
        scope, properties = tag.get("scope", ""), tag.get("properties", "")
        anonymous = any(is_anonymous(p) for p in scope.split("::"))
        if kind in ("function", "prototype"):
            if "static" not in properties and not anonymous:
                functions[path].setdefault(name, (line, scope))
        elif kind in TYPE_KINDS | {"variable", "alias"}:
            names[path].setdefault(name, (line, named_part(scope)))
            if kind == "variable" and ("static" in properties or anonymous) and "extern" not in properties:
                if path not in lines:
                    lines[path] = pathlib.Path(path).read_text(errors="replace").splitlines()
                text = lines[path][line - 1] if line <= len(lines[path]) else ""
                declared = code_of(text).split(name, 1)[0]
                if not re.search(r"\b(const|constexpr)\b", declared + tag.get("typeref", "")):
                    statics.append((path, line, name))
    return functions, names, statics


def library_functions(headers):
    """The functions the system headers among these (the standard library's and the
    libraries' whose folders VANTELO_LIBRARY_INCLUDES names, ':' between them: Qt's
    qFuzzyCompare, libsndfile's sf_open) declare in the global namespace, as the compiler's preprocessor reads them; a
    header it cannot find or read alone is skipped."""
    wanted = sorted(headers)
    if not wanted:
        return set()
    compiler = os.environ.get("CXX") or "c++"
    # Searched after the compiler's own folders, so that none of them hides a standard header.
    folders = [f"-idirafter{d}" for d in dict.fromkeys(os.environ.get("VANTELO_LIBRARY_INCLUDES", "").split(":")) if d]

    def expand(names):
        text = "".join(f"#if __has_include(<{h}>)\n#include <{h}>\n#endif\n" for h in names)
        # Qt's headers refuse code that is not position-independent.
        run = subprocess.run([compiler, "-std=c++20", "-fPIC", *folders, "-E", "-P", "-x", "c++", "-"], input=text,
                             capture_output=True, text=True)
        return run.stdout if run.returncode == 0 else None

    expanded = expand(wanted)
    if expanded is None:  # a header that needs its library's settings: read them one by one
        alone = {h: expand([h]) for h in wanted}
        for h in sorted(h for h, text in alone.items() if text is None):
            print(f"[shared units] <{h}> cannot be read alone: the functions it declares are not compared",
                  file=sys.stderr)
        expanded = "".join(filter(None, alone.values()))
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as f:
        f.write(expanded)
        f.flush()
        return {t["name"] for t in read_tags([f.name])
                if t["kind"] in ("function", "prototype") and not t.get("scope")}


def code_of(text):
    """The text with comments, string and character literals blanked, line breaks kept (a
    quote after a letter or digit is a digit separator, not a literal)."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|(?<!\w)\'(?:[^\'\\\n]|\\.)*\'',
                  lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)


USING_DECLARATION = re.compile(r"\busing\s+(?!namespace\b)(?:typename\s+)?((?:::\s*)?(?:\w+\s*::\s*)*"
                               r"(?:operator\s*[^\s;(]+|~?\w+))\s*;")


def standard_using_declarations(text):
    """[(line, name)] of the using-declarations of standard names (std::..., or ::name, the C
    library's) at namespace scope: outside every function and class body."""
    code, out = re.sub(r"^[ \t]*#.*$", "", code_of(text), flags=re.M), []  # directives too
    # Each open brace: whether it opens a namespace or an extern "C" block (its literal
    # blanked) rather than a body.
    opened = []
    for m in re.finditer(r"[{}]|\busing\b", code):
        if m.group(0) == "{":
            head = code[max(code.rfind(c, 0, m.start()) for c in ";{}") + 1:m.start()]
            opened.append(bool(re.fullmatch(r"\s*(?:(?:inline\s+)?namespace\b[\w\s:]*|extern\s*)", head)))
        elif m.group(0) == "}":
            if opened:
                opened.pop()
        elif all(opened):
            declared = USING_DECLARATION.match(code, m.start())
            if declared:
                name = re.sub(r"\s+", "", declared.group(1))
                if name.startswith(("std::", "::")):
                    out.append((code.count("\n", 0, m.start()) + 1, name))
    return out


def standard_type_aliases(tags):
    """{path: {alias}} of the aliases and typedefs each file declares for a standard type."""
    out = collections.defaultdict(set)
    for tag in tags:
        if tag["kind"] == "typedef" and "std::" in tag.get("typeref", ""):
            out[tag["path"]].add(tag["name"])
    return out


def left_defined(text):
    """{macro: line} of the macros a text defines and does not undefine after."""
    out = {}
    for m in DEFINE.finditer(text):
        out[m.group(1)] = text.count("\n", 0, m.start()) + 1
    for m in UNDEF.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        if m.group(1) in out and out[m.group(1)] < line:
            del out[m.group(1)]
    return out


def pragma_faults(path, text):
    """The pragmas that hold past the end of the file: outside a push and pop it closes."""
    faults, depth = [], 0
    for m in PRAGMA.finditer(text):
        pragma, line = (m.group(1) or m.group(2) or "").strip(), text.count("\n", 0, m.start()) + 1
        if STATEMENT_PRAGMAS.match(pragma):
            continue
        if re.search(r"\bpush", pragma):
            depth += 1
        elif re.search(r"\bpop", pragma):
            depth -= 1
        elif depth <= 0:
            faults.append(f"{path}:{line} '#pragma {pragma}' holds for the files after it in a unit (push and pop it)")
    if depth > 0:
        faults.append(f"{path}: pushes a #pragma state it never pops, for the files after it in a unit")
    return faults


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: shared_unit_names_check.py SHARED_UNITS_TSV", file=sys.stderr)
        return 2
    groups = collections.defaultdict(list)
    for row in pathlib.Path(sys.argv[1]).read_text().splitlines():
        key, path = row.split("\t")
        groups[key].append(path)
    if not groups:
        print("[shared units] the list names no file: the check cannot run", file=sys.stderr)
        return 1
    files = sorted({p for paths in groups.values() for p in paths})
    found = Declarations(files)
    headers = project_headers(os.path.commonpath([os.path.abspath(os.path.dirname(p) or ".") for p in files]))
    group_headers = {key: included_headers(paths, headers) for key, paths in groups.items()}
    declared, declared_names, header_statics = header_declarations(set().union(*group_headers.values()))
    texts = {p: pathlib.Path(p).read_text(errors="replace")
             for p in set(files).union(*group_headers.values())}
    standard = library_functions({name for p in texts for name in SYSTEM_INCLUDE.findall(texts[p])})

    faults = []
    for key, paths in sorted(groups.items()):
        seen = collections.defaultdict(list)
        for path in paths:
            for name, line in found.names.get(path, {}).items():
                seen[name].append(f"{path}:{line}")
        faults += [f"'{name}' is declared in {len(places)} files of {key} that may share a unit: {', '.join(places)}"
                   for name, places in sorted(seen.items()) if len(places) > 1]
        # A namespace every file of the group opens in the same place changes nothing for its
        # neighbours; one that some file does not open reaches that file's calls.
        everywhere = set.intersection(*({(scope, what) for _, scope, what in found.opened.get(path, [])}
                                        for path in paths))
        faults += [f"{path}:{line} keeps '{what}' open for the files after it in a unit of {key}"
                   for path in paths for line, scope, what in found.opened.get(path, [])
                   if (scope, what) not in everywhere]
        # A namespace a file opens shows its names in the scope around the using-directive too.
        openings = {(scope, what.removeprefix("using namespace "))
                    for path in paths for _, scope, what in found.opened.get(path, [])}
        in_headers = collections.defaultdict(list)
        for header in sorted(group_headers[key]):
            for name, (line, scope) in declared.get(header, {}).items():
                seen_from = {scope} | {around for around, opened in openings
                                       if scope in (opened, f"{around}::{opened}") or scope.endswith("::" + opened)}
                in_headers[name].append((seen_from, f"{header}:{line}"))
        # A neighbour's unqualified call finds the file-local function beside the header's
        # when the header's names are seen in the local one's namespace or one around it.
        faults += [f"{path}:{line} overloads '{name}', which {place} declares, for the files of {key}"
                   for path in paths for name, (line, local) in sorted(found.local_functions.get(path, {}).items())
                   for place in [next((place for seen_from, place in in_headers.get(name, [])
                                       if any(local == s or local.startswith(s + "::") or not s for s in seen_from)),
                                      None)] if place]
        # A constant, variable, type or alias a file declares in a namespace inside the one a
        # header of the group declares it in hides the header's from a neighbour in that
        # inner namespace (kGain 1 alone, 2 after the file); a file-local one beside the
        # header's makes the neighbour's use ambiguous.
        faults += [f"{path}:{line} declares '{name}' in {inner or 'the global namespace'}, which hides the one "
                   f"{header}:{header_line} declares for the files of {key} after it"
                   for path in paths for name, line, inner, local in found.scoped.get(path, [])
                   for header in sorted(group_headers[key]) if name in declared_names.get(header, {})
                   for header_line, outer in [declared_names[header][name]]
                   if (inner != outer and (not outer or inner.startswith(outer + "::"))) or (inner == outer and local)]
        # A header's mutable variable of internal linkage is one per file alone and one for a
        # whole unit: what one file counts or keeps there, its neighbours see.
        faults += [f"{header}:{line} declares the mutable '{name}' static in a header: the files of {key} "
                   f"get one copy each alone and one between them in a unit (make it const, inline or extern)"
                   for header, line, name in header_statics if header in group_headers[key]]
        # A file-local function named like a library's hides it from a neighbour's call.
        faults += [f"{path}:{line} names a file-local function '{name}' like the library function ::{name}, "
                   f"which a neighbour's unqualified call in {key} then misses"
                   for path in paths for name, (line, _) in sorted(found.local_functions.get(path, {}).items())
                   if name in standard]
        # A using-declaration of a standard name adds its overloads to the namespace around
        # it, for the files after it; a file-local operator on standard types is found
        # before the standard's own templates.
        faults += [f"{path}:{line} declares 'using {name}' at namespace scope: a neighbour's unqualified "
                   f"{name.rpartition(':')[2]} in {key} then calls the standard overloads it did not mean"
                   for path in paths for line, name in standard_using_declarations(texts[path])]
        faults += [f"{path}:{line} declares a file-local '{name.replace(' ', '')}' on standard types {signature}: "
                   f"a neighbour's expression on them in {key} calls it instead of the standard's"
                   for path in paths for line, name, signature in found.local_operators.get(path, [])
                   if "std::" in signature or any(re.search(rf"\b{re.escape(alias)}\b", signature)
                                                  for alias in found.standard_aliases.get(path, ()))]
        # A macro left defined reaches the files after it: their names, and the headers they
        # include after it (<cassert> reads NDEBUG each time it is included).
        for path in paths:
            for name, line in sorted(left_defined(texts[path]).items()):
                named_by = [other for other in paths + sorted(group_headers[key])
                            if other != path and re.search(rf"\b{name}\b", texts[other])]
                if READ_BY_THE_LIBRARY.match(name) or named_by:
                    who = named_by[0] if named_by else "the standard library"
                    faults.append(f"{path}:{line} leaves the macro '{name}' defined for the files after it in a "
                                  f"unit of {key}, and {who} reads it (#undef it at the file's end)")
        for path in paths + sorted(group_headers[key]):
            faults += pragma_faults(path, texts[path])
    faults = list(dict.fromkeys(faults))
    for fault in faults:
        print(f"[shared units] {fault}", file=sys.stderr)
    print(f"[shared units] {len(files)} files in {len(groups)} sharing groups, {len(faults)} faults", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
