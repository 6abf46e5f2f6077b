#!/usr/bin/env python3
"""Generates the C++ side of the window's interface from ui/main_window_interface.txt.

Every property becomes a Q_PROPERTY with get_/set_ accessors (a setter given an equal value
does nothing) and a <name>Changed signal; every callback becomes an invoke_<name> slot that
QML calls plus an on_<name> installer with replace semantics; every function becomes an
invoke_<name> that emits <name>_requested for the markup to handle.

A line marked @<concern> also goes into that concern's view of the window: a small class,
ui::<Concern>Window, that holds the whole window and forwards only the marked members, so the
compiler refuses a concern that touches what another owns. A property several concerns read
is marked @shared besides its owner's mark: it goes into ui::SharedWindow as a getter alone,
so its owner is the one concern that can write it. The controller keeps the whole window and
builds the views from it.

The views' header names the whole window without defining it, and the views forward to it
from the generated source, which the window's library compiles: a file that reads the views'
header alone cannot call the whole window, however the call is spelled. The whole window's
header is written to a folder of its own, outside every public include folder of the window's
library, which only that library and those given the whole window (the controller's hub, the
program, tests and tools) have on their include path.

Usage: gen_main_window.py TABLE OUT_HEADER OUT_SOURCE OUT_VIEWS_HEADER
"""
import shlex
import sys

SCALARS = {
    "string": ("QString", "const QString&", 'QString()'),
    "bool": ("bool", "bool", "false"),
    "int": ("int", "int", "0"),
    "float": ("float", "float", "0.0f"),
    "color": ("QColor", "const QColor&", "QColor(0, 0, 0, 0)"),
    "image": ("QImage", "const QImage&", "QImage()"),
    "[float]": ("QList<float>", "const QList<float>&", "QList<float>()"),
}
ARG_TYPES = {"int": "int", "float": "float", "string": "const QString&", "urls": "const QList<QUrl>&"}
ARG_VALUE_TYPES = {"int": "int", "float": "float", "string": "QString", "urls": "QList<QUrl>"}


# The mark of the properties several concerns read; their view only reads them.
SHARED = "shared"

# What both the whole window's header and the views' need for the members' types.
INCLUDES = ("#include <QAbstractListModel>\n#include <QColor>\n#include <QImage>\n#include <QList>\n#include <QObject>\n"
            "#include <QString>\n#include <QUrl>\n#include <functional>\n#include <memory>\n\n"
            '#include "record_model.h"\n')


def parse(path):
    """The properties, callbacks and functions, and for each mark the names it holds."""
    props, cbs, fns, marks = [], [], [], {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = shlex.split(line, posix=False)
            owners = 0
            while parts[-1].startswith("@"):
                mark = parts.pop()[1:]
                if not mark.isidentifier():
                    raise SystemExit(f"a mark must be a name: {line}")
                if mark == SHARED:
                    if parts[0] != "prop":
                        raise SystemExit(f"only a property is shared: {line}")
                else:
                    owners += 1
                marks.setdefault(mark, []).append(parts[1])
            if owners > 1:
                raise SystemExit(f"a line has one owner: {line}")
            kind, name = parts[0], parts[1]
            if kind == "prop":
                props.append((name, parts[2], parts[3] if len(parts) > 3 else None))
            elif kind == "cb":
                args = [(parts[i], parts[i + 1]) for i in range(2, len(parts), 2)]
                cbs.append((name, args))
            elif kind == "fn":
                fns.append(name)
            else:
                raise SystemExit(f"unknown line kind: {line}")
    return props, cbs, fns, marks


def model_type(t):
    if t.startswith("[[") and t.endswith("]]"):
        return "ChainParamsModel"
    return f"RecordModel<{t[1:-1]}>"


def qml_model_type(t):
    """The type QML and its tools see: the record models' shared base, or the chain's
    model of models."""
    return "vantelo::ui::ChainParamsModel" if t.startswith("[[") else "vantelo::ui::RecordModelBase"


def is_model(t):
    return t.startswith("[") and t != "[float]"


def default_expr(t, d):
    if d is None:
        return SCALARS[t][2]
    if t == "string":
        return f"QStringLiteral({d})"
    if t == "float":
        return d + "f"
    return d


def view_class(mark):
    return "".join(part.capitalize() for part in mark.split("_")) + "Window"


def views_header(out_h, props, cbs, fns, marks):
    """One class per mark that forwards the marked members to the whole window."""
    prop_types = {name: t for name, t, _ in props}
    cb_args = dict(cbs)
    v = []
    w = v.append
    w("// Generated by scripts/gen_main_window.py from ui/main_window_interface.txt. Do not edit.")
    w("#pragma once")
    w(INCLUDES)
    w("namespace vantelo::ui\n{")
    w("class MainWindowInterface;\n")
    for mark in sorted(marks):
        cls = view_class(mark)
        if mark == SHARED:
            w(f"/** The window's members marked @{mark}, to read: each is written by its owner's view,")
            w("    or by the markup alone. */")
        else:
            w(f"/** The window's members marked @{mark}, and nothing else. */")
        w(f"class {cls}\n{{\npublic:")
        # A handle, const like a pointer to the window. Not explicit: a test builds one concern
        # alone from a whole window.
        w(f"    {cls} (MainWindowInterface& whole) : window (whole) {{}}\n")
        for returns, signature, _ in view_members(mark, marks[mark], prop_types, cb_args, fns):
            w(f"    {returns} {signature};")
        w("\nprivate:\n    MainWindowInterface& window;\n};\n")
    w("} // namespace vantelo::ui")
    return v


def view_members(mark, names, prop_types, cb_args, fns):
    """(return type, signature, forwarding body) of each member of a mark's view."""
    out = []
    for name in names:
        if name in prop_types:
            t = prop_types[name]
            if is_model(t):
                vt = pt = f"std::shared_ptr<{model_type(t)}>"
                value = "std::move (value)"
            else:
                vt, pt, _ = SCALARS[t]
                value = "value"
            out.append((vt, f"get_{name}() const", f"return window.get_{name}();"))
            if mark != SHARED:
                out.append(("void", f"set_{name} ({pt} value) const", f"window.set_{name} ({value});"))
        elif name in cb_args:
            args = cb_args[name]
            sig = ", ".join(f"{ARG_TYPES[a]} {n}" for a, n in args)
            types = ", ".join(ARG_VALUE_TYPES[a] for a, _ in args)
            call = ", ".join(n for _, n in args)
            out.append(("void", f"on_{name} (std::function<void ({types})> handler) const",
                        f"window.on_{name} (std::move (handler));"))
            out.append(("void", f"invoke_{name} ({sig}) const" if args else f"invoke_{name}() const",
                        f"window.invoke_{name} ({call});" if args else f"window.invoke_{name}();"))
        elif name in fns:
            out.append(("void", f"invoke_{name}() const", f"window.invoke_{name}();"))
    return out


def views_source(props, cbs, fns, marks):
    """The views' members, forwarding to the whole window where its definition is seen."""
    prop_types = {name: t for name, t, _ in props}
    cb_args = dict(cbs)
    c = []
    for mark in sorted(marks):
        cls = view_class(mark)
        for returns, signature, body in view_members(mark, marks[mark], prop_types, cb_args, fns):
            c.append(f"{returns} {cls}::{signature}\n{{\n    {body}\n}}\n")
    return c


def main():
    table, out_h, out_cpp, out_views = sys.argv[1:5]
    props, cbs, fns, marks = parse(table)
    h = []
    w = h.append
    w("// Generated by scripts/gen_main_window.py from ui/main_window_interface.txt. Do not edit.")
    w("#pragma once")
    w(INCLUDES)
    w("namespace vantelo::ui\n{")
    w("class MainWindowInterface : public QObject\n{\n    Q_OBJECT")
    for name, t, _ in props:
        if is_model(t):
            w(f"    Q_PROPERTY({qml_model_type(t)}* {name} READ {name}_model NOTIFY {name}Changed)")
        else:
            w(f"    Q_PROPERTY({SCALARS[t][0]} {name} READ get_{name} WRITE set_{name} NOTIFY {name}Changed)")
    w("public:")
    w("    explicit MainWindowInterface (QObject* parent = nullptr);")
    w("    ~MainWindowInterface() override;\n")
    for name, t, _ in props:
        if is_model(t):
            mt = model_type(t)
            w(f"    std::shared_ptr<{mt}> get_{name}() const {{ return m_{name}; }}")
            w(f"    void set_{name} (std::shared_ptr<{mt}> value);")
            w(f"    {qml_model_type(t)}* {name}_model() const {{ return m_{name}.get(); }}")
        else:
            vt, pt, _ = SCALARS[t]
            w(f"    {vt} get_{name}() const {{ return m_{name}; }}")
            w(f"    void set_{name} ({pt} value);")
    w("")
    for name, args in cbs:
        sig = ", ".join(f"{ARG_TYPES[a]} {n}" for a, n in args)
        types = ", ".join(ARG_VALUE_TYPES[a] for a, _ in args)
        w(f"    void on_{name} (std::function<void ({types})> handler) {{ h_{name} = std::move (handler); }}")
        w(f"    Q_INVOKABLE void invoke_{name} ({sig});")
    for name in fns:
        w(f"    Q_INVOKABLE void invoke_{name}() {{ emit {name}_requested(); }}")
    w("\nsignals:")
    for name, _, _ in props:
        w(f"    void {name}Changed();")
    for name in fns:
        w(f"    void {name}_requested();")
    w("\nprivate:")
    for name, t, d in props:
        if is_model(t):
            w(f"    std::shared_ptr<{model_type(t)}> m_{name};")
        else:
            w(f"    {SCALARS[t][0]} m_{name} = {default_expr(t, d)};")
    for name, args in cbs:
        types = ", ".join(ARG_VALUE_TYPES[a] for a, _ in args)
        w(f"    std::function<void ({types})> h_{name};")
    w("};\n} // namespace vantelo::ui")

    c = []
    w = c.append
    w("// Generated by scripts/gen_main_window.py from ui/main_window_interface.txt. Do not edit.")
    w(f'#include "{out_h.rsplit("/", 1)[-1]}"')
    w(f'#include "{out_views.rsplit("/", 1)[-1]}"\n')
    w("namespace vantelo::ui\n{")
    w("MainWindowInterface::MainWindowInterface (QObject* parent) : QObject (parent) {}")
    w("MainWindowInterface::~MainWindowInterface() = default;\n")
    for name, t, _ in props:
        if is_model(t):
            w(f"void MainWindowInterface::set_{name} (std::shared_ptr<{model_type(t)}> value)\n{{")
            w(f"    if (value == m_{name})\n        return;")
            w("    keepCppOwned (value.get());")
        else:
            w(f"void MainWindowInterface::set_{name} ({SCALARS[t][1]} value)\n{{")
            # Floats compare by value, so NaN is never equal and always notifies.
            w(f"    if (sameValue (m_{name}, value))\n        return;")
        w(f"    m_{name} = std::move (value);\n    emit {name}Changed();\n}}\n")
    for name, args in cbs:
        sig = ", ".join(f"{ARG_TYPES[a]} {n}" for a, n in args)
        call = ", ".join(n for _, n in args)
        w(f"void MainWindowInterface::invoke_{name} ({sig})\n{{")
        w(f"    if (h_{name})\n        h_{name} ({call});\n}}\n")
    c += views_source(props, cbs, fns, marks)
    w("} // namespace vantelo::ui")

    views = views_header(out_h, props, cbs, fns, marks)
    for path, lines in ((out_h, h), (out_cpp, c), (out_views, views)):
        text = "\n".join(lines) + "\n"
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
