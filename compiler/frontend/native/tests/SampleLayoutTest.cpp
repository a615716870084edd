// The sample program translated over the recording back end, checked against
// what javap shows of the class files the same make wrote: every class has
// its compilation, every field and method its symbol, and the slots agree
// with the inheritance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "NativeTestSupport.h"
#include "TranslationTestSupport.h"

namespace compiler::nativetest {
namespace {

#ifndef TW_SAMPLES_DIR
#define TW_SAMPLES_DIR ""
#endif

std::string javap() {
    if (const char* home = std::getenv("JAVA_HOME")) {
        fs::path p = fs::path(home) / "bin" / "javap";
        if (fs::exists(p)) return p.string();
    }
    return "javap";
}

std::string run(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The members javap lists for one class: "field x", "method m", "static
// method m", "static field f"; constructors as "_init_", the class
// initialiser left out (the compiler's scopes hold one for every class).
struct Listed {
    std::multiset<std::string> instanceFields, staticFields, instanceMethods, staticMethods;
    std::set<std::string> finalFields;
};

Listed listed(const std::string& classes, const std::string& name) {
    Listed r;
    std::istringstream in(run(javap() + " -p -c -classpath '" + classes + "' '" + name + "'"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line.compare(0, 2, "  ") != 0 || line[2] == ' ' || line.back() != ';') continue;
        std::string decl = " " + line.substr(2, line.size() - 3);
        bool isStatic = decl.find(" static ") != std::string::npos;
        if (decl == " static {}") continue;
        size_t paren = decl.find('(');
        if (paren != std::string::npos) {
            size_t start = decl.rfind(' ', paren) + 1;
            std::string m = decl.substr(start, paren - start);
            if (m == name) m = "_init_";
            (isStatic ? r.staticMethods : r.instanceMethods).insert(m);
        } else {
            std::string f = decl.substr(decl.rfind(' ') + 1);
            (isStatic ? r.staticFields : r.instanceFields).insert(f);
            if (decl.find(" final ") != std::string::npos) r.finalFields.insert(f);
        }
    }
    return r;
}

class SampleLayoutTest : public NativeFixture {};

TEST_F(SampleLayoutTest, EveryClassFieldAndMethodOfTheSampleIsLaidOut) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    if (run(javap() + " -version").find("17") == std::string::npos) GTEST_SKIP() << "no javap";
    Recorder::get().reset();
    std::string src = std::string(TW_SAMPLES_DIR) + "/src";
    std::vector<std::string> args = {"-native", "-d", "classes", "-sourcepath", src};
    for (const auto& e : fs::recursive_directory_iterator(src))
        if (e.path().extension() == ".java") args.push_back(e.path().string());
    std::string out;
    ASSERT_EQ(make(args, out), 0) << out;

    std::map<std::string, Compiled> byName;
    for (const Compiled& c : compiledClasses()) {
        ASSERT_NE(c.cls, nullptr);
        ASSERT_NE(c.type, 0) << c.cls->toString();
        byName[c.cls->flatname->toString()] = c;
    }
    size_t classFiles = 0;
    const auto& rec = Recorder::get();
    for (const auto& e : fs::recursive_directory_iterator(dir / "classes")) {
        if (e.path().extension() != ".class") continue;
        classFiles++;
        std::string name = fs::relative(e.path(), dir / "classes").replace_extension().string();
        std::replace(name.begin(), name.end(), '/', '.');
        SCOPED_TRACE(name);
        ASSERT_TRUE(byName.count(name)) << "no compilation";
        const Compiled& c = byName[name];
        Listed want = listed((dir / "classes").string(), name);
        ASSERT_FALSE(want.instanceMethods.empty() && want.staticMethods.empty() && want.instanceFields.empty() &&
                     want.staticFields.empty() && (c.cls->modifiers & Obj::INTERFACE) == 0)
            << "javap listed nothing";

        // Instance fields and methods are members of the object type; a
        // final field with a constant value is a constant, no member.
        // An interface's own methods carry 64 + 128, the flags of a class's
        // interface slots.
        bool isInterface = (c.cls->modifiers & Obj::INTERFACE) != 0;
        auto ownMethod = [&](const native::recording::Sym* s) {
            return s->kind == S::SY_METHOD && (isInterface || s->flags != S::SF_VIRT_MESSAGE);
        };
        std::multiset<std::string> fields, methods;
        for (int32_t f : rec.type(c.type)->fields) {
            const auto* s = rec.sym(f);
            if (s->kind == S::SY_FIELD) fields.insert(s->name);
            if (ownMethod(s)) methods.insert(s->name);
        }
        for (const std::string& f : want.instanceFields)
            if (!fields.count(f)) {
                EXPECT_TRUE(want.finalFields.count(f)) << "field " << f;
            }
        for (const std::string& f : fields) EXPECT_TRUE(want.instanceFields.count(f)) << "field " << f;
        EXPECT_EQ(methods, want.instanceMethods);

        // Static fields and methods are the unit's global symbols.
        std::multiset<std::string> statics, staticMethods;
        for (int32_t g : rec.units.at(c.unit).globals) {
            const auto* s = rec.sym(g);
            if (s->kind == S::SY_PROC || s->kind == S::SY_EXTPROC) {
                if (s->level == 0 && s->name != "<clinit>" && rec.type(s->type) != nullptr &&
                    (rec.type(s->type)->flags & S::PF_METHOD) == 0)
                    staticMethods.insert(s->name);
            } else if (s->kind == S::SY_VAR || s->kind == S::SY_CONST) {
                // (String constants and the class's own table are globals too.)
                statics.insert(s->name);
            }
        }
        EXPECT_EQ(statics, want.staticFields);
        EXPECT_EQ(staticMethods, want.staticMethods);

        // Slots: an override keeps the slot of the method it overrides; the
        // other virtual methods get slots of their own after the ancestor's,
        // and the interface slots come after all of them.
        const auto* type = rec.type(c.type);
        const auto* ancestor = rec.type(type->ancestor);
        std::set<int32_t> own;
        int32_t highest = -1;
        for (int32_t f : type->fields) {
            const auto* s = rec.sym(f);
            if (!ownMethod(s) || s->index < 0) continue;
            EXPECT_TRUE(own.insert(s->index).second) << "slot " << s->index << " twice";
            highest = std::max(highest, s->index);
            auto* m = static_cast<FunObj*>(s->obj);
            bool overrides = false;
            for (const native::recording::Type* a = ancestor; a != nullptr; a = rec.type(a->ancestor)) {
                for (int32_t g : a->fields) {
                    const auto* o = rec.sym(g);
                    if (o->kind == S::SY_METHOD && o->index >= 0 && o->obj->name == m->name && m->overrides(o->obj)) {
                        EXPECT_EQ(s->index, o->index) << s->name << " overrides " << o->obj->toString();
                        overrides = true;
                    }
                }
            }
            if (!overrides && ancestor != nullptr && !isInterface) {
                EXPECT_GE(s->index, ancestor->nextSlot) << s->name;
            }
        }
        std::set<int32_t> interfaceSlots;
        for (int32_t f : type->fields) {
            const auto* s = rec.sym(f);
            if (s->kind != S::SY_METHOD || ownMethod(s)) continue;
            EXPECT_TRUE(interfaceSlots.insert(s->index).second);
            EXPECT_GT(s->index, highest) << s->name;
            if (ancestor != nullptr) {
                EXPECT_GE(s->index, ancestor->nextSlot) << s->name;
            }
        }
    }
    EXPECT_EQ(classFiles, byName.size());
    EXPECT_GT(classFiles, 20u);
}

}  // namespace
}  // namespace compiler::nativetest
