#include "TestSupport.h"

#include <sstream>

#include "compiler/frontend/Pretty.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler::test {

void RecordingLog::printError(Storage*, int32_t pos, const ErrorInfo& message) {
    errors.push_back({message.getNumber(), message.getMessage(), Position::line(pos), Position::column(pos)});
}

std::string RecordingLog::summary() const {
    std::string s;
    for (const Message& m : errors)
        s += std::to_string(m.number) + " " + m.text + " at " + std::to_string(m.line) + ":" + std::to_string(m.column) + "\n";
    return s;
}

FrontendFixture::FrontendFixture() : previous_(Zone::setCurrent(&zone_)), previousProj_(Proj::cur) {
    Report::init(&log);
    make<Proj>(nullptr);  // numeric constants are interned in the current context
}

FrontendFixture::~FrontendFixture() {
    Report::init(nullptr);
    ASTS::clearFreeList();
    Proj::cur = previousProj_;
    Zone::setCurrent(previous_);
}

ByteArray bytesOf(const std::string& text) { return ByteArray(text.begin(), text.end()); }

ASTS* FrontendFixture::parseUnit(const std::string& text, TreeFactory* factory) {
    Scanner* s = make<Scanner>(bytesOf(text), "");
    if (!factory) factory = factory_ = make<MakeAST>();
    Parser* p = make<Parser>(s, factory);
    return p->compilationUnit();
}

std::vector<AST*> FrontendFixture::parseUnitTrees(const std::string& text) {
    ASTS* l = parseUnit(text);
    return l ? std::vector<AST*>(l->elems.begin(), l->elems.begin() + l->length) : std::vector<AST*>();
}

AST* FrontendFixture::parseExpr(const std::string& text) {
    Scanner* s = make<Scanner>(bytesOf(text + ";"), "");
    Parser* p = make<Parser>(s, make<MakeAST>());
    return p->expr();
}

std::string printTree(AST* tree) {
    std::ostringstream out;
    std::ostream* old = Pretty::setOut(&out);
    tree->print();
    Pretty::setOut(old);
    return out.str();
}

std::string printUnit(const std::vector<AST*>& defs) {
    std::ostringstream out;
    std::ostream* old = Pretty::setOut(&out);
    for (AST* t : defs) {
        t->print();
        if (t->tag == ASTTags::PACKAGE || t->tag == ASTTags::IMPORT) out << ";";
        out << "\n";
    }
    Pretty::setOut(old);
    return out.str();
}

namespace {
std::string nm(Name* n) { return n ? n->toString() : "-"; }

void dumpInto(std::string& s, AST* t);
template <class List>
void dumpList(std::string& s, const List& l) {
    s += "[";
    for (size_t i = 0; i < l.size(); i++) {
        if (i) s += ",";
        dumpInto(s, l[i]);
    }
    s += "]";
}
template <class List>
void dumpTyped(std::string& s, const List& l) {
    dumpList(s, std::vector<AST*>(l.begin(), l.end()));
}

void dumpInto(std::string& s, AST* t) {
    if (!t) {
        s += "null";
        return;
    }
    s += "(" + std::to_string(t->tag);
    if (auto* d = dynamic_cast<Def*>(t)) s += " m" + std::to_string(d->mods);
    if (auto* c = dynamic_cast<ClassDef*>(t)) {
        s += " " + nm(c->name) + " flat=" + nm(c->flatname) + " ";
        dumpInto(s, c->extending);
        dumpList(s, c->implementing);
        dumpInto(s, c->body);
    } else if (auto* f = dynamic_cast<FunDef*>(t)) {
        s += " " + nm(f->name) + " ";
        dumpInto(s, f->dcltyp);
        dumpTyped(s, f->params);
        dumpList(s, f->thrownlist);
        dumpInto(s, f->body);
    } else if (auto* v = dynamic_cast<VarDef*>(t)) {
        s += " " + nm(v->name) + " ";
        dumpInto(s, v->dcltyp);
        dumpInto(s, v->init);
    } else if (auto* sel = dynamic_cast<Select*>(t)) {
        s += " " + nm(sel->name) + " ";
        dumpInto(s, sel->struc);
    } else if (auto* id = dynamic_cast<IdRef*>(t)) {
        s += " " + nm(id->name);
    } else if (auto* b = dynamic_cast<Block*>(t)) {
        s += " m" + std::to_string(b->mods);
        dumpList(s, b->stats);
    } else if (auto* a = dynamic_cast<Apply*>(t)) {
        dumpInto(s, a->fn);
        dumpList(s, a->args);
    } else if (auto* n = dynamic_cast<NewClass*>(t)) {
        dumpInto(s, n->encl);
        dumpInto(s, n->clazz);
        dumpList(s, n->args);
        dumpInto(s, n->def);
    } else if (auto* u = dynamic_cast<Unop*>(t)) {
        dumpInto(s, u->operand);
    } else if (auto* bo = dynamic_cast<Binop*>(t)) {
        dumpInto(s, bo->left);
        dumpInto(s, bo->right);
    } else if (auto* as = dynamic_cast<Assignop*>(t)) {
        dumpInto(s, as->left);
        dumpInto(s, as->right);
    } else if (auto* na = dynamic_cast<NewArray*>(t)) {
        dumpInto(s, na->elemtyp);
        dumpList(s, na->dims);
    } else if (auto* sub = dynamic_cast<Subscript*>(t)) {
        dumpInto(s, sub->struc);
        dumpInto(s, sub->index);
    } else if (auto* lit = dynamic_cast<Literal*>(t)) {
        ConstTyp* c = lit->value();
        switch (t->tag) {
        case ASTTags::LONGLIT: s += " " + std::to_string(c->longValue()); break;
        case ASTTags::FLOATLIT: s += " f" + std::to_string(floatToIntBits(c->floatValue())); break;
        case ASTTags::DOUBLELIT: s += " d" + std::to_string(doubleToLongBits(c->doubleValue())); break;
        case ASTTags::STRINGLIT: s += " \"" + Convert::utf8(c->stringRepr()) + "\""; break;
        default: s += " " + std::to_string(c->intValue()); break;
        }
    } else if (auto* ar = dynamic_cast<Array*>(t)) {
        dumpInto(s, ar->elemtyp);
    } else if (auto* ag = dynamic_cast<Aggregate*>(t)) {
        dumpList(s, ag->elems);
        dumpInto(s, ag->dcltyp);
    } else if (auto* co = dynamic_cast<Conditional*>(t)) {
        dumpInto(s, co->cond);
        dumpInto(s, co->thenpart);
        dumpInto(s, co->elsepart);
    } else if (auto* ty = dynamic_cast<Typeop*>(t)) {
        dumpInto(s, ty->expr);
        dumpInto(s, ty->dcltyp);
    } else if (auto* se = dynamic_cast<Self*>(t)) {
        dumpInto(s, se->encl);
    } else if (auto* w = dynamic_cast<WhileLoop*>(t)) {
        dumpInto(s, w->cond);
        dumpInto(s, w->body);
    } else if (auto* dl = dynamic_cast<DoLoop*>(t)) {
        dumpInto(s, dl->body);
        dumpInto(s, dl->cond);
    } else if (auto* fl = dynamic_cast<ForLoop*>(t)) {
        dumpList(s, fl->e1);
        dumpInto(s, fl->e2);
        dumpList(s, fl->e3);
        dumpInto(s, fl->body);
    } else if (auto* lb = dynamic_cast<Labelled*>(t)) {
        s += " " + nm(lb->label);
        dumpInto(s, lb->stat);
    } else if (auto* br = dynamic_cast<Break*>(t)) {
        s += " " + nm(br->label);
    } else if (auto* cn = dynamic_cast<Continue*>(t)) {
        s += " " + nm(cn->label);
    } else if (auto* r = dynamic_cast<Return*>(t)) {
        dumpInto(s, r->expr);
    } else if (auto* th = dynamic_cast<Throw*>(t)) {
        dumpInto(s, th->expr);
    } else if (auto* ex = dynamic_cast<Exec*>(t)) {
        dumpInto(s, ex->expr);
    } else if (auto* sw = dynamic_cast<Switch*>(t)) {
        dumpInto(s, sw->sel);
        dumpTyped(s, sw->cases);
    } else if (auto* cs = dynamic_cast<Case*>(t)) {
        dumpInto(s, cs->pat);
        dumpList(s, cs->stats);
    } else if (auto* sy = dynamic_cast<Synchronized*>(t)) {
        dumpInto(s, sy->lock);
        dumpInto(s, sy->body);
    } else if (auto* tr = dynamic_cast<Try*>(t)) {
        dumpInto(s, tr->body);
        dumpTyped(s, tr->catchers);
        dumpInto(s, tr->finalizer);
    } else if (auto* pk = dynamic_cast<Package*>(t)) {
        dumpInto(s, pk->pid);
    } else if (auto* im = dynamic_cast<Import*>(t)) {
        dumpInto(s, im->pid);
    }
    s += ")";
}
}  // namespace

std::string dump(AST* tree) {
    std::string s;
    dumpInto(s, tree);
    return s;
}

std::string dumpAll(const std::vector<AST*>& trees) {
    std::string s;
    for (AST* t : trees) s += dump(t) + "\n";
    return s;
}

}  // namespace compiler::test
