"""Recording test doubles of every bridged interface, for both sides.

For each interface X: a C++ X_Recorder (logs what it receives, answers fixed
results) and CallAll_X (calls every method with fixed arguments, logs the
results); in Java gendoubles.X_Double and gendoubles.X_Caller doing the same.
The expected logs are written out here, so a test checks that what one side
sent is what the other side received, through the real VM.
"""
import os

EMOJI_JAVA = "\\u00e9\\u20ac\\ud83d\\ude00"
EMOJI_TEXT = "\u00e9\u20ac\U0001F600"


def arg_value(kind, m, i, sizes):
    """The argument as (python value for the log, c++ expression, java expression)."""
    if kind == "int":
        v = m * 10 + i
        return v, str(v), str(v)
    if kind == "bool":
        v = (m + i) % 2 == 0
        return v, "true" if v else "false", "true" if v else "false"
    if kind == "byte":
        v = 200 + i
        return v, f"uint8_t({v})", f"(byte) {v}"
    if kind == "string":
        text = f"s{m}{i}{EMOJI_TEXT}"
        return text, f"std::string({safe_cpp(text)})", f'"s{m}{i}{EMOJI_JAVA}"'
    if kind == "strings":
        if i % 3 == 0:
            return [f"a{m}", f"b{i}"], f'std::vector<std::string>{{"a{m}", "b{i}"}}', f'new String[] {{"a{m}", "b{i}"}}'
        if i % 3 == 1:
            return None, None, "null"
        return [], "std::vector<std::string>{}", "new String[0]"
    if kind.startswith("bytes("):
        n = sizes[kind[6:-1]]
        v = [(k * 7 + m + i) & 0xFF for k in range(max(n, 0))]
        return v, "{" + ", ".join(str(b) for b in v) + "}", "new byte[] {" + ", ".join(f"(byte) {b}" for b in v) + "}"
    return None, "nullptr", "null"


def result_value(kind, m, sizes):
    if kind == "int":
        v = 1000 + m
        return v, str(v), str(v)
    if kind == "bool":
        v = m % 2 == 1
        return v, "true" if v else "false", "true" if v else "false"
    if kind == "byte":
        return 250, "uint8_t(250)", "(byte) 250"
    if kind == "string":
        text = f"r{m}\u00fc"
        return text, f"std::string({safe_cpp(text)})", f'"r{m}\\u00fc"'
    if kind == "strings":
        return [f"x{m}", "y"], f'std::vector<std::string>{{"x{m}", "y"}}', f'new String[] {{"x{m}", "y"}}'
    if kind.startswith("bytes("):
        n = sizes[kind[6:-1]]
        v = [(k * 3 + m) & 0xFF for k in range(max(n, 0))]
        return v, None, None
    return None, "nullptr", "null"


def render(kind, v):
    if kind == "bool":
        return "true" if v else "false"
    if kind in ("int", "byte"):
        return str(v)
    if kind == "string":
        return v
    if kind == "strings":
        return "null" if v is None else "[" + "|".join(v) + "]"
    if kind.startswith("bytes("):
        return "".join(f"{b:02x}" for b in v)
    return "null" if v is None else "obj"


def safe_cpp(s):
    text, res = s.encode("utf-8"), ['"']
    prev_hex = False
    for b in text:
        c = chr(b)
        if 32 <= b < 127 and c not in '"\\':
            if prev_hex and c in "0123456789abcdefABCDEF":
                res.append('" "')
            res.append(c)
            prev_hex = False
        else:
            res.append(f"\\x{b:02x}")
            prev_hex = True
    res.append('"')
    return "".join(res)


def sizes_of(m):
    sizes = {}
    for i, a in enumerate(m.args):
        if a.kind == "int":
            sizes[a.name] = m.number * 10 + i
    return sizes


def write_doubles(interfaces, out, write):
    by_name = {i.name: i for i in interfaces}
    cpp_dir, java_dir = os.path.join(out, "cpp"), os.path.join(out, "java", "gendoubles")
    os.makedirs(cpp_dir, exist_ok=True)
    os.makedirs(java_dir, exist_ok=True)
    c = ["// Written by tools/genbridge_doubles.py; do not edit.", '#include "BridgeDoubles.h"', "",
         "#include <cstring>", "", "namespace bridge::doubles {", "", "namespace {",
         'std::string RInt(int32_t v) { return std::to_string(v); }',
         'std::string RByte(uint8_t v) { return std::to_string(v); }',
         'std::string RBool(bool v) { return v ? "true" : "false"; }',
         'std::string RStr(const std::string& v) { return v; }',
         'std::string RStrs(const std::vector<std::string>* v) {',
         '    if (!v) return "null";', '    std::string s = "[";',
         '    for (std::size_t k = 0; k < v->size(); ++k) s += (k ? "|" : "") + (*v)[k];', '    return s + "]";', '}',
         'std::string ROpt(const std::optional<std::vector<std::string>>& v) { return RStrs(v ? &*v : nullptr); }',
         'std::string RBytes(const uint8_t* p, int32_t n) {', '    static const char* hex = "0123456789abcdef";',
         '    std::string s;', '    for (int32_t k = 0; k < n; ++k) { s += hex[p[k] >> 4]; s += hex[p[k] & 15]; }',
         '    return s;', '}',
         'std::string RIface(const void* p) { return p ? "obj" : "null"; }',
         "}  // namespace", ""]
    h = ["// Written by tools/genbridge_doubles.py; do not edit.", "#pragma once", "", "#include <functional>",
         "#include <string>", "#include <vector>", "", '#include "ide/bridge/generated/Bridges.h"', "",
         "namespace bridge::doubles {", "",
         "struct DoubleCase {", "    const char* name;", "    Guid iid;",
         "    std::vector<std::string> received;  // what the callee logs", "    std::vector<std::string> results;   // what the caller logs",
         "    std::function<ComPtr<IInterface>(std::vector<std::string>* log)> makeRecorder;",
         "    std::function<void(IInterface* target, std::vector<std::string>& log)> callAll;",
         "    const char* javaDouble;  // gendoubles/X_Double", "    const char* javaCaller;  // gendoubles/X_Caller", "};", "",
         "const std::vector<DoubleCase>& AllDoubleCases();", "", "}  // namespace bridge::doubles", ""]

    def cpp_render(p, expr):
        k = p.kind
        if k == "int": return f"RInt({expr})"
        if k == "byte": return f"RByte({expr})"
        if k == "bool": return f"RBool({expr})"
        if k == "string": return f"RStr({expr})"
        if k == "strings": return f"RStrs({expr})"
        if p.is_bytes: return f"RBytes({expr}, {p.size})"
        return f"RIface({expr})"

    cases = []
    for i in interfaces:
        n = i.name
        received, results = [], []
        # C++ recorder.
        c.append(f"class {n}_Recorder final : public platform::ComObject<{n}> {{")
        c.append("public:")
        c.append(f"    explicit {n}_Recorder(std::vector<std::string>* log) : log_(log) {{}}")
        for m in i.methods:
            from genbridge import cpp_params, cpp_ret_type
            sizes = sizes_of(m)
            parts = " + \",\" + ".join(cpp_render(a, a.name) for a in m.args) or '""'
            c.append(f"    {cpp_ret_type(m.ret)} {m.cpp}({cpp_params(m)}) override {{")
            c.append(f'        log_->push_back(std::string("{m.name}(") + {parts} + ")");')
            for r in m.out_bytes:
                v, _, _ = result_value(r.kind, m.number, sizes)
                c.append(f"        for (int32_t k = 0; k < {r.size}; ++k) {r.name}[k] = static_cast<uint8_t>((k * 3 + {m.number}) & 0xFF);")
            if m.ret:
                _, cexpr, _ = result_value(m.ret.kind, m.number, sizes)
                if m.ret.kind not in ("int", "bool", "byte", "string", "strings"):
                    cexpr = "nullptr"
                c.append(f"        return {cexpr};")
            c.append("    }")
            argvals = [arg_value(a.kind, m.number, k, sizes) for k, a in enumerate(m.args)]
            received.append(f"{m.name}(" + ",".join(render(a.kind, v[0]) for a, v in zip(m.args, argvals)) + ")")
            resvals = [result_value(r.kind, m.number, sizes)[0] for r in m.results]
            results.append(f"{m.name}->" + ",".join(render(r.kind, v) for r, v in zip(m.results, resvals)))
        c += ["", "private:", "    std::vector<std::string>* log_;", "};", ""]
        # C++ caller.
        c.append(f"void CallAll_{n}(IInterface* target, std::vector<std::string>& log) {{")
        c.append(f"    ComPtr<{n}> x = CastTo<{n}>(target);")
        for m in i.methods:
            sizes = sizes_of(m)
            c.append("    {")
            names = []
            for k, a in enumerate(m.args):
                v, cexpr, _ = arg_value(a.kind, m.number, k, sizes)
                if a.kind == "strings":
                    if cexpr is None:
                        names.append("nullptr")
                    else:
                        c.append(f"        auto a{k} = {cexpr};")
                        names.append(f"&a{k}")
                elif a.is_bytes:
                    c.append(f"        std::vector<uint8_t> a{k} = {cexpr};")
                    c.append(f"        a{k}.push_back(0);")
                    names.append(f"a{k}.data()")
                else:
                    names.append(cexpr)
            rparts = []
            for r in m.out_bytes:
                c.append(f"        std::vector<uint8_t> {r.name}(static_cast<std::size_t>({sizes[r.size]}) + 1);")
                names.append(f"{r.name}.data()")
            call = f"x->{m.cpp}({', '.join(names)})"
            if m.ret:
                c.append(f"        auto result = {call};")
            else:
                c.append(f"        {call};")
            for r in m.results:
                if r.is_bytes:
                    rparts.append(f"RBytes({r.name}.data(), {sizes[r.size]})")
                elif r.kind == "strings":
                    rparts.append("ROpt(result)")
                elif r.kind in ("int", "bool", "byte", "string"):
                    rparts.append(cpp_render(r, "result"))
                else:
                    rparts.append("RIface(result.Get())")
            joined = " + \",\" + ".join(rparts) or '""'
            c.append(f'        log.push_back(std::string("{m.name}->") + {joined});')
            c.append("    }")
        c.append("}")
        c.append("")
        cases.append((n, received, results))

        # Java double and caller.
        from genbridge import java_params, java_ret, java_type
        j = ["// Written by tools/genbridge_doubles.py; do not edit.", "package gendoubles;", "",
             f"public class {n}_Double implements {i.package}.{n} {{"]
        for m in i.methods:
            sizes = sizes_of(m)
            j.append(f"    public {java_ret(m, by_name)} {m.name}({java_params(m, by_name)}) {{")
            parts = " + \",\" + ".join(f"Log.r({a.name})" for a in m.args) or '""'
            j.append(f'        Log.add("{m.name}(" + {parts} + ")");')
            for r in m.out_bytes:
                j.append(f"        for (int k = 0; k < {r.size}; k++) {{ {r.name}[k] = (byte) ((k * 3 + {m.number}) & 0xFF); }}")
            if m.ret:
                _, _, jexpr = result_value(m.ret.kind, m.number, sizes)
                j.append(f"        return {jexpr};")
            j.append("    }")
        j += ["}", ""]
        write(os.path.join(java_dir, f"{n}_Double.java"), j)

        j = ["// Written by tools/genbridge_doubles.py; do not edit.", "package gendoubles;", "",
             f"public class {n}_Caller {{", "    public static void callAll(Object target) {",
             f"        {i.package}.{n} x = ({i.package}.{n}) target;"]
        for m in i.methods:
            sizes = sizes_of(m)
            j.append("        {")
            names = []
            for k, a in enumerate(m.args):
                _, _, jexpr = arg_value(a.kind, m.number, k, sizes)
                names.append(jexpr)
            for r in m.out_bytes:
                j.append(f"            byte[] {r.name} = new byte[{sizes[r.size]}];")
                names.append(r.name)
            call = f"x.{m.name}({', '.join(names)})"
            if m.ret:
                j.append(f"            {java_type(m.ret, by_name)} result = {call};")
            else:
                j.append(f"            {call};")
            parts = [f"Log.r({r.name})" if r.is_bytes else "Log.r(result)" for r in m.results]
            joined = " + \",\" + ".join(parts) or '""'
            j.append(f'            Log.add("{m.name}->" + {joined});')
            j.append("        }")
        j += ["        ((com.corvane.javaport.ComDispatchProxy) target).done();", "    }", "}", ""]
        write(os.path.join(java_dir, f"{n}_Caller.java"), j)

    c.append("const std::vector<DoubleCase>& AllDoubleCases() {")
    c.append("    static const std::vector<DoubleCase> cases = {")
    for n, received, results in cases:
        rec = ", ".join(safe_cpp(s) for s in received)
        res = ", ".join(safe_cpp(s) for s in results)
        c.append(f'        {{"{n}", {n}::IID, {{{rec}}}, {{{res}}},')
        c.append(f"         [](std::vector<std::string>* log) {{ return ComPtr<IInterface>(static_cast<{n}*>(new {n}_Recorder(log))); }},")
        c.append(f'         CallAll_{n}, "gendoubles/{n}_Double", "gendoubles/{n}_Caller"}},')
    c += ["    };", "    return cases;", "}", "", "}  // namespace bridge::doubles", ""]
    write(os.path.join(cpp_dir, "BridgeDoubles.h"), h)
    write(os.path.join(cpp_dir, "BridgeDoubles.cpp"), c)
    write(os.path.join(out, "java", "sources.txt"),
          [os.path.join(java_dir, f"{n}_{k}.java") for n, _, _ in cases for k in ("Double", "Caller")] + [""])
