#!/usr/bin/env python3
"""Writes both halves of every bridged interface from its table.

genbridge.py --cpp-out DIR --java-out DIR [--doubles-out DIR] TABLE...

C++: DIR/Bridges.h and DIR/Bridges.cpp (the interfaces, X_JavaProxy,
X_ComDispatch, RegisterAllBridges). Java: the interface X, X_ComProxy and
X_JavaDispatch in X's package, and DIR/sources.txt listing them. With
--doubles-out: recording test doubles of every interface for both sides.
"""
import os
import re
import sys


class Param:
    def __init__(self, kind, name):
        self.kind, self.name = kind, name
        m = re.fullmatch(r"bytes\((\w+)\)", kind)
        self.size = m.group(1) if m else None

    @property
    def is_bytes(self):
        return self.size is not None


CPP_KEYWORDS = {"default", "delete", "new", "operator", "register", "template", "this", "typename", "union"}


class Method:
    def __init__(self, number, name, args, results):
        self.number, self.name, self.args, self.results = number, name, args, results
        self.out_bytes = [r for r in results if r.is_bytes]
        plain = [r for r in results if not r.is_bytes]
        if len(plain) > 1:
            raise SystemExit(f"{name}: at most one result that is not a byte block")
        self.ret = plain[0] if plain else None
        # A method named like a C++ keyword keeps its name in Java and on the
        # wire; in C++ it gets a trailing underscore.
        self.cpp = name + "_" if name in CPP_KEYWORDS else name


class Interface:
    def __init__(self, name, guid, package):
        self.name, self.guid, self.package, self.methods = name, guid, package, []

    @property
    def java_path(self):
        return self.package.replace(".", "/")


def parse_params(text, results):
    out = []
    for i, part in enumerate(p.strip() for p in text.split(",") if p.strip()):
        words = part.split()
        out.append(Param(words[0], words[1] if len(words) > 1 else f"result{i}"))
    return out


def parse(paths):
    interfaces = []
    for path in paths:
        for lineno, raw in enumerate(open(path, encoding="utf-8"), 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            if words[0] == "interface":
                interfaces.append(Interface(words[1], words[2], words[3]))
                continue
            m = re.fullmatch(r"\s*(\d+)\s+(\w+)\s*(.*?)\s*->\s*(.*)", line)
            if not m or not interfaces:
                raise SystemExit(f"{path}:{lineno}: cannot read '{line.strip()}'")
            method = Method(int(m.group(1)), m.group(2), parse_params(m.group(3), False), parse_params(m.group(4), True))
            iface = interfaces[-1]
            if method.number != len(iface.methods) + 1:
                raise SystemExit(f"{path}:{lineno}: methods are numbered from 1 in order")
            iface.methods.append(method)
    names = {i.name for i in interfaces}
    for i in interfaces:
        for m in i.methods:
            for p in m.args + m.results:
                if p.kind not in ("int", "bool", "byte", "string", "strings") and not p.is_bytes and p.kind not in names:
                    raise SystemExit(f"{i.name}.{m.name}: unknown kind {p.kind}")
    return interfaces


def guid_literal(g):
    return f'platform::MakeGuid("{g}")'


# ---- C++ -------------------------------------------------------------------------------

def cpp_arg_type(p):
    return {"int": "int32_t", "bool": "bool", "byte": "uint8_t", "string": "const std::string&",
            "strings": "const std::vector<std::string>*"}.get(p.kind, "const uint8_t*" if p.is_bytes else f"{p.kind}*")


def cpp_ret_type(p):
    if p is None:
        return "void"
    return {"int": "int32_t", "bool": "bool", "byte": "uint8_t", "string": "std::string",
            "strings": "std::optional<std::vector<std::string>>"}.get(p.kind, f"ComPtr<{p.kind}>")


def cpp_params(m):
    ps = [f"{cpp_arg_type(a)} {a.name}" for a in m.args] + [f"uint8_t* {r.name}" for r in m.out_bytes]
    return ", ".join(ps)


def cpp_push(p, value, s="s"):
    k = p.kind
    if k == "int" or k == "byte":
        return f"{s}->PushInt({value});"
    if k == "bool":
        return f"{s}->PushInt({value} ? 1 : 0);"
    if k == "string":
        return f"{s}->PushString({value}.c_str());"
    if k == "strings":
        return f"PushStrings({s}, {value});"
    if p.is_bytes:
        return f"{s}->PushBytes({value}, std::max<int32_t>(0, {p.size}));"
    return f"{s}->PushInterface({value}, {k}::IID);"


def cpp_pop(p, s="s"):
    k = p.kind
    if k == "int":
        return f"{s}->PopInt()"
    if k == "byte":
        return f"static_cast<uint8_t>({s}->PopInt())"
    if k == "bool":
        return f"(({s}->PopInt() & 0xFF) != 0)"
    if k == "string":
        return f"std::string({s}->PopString())"
    if k == "strings":
        return f"PopStrings({s})"
    return f"PopAs<{k}>({s})"


def write_cpp(interfaces, out):
    h = ["// Written by tools/genbridge.py from interfaces/*.bridge; do not edit.",
         "#pragma once", "", "#include <cstdint>", "#include <optional>", "#include <string>", "#include <vector>", "",
         '#include "ide/bridge/Dispatch.h"', "", "namespace bridge {", ""]
    for i in interfaces:
        h.append(f"struct {i.name};")
    h.append("")
    for i in interfaces:
        h.append(f"struct {i.name} : IInterface {{")
        h.append(f"    static constexpr Guid IID = {guid_literal(i.guid)};")
        h.append(f'    static constexpr const char* kJavaPackage = "{i.java_path}";')
        for m in i.methods:
            h.append(f"    virtual {cpp_ret_type(m.ret)} {m.cpp}({cpp_params(m)}) = 0;")
        h.append("};")
        h.append("")
    for i in interfaces:
        h += [f"class {i.name}_JavaProxy final : public platform::ComObject<{i.name}, IJavaObject>, public TJavaDispatchProxy {{",
              "public:",
              f"    {i.name}_JavaProxy(IJavaDispatch* dispatch, IVMPortal* portal) : TJavaDispatchProxy(dispatch, portal) {{}}",
              "    jobject JavaObject() override { return ProxyJavaObject(); }"]
        for m in i.methods:
            h.append(f"    {cpp_ret_type(m.ret)} {m.cpp}({cpp_params(m)}) override;")
        h += ["};", "",
              f"class {i.name}_ComDispatch final : public TComDispatch {{",
              "public:",
              f"    {i.name}_ComDispatch(IInterface* object, IVMPortal* portal);",
              "    int32_t IdOfName(const std::string& name) override;",
              "    void Invoke(int32_t method, IJavaCallStack* stack) override;",
              f"    static const char* const kNames[{len(i.methods)}];",
              "",
              "private:",
              f"    ComPtr<{i.name}> target_;",
              "};", ""]
    h += ["// Fills the four registries for every interface, once.", "void RegisterAllBridges();", "",
          "}  // namespace bridge", ""]

    c = ["// Written by tools/genbridge.py from interfaces/*.bridge; do not edit.",
         '#include "ide/bridge/generated/Bridges.h"', "", "#include <algorithm>", "#include <mutex>", "",
         "namespace bridge {", "", "namespace {",
         "void PushStrings(IJavaCallStack* s, const std::vector<std::string>* list) {",
         "    if (!list) {", "        s->PushInt(-1);", "        return;", "    }",
         "    s->PushInt(static_cast<int32_t>(list->size()));",
         "    for (const std::string& t : *list) s->PushString(t.c_str());", "}",
         "std::optional<std::vector<std::string>> PopStrings(IJavaCallStack* s) {",
         "    int32_t n = s->PopInt();", "    if (n < 0) return std::nullopt;",
         "    std::vector<std::string> list;", "    for (int32_t k = 0; k < n; ++k) list.emplace_back(s->PopString());",
         "    return list;", "}",
         "template <class T>", "ComPtr<T> PopAs(IJavaCallStack* s) {", "    ComPtr<IInterface> p;",
         "    s->PopInterface(T::IID, p);", "    return p ? CastTo<T>(p.Get()) : ComPtr<T>();", "}",
         "}  // namespace", ""]
    for i in interfaces:
        for m in i.methods:
            c.append(f"{cpp_ret_type(m.ret)} {i.name}_JavaProxy::{m.cpp}({cpp_params(m)}) {{")
            c.append("    Call call(*this);")
            c.append("    IJavaCallStack* s = call.Get();")
            for a in m.args:
                c.append("    " + cpp_push(a, a.name))
            c.append(f"    Invoke({m.number}, s);")
            for r in m.results:
                if r.is_bytes:
                    c.append(f"    s->PopBytes({r.name}, std::max<int32_t>(0, {r.size}));")
                else:
                    c.append(f"    {cpp_ret_type(r)} result = {cpp_pop(r)};")
            if m.ret:
                c.append("    return result;")
            c.append("}")
            c.append("")
        names = ", ".join(f'"{m.name}"' for m in i.methods)
        c += [f"const char* const {i.name}_ComDispatch::kNames[{len(i.methods)}] = {{{names}}};", "",
              f"{i.name}_ComDispatch::{i.name}_ComDispatch(IInterface* object, IVMPortal* portal)",
              f"    : TComDispatch(object, portal), target_(CastTo<{i.name}>(object)) {{}}", "",
              f"int32_t {i.name}_ComDispatch::IdOfName(const std::string& name) {{ return LookUpName(name, kNames); }}", "",
              f"void {i.name}_ComDispatch::Invoke(int32_t method, IJavaCallStack* s) {{",
              "    switch (method) {"]
        for m in i.methods:
            c.append(f"        case {m.number}: {{")
            call_args = []
            for a in m.args:
                if a.kind == "strings":
                    c.append(f"            auto {a.name} = PopStrings(s);")
                    call_args.append(f"{a.name} ? &*{a.name} : nullptr")
                elif a.is_bytes:
                    c.append(f"            std::vector<uint8_t> {a.name}(static_cast<std::size_t>(std::max<int32_t>(0, {a.size})) + 1);")
                    c.append(f"            s->PopBytes({a.name}.data(), std::max<int32_t>(0, {a.size}));")
                    call_args.append(f"{a.name}.data()")
                elif a.kind in ("int", "bool", "byte", "string"):
                    c.append(f"            auto {a.name} = {cpp_pop(a)};")
                    call_args.append(a.name)
                else:
                    c.append(f"            auto {a.name} = {cpp_pop(a)};")
                    call_args.append(f"{a.name}.Get()")
            for r in m.out_bytes:
                c.append(f"            std::vector<uint8_t> {r.name}(static_cast<std::size_t>(std::max<int32_t>(0, {r.size})) + 1);")
                call_args.append(f"{r.name}.data()")
            invoke = f"target_->{m.cpp}({', '.join(call_args)})"
            c.append(f"            {'auto result = ' if m.ret else ''}{invoke};")
            for r in m.results:
                if r.is_bytes:
                    c.append("            " + cpp_push(r, f"{r.name}.data()"))
                elif r.kind == "strings":
                    c.append("            PushStrings(s, result ? &*result : nullptr);")
                elif r.kind in ("int", "bool", "byte", "string"):
                    c.append("            " + cpp_push(r, "result"))
                else:
                    c.append("            " + cpp_push(r, "result.Get()"))
            c.append("            break;")
            c.append("        }")
        c += ["        default:", "            break;  // a number without a method does nothing", "    }", "}", ""]
    c += ["void RegisterAllBridges() {", "    static std::once_flag once;", "    std::call_once(once, [] {"]
    for i in interfaces:
        n = i.name
        c += [f"        TComDispatchFactory::Register({n}::IID, [](IInterface* o, IVMPortal* p) {{",
              f"            return ComPtr<IComDispatch>(new {n}_ComDispatch(o, p));", "        });",
              f"        TJavaDispatchProxyFactory::Register({n}::IID, [](IJavaDispatch* d, IVMPortal* p) {{",
              f"            return ComPtr<IInterface>(static_cast<{n}*>(new {n}_JavaProxy(d, p)));", "        });",
              f'        TComDispatchProxyFactory::Register({n}::IID, "{i.java_path}/{n}_ComProxy");',
              f'        TJavaDispatchFactory::Register({n}::IID, "{i.java_path}/{n}_JavaDispatch");']
    c += ["    });", "}", "", "}  // namespace bridge", ""]
    write(os.path.join(out, "Bridges.h"), h)
    write(os.path.join(out, "Bridges.cpp"), c)


# ---- Java ------------------------------------------------------------------------------

def java_type(p, by_name):
    simple = {"int": "int", "bool": "boolean", "byte": "byte", "string": "String", "strings": "String[]"}
    if p.kind in simple:
        return simple[p.kind]
    return "byte[]" if p.is_bytes else f"{by_name[p.kind].package}.{p.kind}"


def java_params(m, by_name):
    return ", ".join(f"{java_type(p, by_name)} {p.name}" for p in m.args + m.out_bytes)


def java_ret(m, by_name):
    return java_type(m.ret, by_name) if m.ret else "void"


def java_push(p, value):
    k = p.kind
    if k == "int":
        return f"s.pushInt({value});"
    if k == "byte":
        return f"s.pushInt({value} & 0xFF);"
    if k == "bool":
        return f"s.pushInt({value} ? 1 : 0);"
    if k == "string":
        return f"s.pushString({value});"
    if k == "strings":
        return f"StackLists.pushStrings(s, {value});"
    if p.is_bytes:
        return f"StackLists.pushBlock(s, {value}, {p.size});"
    return f"s.pushObject({value});"


def java_pop(p, by_name):
    k = p.kind
    if k == "int":
        return "s.popInt()"
    if k == "byte":
        return "(byte) s.popInt()"
    if k == "bool":
        return "(s.popInt() & 0xFF) != 0"
    if k == "string":
        return "s.popString()"
    if k == "strings":
        return "StackLists.popStrings(s)"
    return f"({java_type(p, by_name)}) s.popObject()"


def write_java(interfaces, out):
    by_name = {i.name: i for i in interfaces}
    files = []
    header = "// Written by tools/genbridge.py from interfaces/*.bridge; do not edit."
    for i in interfaces:
        d = os.path.join(out, i.java_path)
        os.makedirs(d, exist_ok=True)
        imports = ["import com.corvane.javaport.JavaCallStack;", "import com.corvane.javaport.StackLists;"]
        lines = [header, f"package {i.package};", "", f"public interface {i.name} {{"]
        for m in i.methods:
            lines.append(f"    {java_ret(m, by_name)} {m.name}({java_params(m, by_name)});")
        lines += ["}", ""]
        files.append(write(os.path.join(d, f"{i.name}.java"), lines))

        lines = [header, f"package {i.package};", ""] + imports + ["",
                 f"public class {i.name}_ComProxy extends com.corvane.javaport.ComDispatchProxy implements {i.name} {{",
                 f"    public {i.name}_ComProxy(int dispatch) {{", "        super(dispatch);", "    }", ""]
        for m in i.methods:
            lines.append(f"    public {java_ret(m, by_name)} {m.name}({java_params(m, by_name)}) {{")
            lines.append("        JavaCallStack s = createStack();")
            lines.append("        try {")
            for a in m.args:
                lines.append("            " + java_push(a, a.name))
            lines.append(f"            invoke({m.number}, s);")
            for r in m.results:
                if r.is_bytes:
                    lines.append(f"            s.popBytesInto({r.name});")
                else:
                    lines.append(f"            return {java_pop(r, by_name)};")
            lines += ["        } finally {", "            clearStack(s);", "        }", "    }", ""]
        lines += ["}", ""]
        files.append(write(os.path.join(d, f"{i.name}_ComProxy.java"), lines))

        names = ", ".join(f'"{m.name}"' for m in i.methods)
        lines = [header, f"package {i.package};", ""] + imports + ["",
                 f"public class {i.name}_JavaDispatch extends com.corvane.javaport.JavaDispatch {{",
                 f"    private static final String[] NAMES = {{{names}}};", "",
                 f"    public {i.name}_JavaDispatch(Object target) {{", "        super(target);", "    }", "",
                 "    public int idOfName(String name) {", "        return lookUpName(name, NAMES);", "    }", "",
                 "    public void invoke(int method, JavaCallStack s) {", "        try {",
                 f"            {i.name} t = ({i.name}) target;", "            switch (method) {"]
        for m in i.methods:
            lines.append(f"            case {m.number}: {{")
            call = []
            for a in m.args:
                if a.is_bytes:
                    lines.append(f"                byte[] {a.name} = StackLists.popBlock(s, {a.size});")
                else:
                    lines.append(f"                {java_type(a, by_name)} {a.name} = {java_pop(a, by_name)};")
                call.append(a.name)
            for r in m.out_bytes:
                lines.append(f"                byte[] {r.name} = new byte[{r.size} < 0 ? 0 : {r.size}];")
                call.append(r.name)
            invoke = f"t.{m.name}({', '.join(call)})"
            lines.append(f"                {java_ret(m, by_name) + ' result = ' if m.ret else ''}{invoke};")
            for r in m.results:
                lines.append("                " + java_push(r, r.name if r.is_bytes else "result"))
            lines += ["                break;", "            }"]
        lines += ["            default:", "                break;", "            }",
                  "        } catch (Throwable e) {", "            trapException(s, e);", "        }", "    }", "}", ""]
        files.append(write(os.path.join(d, f"{i.name}_JavaDispatch.java"), lines))
    return files


def write(path, lines):
    text = "\n".join(lines)
    # Keep the file (and its time) when nothing changed, so nothing rebuilds needlessly.
    if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return path


def main(argv):
    opts, tables = {}, []
    it = iter(argv)
    for a in it:
        if a.startswith("--"):
            opts[a] = next(it)
        else:
            tables.append(a)
    interfaces = parse(tables)
    os.makedirs(opts["--cpp-out"], exist_ok=True)
    write_cpp(interfaces, opts["--cpp-out"])
    files = write_java(interfaces, opts["--java-out"])
    write(os.path.join(opts["--java-out"], "sources.txt"), files + [""])
    if "--doubles-out" in opts:
        import genbridge_doubles
        genbridge_doubles.write_doubles(interfaces, opts["--doubles-out"], write)


if __name__ == "__main__":
    main(sys.argv[1:])
