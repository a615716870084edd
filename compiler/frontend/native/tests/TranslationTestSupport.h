// Reading what the recording back end rebuilt: the compiled classes, their
// object types, members, procedures and units, as short texts.
#pragma once

#include <string>
#include <vector>

#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/frontend/native/recording/RecordingBE.h"
#include "compiler/symtab/Obj.h"

namespace compiler::nativetest {

using native::recording::Recorder;
using S = native::SymtabConstants;

// One compiled class as the back end saw it.
struct Compiled {
    const native::recording::Compilation* compilation = nullptr;
    int32_t unit = 0;
    ClassObj* cls = nullptr;
    int32_t type = 0;  // its object type
};

inline std::vector<Compiled> compiledClasses() {
    std::vector<Compiled> r;
    const Recorder& rec = Recorder::get();
    for (const auto& c : rec.compilations) {
        Compiled k;
        k.compilation = &c;
        k.unit = c.unit;
        auto u = rec.units.find(c.unit);
        const auto* us = u != rec.units.end() ? rec.sym(u->second.symbol) : nullptr;
        k.cls = us != nullptr ? static_cast<ClassObj*>(us->obj) : nullptr;
        for (const auto& [h, t] : rec.types) {
            const auto* ts = rec.sym(t.symbol);
            if (t.op == "genObjectType" && t.unit == c.unit && ts != nullptr && ts->obj == k.cls) k.type = h;
        }
        r.push_back(k);
    }
    return r;
}

inline Compiled compiled(const std::string& flatName) {
    for (const Compiled& c : compiledClasses())
        if (c.cls != nullptr && c.cls->flatname->toString() == flatName) return c;
    return {};
}

// "name" of a member symbol with its kind's detail: fields with their
// address, methods with their slot and flags.
inline std::string memberText(int32_t h) {
    const auto* s = Recorder::get().sym(h);
    if (s == nullptr) return "?";
    switch (s->kind) {
    case S::SY_FIELD: return "field " + s->name + "@" + std::to_string(s->value);
    case S::SY_METHOD: return "method " + s->name + "#" + std::to_string(s->index) + "/" + std::to_string(s->flags);
    default: return native::BG::kindName(s->kind) + " " + s->name;
    }
}

inline std::vector<std::string> members(int32_t type) {
    std::vector<std::string> r;
    if (const auto* t = Recorder::get().type(type))
        for (int32_t f : t->fields) r.push_back(memberText(f));
    return r;
}

// The procedure symbol of a member method symbol, or the symbol itself.
inline const native::recording::Sym* procOf(int32_t h) {
    const auto* s = Recorder::get().sym(h);
    if (s != nullptr && s->kind == S::SY_METHOD) return Recorder::get().sym(s->value);
    return s;
}

// The parameters of a procedure type: "name:kind level flags".
inline std::vector<std::string> params(int32_t procType) {
    std::vector<std::string> r;
    if (const auto* t = Recorder::get().type(procType))
        for (int32_t l : t->locals) {
            const auto* s = Recorder::get().sym(l);
            r.push_back(s != nullptr ? s->name : "?");
        }
    return r;
}

// The first member of a type with the given name and kind.
inline int32_t member(int32_t type, const std::string& name, int32_t kind = S::SY_METHOD) {
    if (const auto* t = Recorder::get().type(type))
        for (int32_t f : t->fields) {
            const auto* s = Recorder::get().sym(f);
            if (s != nullptr && s->name == name && s->kind == kind) return f;
        }
    return 0;
}

// The unit's global symbols by name.
inline const native::recording::Sym* global(int32_t unit, const std::string& name) {
    auto u = Recorder::get().units.find(unit);
    if (u == Recorder::get().units.end()) return nullptr;
    for (int32_t g : u->second.globals) {
        const auto* s = Recorder::get().sym(g);
        if (s != nullptr && s->name == name) return s;
    }
    return nullptr;
}

}  // namespace compiler::nativetest
