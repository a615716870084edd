// The declaration parser: recursive descent over the scanner's tokens for
// what the source model records; expressions and statements are stepped
// over by skipping routines that count brackets of one kind. A fault adds a
// message and the parse goes on where declarations can start again.
//
// Recursion is bounded: past kMaxParseNesting levels of brackets, blocks,
// calls or types the routines step over the rest of the construct by
// counting, so a text of many thousands of "{" cannot exhaust the stack.
#include "ide/editor/completion/JavaParser.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace ide::editor::completion {

namespace {

// Fills the source model from the token stream. Run reads the package clause and the imports, then
// passes types to ParseTypeDeclaration, which calls ParseMember and is called back by it for
// nested types; ParseBlock, ParseLocals and ParseCall go into bodies when the requested level asks
// for it. The routines share the scanner's current token: they start on it and leave the scanner
// on the first token they did not take. They also share the unit, the nesting depth and the
// highest level reached. The stop sets name the tokens at which a skip gives up, so that a missing
// bracket does not swallow the declarations after it.
struct StopSet {
    bool on[256] = {};
    StopSet(std::initializer_list<int> codes) {
        // The listed codes index the table directly, so they must lie between 0 and 255; the range
        // check stands in the lookup alone.
        for (int c : codes) on[c] = true;
    }
    bool operator()(int code) const { return code >= 0 && code < 256 && on[code]; }
};

const StopSet kStopSkipTo{tkEnd,       tkPublic,     tkProtected, tkPrivate, tkAbstract,
                          tkStatic,    tkNative,     tkInterface, tkClass,   tkExtends,
                          tkImplements, tkPackage,   tkImport,    tkVoid};
// "public", "static", "void" and "class" are left out here, because an anonymous or local class
// inside a body may hold them.
const StopSet kStopMethodBody{tkEnd, tkAbstract, tkNative, tkExtends, tkImplements, tkPackage, tkImport};
// Members may be abstract or native, so these two words do not end the skipping of a class body as
// they end that of a method body.
const StopSet kStopClassBody{tkEnd, tkExtends, tkImplements, tkPackage, tkImport};
// Has ";" and statement keywords too, so an argument list without its ")" ends with the statement.
// "class" can be a stop because the scanner reads the one in "Foo.class" as a name.
const StopSet kStopCall{tkEnd,       tkPublic,     tkProtected, tkPrivate, tkAbstract, tkStatic,  tkFinal,
                        tkVolatile,  tkTransient,  tkNative,    tkSynchronized, tkInterface, tkClass, tkExtends,
                        tkImplements, tkPackage,   tkThrows,    tkImport,  tkVoid,     ';',       tkReturn,
                        tkElse,      tkCase,       tkTry,       tkCatch,   tkFinally,  tkIfWhile};

// A closer without a partner, such as ";", gives -1, and the skipping routines then count no
// nesting for it.
int OpenerOf(int closer) {
    switch (closer) {
    case ')': return '(';
    case ']': return '[';
    case '}': return '{';
    default: return -1;
    }
}

uint16_t ModifierOf(int code) {
    switch (code) {
    case tkPublic: return modPublic;
    case tkProtected: return modProtected;
    case tkPrivate: return modPrivate;
    case tkAbstract: return modAbstract;
    case tkStatic: return modStatic;
    case tkFinal: return modFinal;
    case tkVolatile: return modVolatile;
    case tkTransient: return modTransient;
    case tkNative: return modNative;
    case tkSynchronized: return modSynchronized;
    default: return 0;
    }
}

// tkFloat is tested apart from the range that runs from tkBoolean to tkDouble. "void" does not
// count as primitive; ReadTypeName accepts it separately.
bool IsPrimitiveKeyword(int code) {
    return (code >= tkBoolean && code <= tkDouble) || code == tkFloat;
}

class Parser {
public:
    Parser(TJavaScanner& s, TCompilationUnit& u, int level) : s_(s), unit_(u), level_(level) {}

    int Run();

private:
    // Counts one level for as long as the object lives, so it must be a named local of the
    // recursive routine. Exactly kMaxParseNesting levels are entered; the next one sets tooDeep
    // and adds a message. The destructor takes the level back in both cases, so the count stays
    // balanced on an early return.
    struct Depth {
        explicit Depth(Parser& p) : p_(p) {
            tooDeep = ++p_.depth_ > kMaxParseNesting;
            if (tooDeep) p_.Error("Nesting too deep");
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
        bool tooDeep;
    };

    int Tok() const { return s_.Code(); }
    // Tokens must be consumed through here and not by the scanner directly, because
    // EndLineOfDeclaration needs the line of the token being left.
    void Advance() {
        lastLine_ = s_.Line();
        s_.NextToken();
    }
    // The last line of a type or method: the line before the token that
    // follows it, but never before its own closing token (when the next
    // token is on the same line, or the text ends there).
    int32_t EndLineOfDeclaration() const { return std::max(s_.Line() - 1, lastLine_); }
    bool AtEnd() const { return s_.Code() == tkEnd; }
    // The level can rise but not fall, so a later, simpler declaration does not hide that a deeper
    // one was reached.
    void Raise(int r) {
        if (reached_ < r) reached_ = r;
    }
    int32_t Offset() const { return static_cast<int32_t>(s_.Offset()); }

    // "Line(%d): %s at col(%d)"
    void Error(const std::string& message) {
        // A 32-bit number takes at most 11 characters with its sign. to_chars writes no
        // terminating NUL, so the text is cut at the end pointer it returns. The position is that
        // of the current token, where the parse noticed the fault, not where the construct began.
        char num[16];
        std::string text;
        text.reserve(message.size() + 32);
        text += "Line(";
        text.append(num, std::to_chars(num, num + sizeof num, s_.Line()).ptr);
        text += "): ";
        text += message;
        text += " at col(";
        text.append(num, std::to_chars(num, num + sizeof num, s_.Column()).ptr);
        text += ')';
        unit_.Errors.push_back(std::move(text));
    }
    // The code is written as a character, so this is for punctuation tokens and not for keyword
    // codes.
    void ExpectedError(int c) {
        std::string m = "Expected \"";
        m.push_back(static_cast<char>(c));
        m += "\"";
        Error(m);
    }

    std::string ReadDottedName();
    std::string ReadTypeName();
    std::string ReadDeclaredType();
    void SkipTypeArguments();
    void ReadNameList(std::vector<std::string>& names);
    uint16_t ReadModifiers();
    void ReadDims(std::string& text);
    bool ReadDimsQuiet(std::string& text);
    // True when the token was found (and consumed).
    bool Expect(int c);
    void SkipSemicolons() {
        while (Tok() == ';') Advance();
    }

    // With `consume` false the closing token stays current, which is the state ParseCall has to
    // leave for its callers.
    bool SkipFlat(int c, const StopSet& stops, bool consume);
    bool SkipTo(int c);
    void SkipToFieldEnd();
    void SkipMethodBody(int c);
    void SkipClassBody();

    void ParseTypeDeclaration(TType* owner, int level, uint16_t inherited, bool skipped);
    void ParseMember(TType* type, uint16_t defaults, int level);
    void ParseBlock(TMethod* method, int level);
    void ParseLocals(TMethod* method, const std::string& typeText, int level);
    void ParseCall(const std::string& name, int level, bool isNew);
    void ParseInitializerCall(int level);

    // The type text must be complete, with its "[]" parts, because IsPrimitive is worked out from
    // it here and not again later.
    std::unique_ptr<TField> MakeField(const std::string& name, const std::string& type) {
        auto f = std::make_unique<TField>();
        f->ElementName = name;
        f->TypeName = type;
        f->IsPrimitive = IsPrimitiveTypeName(type) ? 1 : 0;
        return f;
    }
    // The method's list takes ownership of the original, so the unit's flat list gets an object of
    // its own. Call this before the original is moved away. The end line and end offset are not
    // copied.
    void AddVariableCopy(const TField& f) {
        auto copy = MakeField(f.ElementName, f.TypeName);
        copy->Modifiers = f.Modifiers;
        copy->StartLine = f.StartLine;
        copy->StartOffset = f.StartOffset;
        copy->EndColumn = f.EndColumn;
        unit_.AllVariables.Add(std::move(copy));
    }

    TJavaScanner& s_;
    TCompilationUnit& unit_;
    int level_;
    int reached_ = 0;
    // One count for all guarded routines, so mixed nesting of types, blocks, calls and brackets
    // adds up.
    int depth_ = 0;
    int32_t lastLine_ = 0;  // line of the token before the current one
};

// Answers an empty string and consumes nothing when no name stands here, so a calling loop must
// make progress by other means.
std::string Parser::ReadDottedName() {
    if (Tok() != tkIdentifier) return {};
    std::string name = s_.Text();
    if (unit_.StripNestedPrefix) {
        auto p = name.rfind('$');
        // Cuts up to the last "$" of the first component: "Outer$Mid$Inner" becomes "Inner".
        // Components after a dot are added as they stand.
        if (p != std::string::npos) name.erase(0, p + 1);
    }
    for (;;) {
        Advance();
        if (Tok() != '.') break;
        Advance();
        // The dot is already consumed at this point. For "java.util.*" the answer is "java.util"
        // with "*" as the current token, which is what Run tests for after an import name.
        if (Tok() != tkIdentifier) break;
        name += '.';
        name += s_.Text();
    }
    return name;
}

// Type arguments and type parameters ("<K, V extends Comparable<V>>") are
// stepped over: the model keeps the raw name of a type.
void Parser::SkipTypeArguments() {
    if (Tok() != '<') return;
    int depth = 0;
    do {
        int t = Tok();
        // An unclosed "<" ends here with the token left for the caller, so the braces and
        // semicolons that hold the declaration together are not lost.
        if (t == tkEnd || t == '{' || t == '}' || t == ';') return;
        // The scanner gives punctuation one character at a time, so ">>" closes two levels: "<V
        // extends Comparable<V>>" counts 1, 2, 1, 0.
        if (t == '<') ++depth;
        else if (t == '>') --depth;
        Advance();
    } while (depth > 0);
}

// A type where only a type can stand (a declaration, "new"): its type
// arguments are stepped over, also those of an enclosing type ("Map<K, V>.Entry").
std::string Parser::ReadDeclaredType() {
    std::string name = ReadTypeName();
    if (name.empty() || IsPrimitiveTypeName(name) || name == "void") return name;
    SkipTypeArguments();
    // "Map<K, V>.Entry" comes in as "Map", then the arguments are stepped over, then ".Entry" is
    // added, which makes "Map.Entry".
    while (Tok() == '.') {
        Advance();
        if (Tok() != tkIdentifier) break;
        name += '.' + ReadDottedName();
        SkipTypeArguments();
    }
    return name;
}

// Does not look at "<", since inside a statement it may be a comparison; where a type is certain,
// ReadDeclaredType steps over the arguments. An empty answer means that no token was taken.
std::string Parser::ReadTypeName() {
    int t = Tok();
    if (t == tkIdentifier) return ReadDottedName();
    if (t == tkVoid || IsPrimitiveKeyword(t)) {
        std::string text = s_.Text();
        Advance();
        return text;
    }
    return {};
}

void Parser::ReadNameList(std::vector<std::string>& names) {
    for (;;) {
        std::string n = ReadDeclaredType();
        // An empty name is dropped, but the loop goes on after a comma, so "A, , B" still gives
        // both names.
        if (!n.empty()) names.push_back(std::move(n));
        if (Tok() != ',') break;
        Advance();
    }
}

uint16_t Parser::ReadModifiers() {
    uint16_t mods = 0;
    for (;;) {
        // Relies on the modifier codes forming one run from tkPublic to tkSynchronized. The codes
        // for "class" and "interface" must stay outside it, or the word that starts a type would
        // be taken as a modifier.
        if (Tok() >= tkPublic && Tok() <= tkSynchronized) {
            mods |= ModifierOf(Tok());
            Advance();
        } else if (Tok() == tkOther && s_.Text() == "@") {
            // An annotation stands among the modifiers; "@interface" declares a type.
            Advance();
            // In "@interface X" the "@" is consumed and "interface" stays current, so the caller
            // goes on to parse an ordinary interface.
            if (Tok() != tkIdentifier) break;
            ReadDottedName();
            if (Tok() == '(') {
                Advance();
                SkipTo(')');
            }
        } else {
            break;
        }
    }
    return mods;
}

void Parser::ReadDims(std::string& text) {
    while (Tok() == '[') {
        Advance();
        if (Tok() == tkNumber) Advance();
        if (Tok() == ']')
            Advance();
        else
            Error("Expected ]");
        // Added even after the message about a missing "]", so the type keeps its array dimension.
        text += "[]";
    }
}

// For statements, where "[" may just as well be an index. "a[i] = 1" fails at "i" without a
// message; "a[0] = 1" passes, and ParseLocals then finds "=" instead of a name and records
// nothing. On false, dimensions read before the failure remain in the text.
bool Parser::ReadDimsQuiet(std::string& text) {
    while (Tok() == '[') {
        Advance();
        if (Tok() == tkNumber) Advance();
        if (Tok() != ']') return false;
        Advance();
        text += "[]";
    }
    return true;
}

// A missing token is reported and then searched for further on, so the answer can be true after a
// message. On false the scanner stands on the stop token, which is left for the caller.
bool Parser::Expect(int c) {
    if (Tok() == c) {
        Advance();
        return true;
    }
    ExpectedError(c);
    return SkipTo(c);
}

// Steps over the rest of a construct by counting its brackets (no recursion).
bool Parser::SkipFlat(int c, const StopSet& stops, bool consume) {
    int open = OpenerOf(c);
    long nested = 0;
    for (;;) {
        int t = Tok();
        // The opening bracket has been consumed by the caller, so the first closer at count 0 is
        // the one sought. For the rest "a ( b ) )" the count goes to 1, back to 0, and the second
        // ")" ends the skip.
        if (t == c) {
            if (nested == 0) {
                if (consume) Advance();
                return true;
            }
            --nested;
        } else if (stops(t)) {
            Error("Syntax error");
            return false;
        } else if (t == open) {
            ++nested;
        }
        Advance();
    }
}

// Takes the closer as well. The closer is tested before the stop set, and a stop token is left in
// place for the caller to carry on from.
bool Parser::SkipTo(int c) {
    Depth d(*this);
    if (d.tooDeep) return SkipFlat(c, kStopSkipTo, true);
    int open = OpenerOf(c);
    while (Tok() != c) {
        int t = Tok();
        if (kStopSkipTo(t)) {
            Error("Syntax error");
            return false;
        }
        Advance();
        // The inner result is not needed: if the inner call ended at a stop token, this loop meets
        // the same token and ends too, adding one message per open level.
        if (t == open) SkipTo(c);
    }
    Advance();
    return true;
}

// Until ";" or "," (not consumed).
void Parser::SkipToFieldEnd() {
    while (Tok() != ';' && Tok() != ',') {
        int t = Tok();
        if (kStopSkipTo(t)) {
            Error("Syntax error");
            return;
        }
        // The token is remembered and then consumed, because the skipping routines expect to start
        // behind the opening bracket. In "a = f(1, 2), b" the comma in the brackets is thus
        // stepped over and the second one ends the field. Braces go to SkipMethodBody since an
        // anonymous class may contain words at which SkipTo stops.
        Advance();
        if (t == '(')
            SkipTo(')');
        else if (t == '{')
            SkipMethodBody('}');
    }
}

void Parser::SkipMethodBody(int c) {
    Depth d(*this);
    if (d.tooDeep) {
        SkipFlat(c, kStopMethodBody, true);
        return;
    }
    int open = c == ')' ? '(' : c == '}' ? '{' : -1;
    while (Tok() != c) {
        int t = Tok();
        if (kStopMethodBody(t)) {
            Error("Syntax error");
            return;
        }
        if (t == tkClass || t == tkInterface) {
            ParseTypeDeclaration(&unit_, levelTypes, 0, true);
            // The declaration has consumed its own braces, so they must not be counted again here.
            continue;
        }
        Advance();
        if (t == open) SkipMethodBody(c);
    }
    Advance();
}

// Needs no depth guard of its own, as its caller ParseTypeDeclaration holds one for the type.
// Nested types are run through only for their names.
void Parser::SkipClassBody() {
    while (Tok() != '}') {
        int t = Tok();
        if (kStopClassBody(t)) {
            Error("Syntax error");
            return;
        }
        if (t == tkClass || t == tkInterface) {
            ParseTypeDeclaration(&unit_, levelTypes, 0, true);
            continue;
        }
        Advance();
        if (t == '{') SkipTo('}');
    }
    Advance();
}

// `inherited` holds modifiers to add: those ParseMember has already consumed, together with the
// defaults of an enclosing interface. With `skipped` the type is read over and just its name is
// noted in the unit.
void Parser::ParseTypeDeclaration(TType* owner, int level, uint16_t inherited, bool skipped) {
    Depth d(*this);
    uint16_t mods = ReadModifiers() | inherited;
    // Taken after the modifiers, so the start is the word "class" or "interface" itself.
    int32_t line = s_.Line();
    int32_t offset = Offset();
    int t = Tok();
    if (t != tkClass && t != tkInterface) {
        Error("expected 'class' or 'interface'");
        // Steps over at least one token before looking, so the caller's loop cannot stall on the
        // same one.
        do Advance();
        while (!AtEnd() && Tok() != tkClass && Tok() != tkInterface);
        SkipSemicolons();
        return;
    }
    bool isClass = t == tkClass;
    Advance();
    std::string name = ReadDottedName();
    SkipTypeArguments();
    std::unique_ptr<TType> made;
    if (isClass) {
        auto c = std::make_unique<TClass>();
        // Stands until an "extends" clause replaces it. "Object" itself gets no superclass, which
        // would otherwise be itself.
        if (name != "Object") c->SuperclassName = "Object";
        made = std::move(c);
    } else {
        made = std::make_unique<TInterface>();
    }
    TType* type = made.get();
    type->StartLine = line;
    type->StartOffset = offset;
    type->ElementName = name;
    type->QualifiedName = name;
    type->Modifiers = mods;
    // A kept type belongs to its owner from here on; one not kept stays with `made` until the
    // routine returns. `type` is therefore valid to the end in both cases.
    bool kept = !skipped && !d.tooDeep;
    if (kept)
        owner->Members.Add(std::move(made));
    else
        unit_.SkippedTypeNames.push_back(name);

    if (isClass) {
        auto* c = static_cast<TClass*>(type);
        if (Tok() == tkExtends) {
            c->HeaderStartLine = s_.Line();
            c->HeaderStartColumn = s_.Column();
            Advance();
            c->SuperclassName = ReadDeclaredType();
            // The current token is now the one after the name, so the header range ends where the
            // next token begins.
            c->HeaderEndLine = s_.Line();
            c->HeaderEndColumn = s_.Column();
        }
        if (Tok() == tkImplements) {
            // Scanner lines start at 1, so 0 means that no "extends" was seen. With both clauses
            // the range runs from "extends" to behind the last interface.
            if (c->HeaderStartLine == 0) {
                c->HeaderStartLine = s_.Line();
                c->HeaderStartColumn = s_.Column();
            }
            Advance();
            ReadNameList(c->Interfaces);
            c->HeaderEndLine = s_.Line();
            c->HeaderEndColumn = s_.Column();
        }
    } else if (Tok() == tkExtends) {
        auto* i = static_cast<TInterface*>(type);
        i->HeaderStartLine = s_.Line();
        i->HeaderStartColumn = s_.Column();
        Advance();
        ReadNameList(i->ExtendedInterfaces);
        i->HeaderEndLine = s_.Line();
        i->HeaderEndColumn = s_.Column();
    }

    Expect('{');
    if (!AtEnd()) Raise(levelTypes);
    if (d.tooDeep) {
        SkipFlat('}', kStopClassBody, true);
    } else if (level < levelMembers) {
        SkipClassBody();
    } else {
        // Interface members are public and abstract without saying so. ParseMember uses the
        // abstract bit to expect ";" in place of a body.
        uint16_t defaults = isClass ? 0 : static_cast<uint16_t>(modPublic | modAbstract);
        // Interface members are read at levelMembers whatever was requested, so ParseCall records
        // no calls from their constants' initialisers.
        int memberLevel = isClass ? level : levelMembers;
        for (;;) {
            int k = Tok();
            // These words cannot begin a member. Leaving them current lets Expect below report the
            // missing "}".
            if (k == '}' || k == tkEnd || k == tkPackage || k == tkImport || k == tkExtends || k == tkImplements) break;
            int64_t before = s_.Offset();
            ParseMember(type, defaults, memberLevel);
            if (s_.Offset() == before && Tok() == k) Advance();  // always make progress
        }
        Expect('}');
    }
    type->EndLine = EndLineOfDeclaration();
    type->EndOffset = Offset();
    SkipSemicolons();
}

void Parser::ParseInitializerCall(int level) {
    // After "=": a call or construction that starts the initialiser.
    Advance();
    bool isNew = false;
    if (Tok() == tkNew) {
        isNew = true;
        Advance();
    }
    if (Tok() == tkIdentifier) {
        std::string name = isNew ? ReadDeclaredType() : ReadTypeName();
        // ParseCall stops on the closing ")", and the caller's SkipToFieldEnd steps over it with
        // the rest. In "x = f(1) + g(2)" f is therefore recorded and g is not.
        if (Tok() == '(') ParseCall(name, level, isNew);
    }
}

// Reads the modifiers and the type first and decides by what follows: "(" makes a method or
// constructor, anything else a field list.
void Parser::ParseMember(TType* type, uint16_t defaults, int level) {
    uint16_t mods = ReadModifiers();
    if (Tok() == tkClass || Tok() == tkInterface) {
        ParseTypeDeclaration(type, level, static_cast<uint16_t>(mods | defaults), false);
        return;
    }
    int32_t line = s_.Line();
    int32_t offset = Offset();
    // The body is stepped over at every level, and the block enters the model as a method with a
    // made-up name.
    if (mods == modStatic && Tok() == '{') {
        Advance();
        SkipTo('}');
        auto m = std::make_unique<TMethod>();
        m->ElementName = "<static initializer>";
        m->TypeName = "void";
        m->ReturnsVoid = 1;
        m->IsInitializer = 1;
        m->StartLine = line;
        m->StartOffset = offset;
        m->EndOffset = Offset();
        m->EndLine = EndLineOfDeclaration();
        type->Members.Add(std::move(m));
        return;
    }
    SkipTypeArguments();  // a generic method's type parameters
    std::string typeText = ReadDeclaredType();
    ReadDims(typeText);
    std::string name, memberType;
    // A "(" right after the first name means there was no return type, so "Foo(int a)" is a
    // constructor and its type text is really its name.
    if (Tok() == '(') {
        name = typeText;
        memberType = "<constructor>";
    } else {
        name = ReadDottedName();
        memberType = typeText;
        ReadDims(memberType);
    }

    if (Tok() == '(') {
        auto made = std::make_unique<TMethod>();
        TMethod* m = made.get();
        m->StartLine = line;
        m->StartOffset = offset;
        m->ElementName = name;
        m->Modifiers = mods;
        // Entered into the model before parameters and body are read, so the method is kept even
        // when a fault cuts them short. `m` stays valid because the object itself does not move.
        type->Members.Add(std::move(made));
        Advance();
        if (Tok() != ')') {
            for (;;) {
                uint16_t pm = ReadModifiers();
                std::string pt = ReadDeclaredType();
                ReadDims(pt);
                std::string pn = ReadDottedName();
                // Dimensions may also follow the name: "String args[]" gets the type "String[]".
                ReadDims(pt);
                auto p = MakeField(pn, pt);
                p->Modifiers = pm;
                // Parameters carry the line of their method, not their own, and offset 0.
                p->StartLine = m->StartLine;
                p->StartOffset = 0;
                AddVariableCopy(*p);
                m->Parameters.Add(std::move(p));
                if (Tok() != ',') break;
                Advance();
            }
        }
        Expect(')');
        m->TypeName = memberType;
        m->ReturnsVoid = memberType == "void" ? 1 : 0;
        if (Tok() == tkThrows) {
            Advance();
            // The exception names are read just to get past them.
            std::vector<std::string> dropped;
            ReadNameList(dropped);
        }
        if (((mods | defaults) & (modNative | modAbstract)) == 0) {
            // A body whose "{" is not found before the next declaration is
            // not entered, so the members that follow stay members.
            if (Expect('{')) {
                if (!AtEnd()) Raise(levelMembers);
                if (level < levelLocals)
                    SkipMethodBody('}');
                else
                    ParseBlock(m, level);
            }
        } else {
            Expect(';');
        }
        SkipSemicolons();
        m->EndOffset = Offset();
        m->EndLine = EndLineOfDeclaration();
        return;
    }

    // Fields: one or more declarators.
    auto tail = [&](std::unique_ptr<TField> f) -> TField* {
        if (Tok() == '=') ParseInitializerCall(level);
        SkipToFieldEnd();
        f->EndOffset = Offset();
        f->EndLine = s_.Line();
        // A declarator without a name is read over but not entered; the null answer keeps `last`
        // on the one before.
        if (f->ElementName.empty()) return nullptr;
        TField* kept = f.get();
        type->Members.Add(std::move(f));
        return kept;
    };
    auto make = [&](const std::string& n, const std::string& t) {
        auto f = MakeField(n, t);
        f->StartLine = line;
        f->StartOffset = offset;
        f->Modifiers = mods;
        return f;
    };
    TField* last = tail(make(name, memberType));
    while (Tok() == ',') {
        Advance();
        std::string n = ReadDottedName();
        // Each further declarator starts from the bare type again: in "int a[], b" a is "int[]"
        // and b is "int".
        std::string t = typeText;
        ReadDims(t);
        if (TField* f = tail(make(n, t))) last = f;
    }
    Expect(';');
    // The last named field reaches past the ";" to the next token, while earlier ones end at their
    // comma.
    if (last) last->EndOffset = Offset();
    SkipSemicolons();
}

// Starts behind the "{" and takes the matching "}". Nested blocks add to the same method, so its
// locals form one flat list without scopes.
void Parser::ParseBlock(TMethod* method, int level) {
    Raise(levelLocals);
    Depth d(*this);
    if (d.tooDeep) {
        SkipFlat('}', kStopMethodBody, true);
        return;
    }
    bool isNew = false;
    while (Tok() != '}') {
        int t = Tok();
        if (kStopMethodBody(t)) {
            Error("Syntax error");
            return;
        }
        if (t == tkIdentifier || IsPrimitiveKeyword(t)) {
            std::string typeText = ReadTypeName();
            // A name followed by "(" is a call. For anything else ParseLocals decides, and it
            // records nothing unless another name follows, so "x = 1" passes through.
            if (Tok() == '(')
                ParseCall(typeText, level, isNew);
            else
                ParseLocals(method, typeText, level);
            // "new" marks just the name that directly follows it.
            isNew = false;
        } else if (t == tkClass || t == tkInterface) {
            ParseTypeDeclaration(&unit_, levelTypes, 0, true);
        } else if (t == '{') {
            Advance();
            ParseBlock(method, level);
        } else if (t == tkNew) {
            isNew = true;
            Advance();
        } else {
            isNew = false;
            Advance();
        }
    }
    Advance();
}

void Parser::ParseLocals(TMethod* method, const std::string& typeText, int level) {
    std::string base = typeText;
    if (!ReadDimsQuiet(base)) return;
    while (Tok() == tkIdentifier) {
        int32_t line = s_.Line();
        int32_t column = s_.Column();
        std::string name = ReadDottedName();
        std::string type = base;
        if (!ReadDimsQuiet(type)) return;
        auto f = MakeField(name, type);
        f->StartLine = line;
        // For a local this field holds the column of the name, not an offset in the text.
        // EndColumn is that of the token after the name.
        f->StartOffset = column;
        f->EndColumn = s_.Column();
        f->Modifiers = modPrivate;
        AddVariableCopy(*f);
        method->Locals.Add(std::move(f));
        if (Tok() == '=') {
            ParseInitializerCall(level);
            SkipToFieldEnd();
        }
        if (Tok() != ',') return;
        Advance();
    }
}

// Starts on "(" and leaves the closing ")" current; a call cut short leaves its stop token
// instead. Below levelCalls the arguments are read in the same way but nothing is recorded.
void Parser::ParseCall(const std::string& name, int level, bool isNew) {
    Depth d(*this);
    if (d.tooDeep) {
        Advance();
        SkipFlat(')', kStopCall, false);
        return;
    }
    bool record = level >= levelCalls;
    TMethodCall* call = nullptr;
    if (record) {
        Raise(levelCalls);
        auto c = std::make_unique<TMethodCall>();
        c->CallName = name;
        c->StartLine = s_.Line();
        c->StartColumn = s_.Column();
        c->IsNew = isNew ? 1 : 0;
        TMethodCallParamPos first;
        first.StartLine = c->StartLine;
        first.StartColumn = c->StartColumn;
        c->Params.reserve(4);
        c->Params.push_back(first);
        // Inner calls add to MethodCalls while this one is still open. The list holds owning
        // pointers, so its growth does not move the call. An outer call also comes before the
        // calls in its arguments.
        call = c.get();
        unit_.MethodCalls.push_back(std::move(c));
    }
    // The last parameter and the call end at the same position.
    auto close = [&](int32_t line, int32_t column) {
        if (!record) return;
        call->Params.back().EndLine = call->EndLine = line;
        call->Params.back().EndColumn = call->EndColumn = column;
    };
    Advance();
    for (;;) {
        int t = Tok();
        if (t == tkEnd) {
            close(s_.Line(), s_.Column() + 1);
            Error("Syntax error");
            return;
        }
        if (t == tkIdentifier) {
            std::string inner = ReadTypeName();
            if (Tok() == '(') {
                ParseCall(inner, level, isNew);
                // Past the inner call's ")"; a call cut short leaves its stop token.
                if (Tok() == ')') Advance();
            }
            isNew = false;
            continue;
        }
        if (kStopCall(t)) {
            close(s_.Line(), s_.Column());
            Error("Syntax error");
            return;
        }
        switch (t) {
        // A bracketed part of an argument is stepped over whole, so its commas start no new
        // parameter and calls inside it are not recorded.
        case '(':
            Advance();
            SkipTo(')');
            break;
        case '[':
            Advance();
            SkipTo(']');
            break;
        case '{':
            Advance();
            SkipMethodBody('}');
            break;
        case ')':
            close(s_.Line(), s_.Column());
            return;
        case ',':
            // With "(" at column 5, a comma at 7 and ")" at 10, the first parameter runs from 5 to
            // 7 and the second from 8 to 10. A call without arguments still has one entry.
            if (record) {
                call->Params.back().EndLine = s_.Line();
                call->Params.back().EndColumn = s_.Column();
                TMethodCallParamPos next;
                next.StartLine = s_.Line();
                next.StartColumn = s_.Column() + 1;
                call->Params.push_back(next);
            }
            isNew = false;
            Advance();
            break;
        case tkNew:
            isNew = true;
            Advance();
            break;
        default:
            isNew = false;
            Advance();
            break;
        }
    }
}

int Parser::Run() {
    reached_ = 0;
    if (Tok() == tkPackage) {
        int32_t line = s_.Line();
        Advance();
        unit_.PackageName = ReadDottedName();
        Expect(';');
        unit_.PackageLine = line;
    }
    // Imports alone are no text after the package clause.
    if (!AtEnd() && Tok() != tkImport) reached_ = levelImports;
    if (level_ > levelPackage) {
        while (Tok() == tkImport) {
            TImport imp;
            imp.Line = s_.Line();
            Advance();
            imp.Name = ReadDottedName();
            if (Tok() == '*') {
                // ReadDottedName has already taken the dot before the "*", so it is put back here.
                imp.Name += ".*";
                Advance();
            }
            unit_.Imports.push_back(std::move(imp));
            Expect(';');
        }
        if (!AtEnd()) Raise(levelImports);
        if (level_ > levelImports) {
            while (!AtEnd()) {
                int64_t before = s_.Offset();
                int k = Tok();
                ParseTypeDeclaration(&unit_, level_, 0, false);
                if (s_.Offset() == before && Tok() == k) Advance();
            }
        }
    }
    return reached_;
}

}  // namespace

// Adds to the lists of the unit and clears none of them, so it should be given a fresh unit.
int ParseCompilationUnit(TJavaScanner& scanner, TCompilationUnit& unit, int requestedLevel) {
    Parser p(scanner, unit, requestedLevel);
    return p.Run();
}

}  // namespace ide::editor::completion
