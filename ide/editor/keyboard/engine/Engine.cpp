// The keyboard engine: keymaps of named scopes binding keys (and two-key
// sequences) to command calls, the stack of entered scopes, the stack of
// temporary scopes the IDE pushes, and the command table the IDE defines.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/editor/keyboard/KbdEngine.h"
#include "ide/editor/keyboard/KbdLayout.h"

namespace {

// Turns keymap text into tables of key bindings, one set per scope, and answers key lookups from
// them. INITKBDMAC hands out the operation table. DefineCommands then fills the command table and
// reads the default keymap against it, in that order, because a line naming an unknown command is
// dropped. BindingOf picks a record for a key, and RunCommand runs the calls of the action a
// record points at. A call holds an index into the command table, so keymap and table belong
// together. All state sits in the globals below, without locks.
struct Call {
    size_t command;             // index into the command table
    std::vector<int32_t> args;  // integer arguments
    std::string text;           // a text argument (passed as the handler's argument)
    bool hasText = false;
};

struct Action {
    std::vector<Call> calls;
};

struct Binding {
    // record.command is a raw pointer to the Action that the shared pointer below keeps alive, so
    // the two have to be set together.
    KbdBinding record{};
    std::shared_ptr<Action> action;            // ordinary binding
    std::map<uint32_t, Binding>* prefix = nullptr;  // first key of a two-key binding
};

struct Scope {
    std::map<uint32_t, Binding> keys;
    // Second-key tables by first key. Each sits on the heap, so the raw pointers in
    // Binding::prefix stay good when the Keymap is moved into gKeymap.
    std::map<uint32_t, std::unique_ptr<std::map<uint32_t, Binding>>> prefixes;
};

struct Keymap {
    std::map<std::string, Scope> scopes;  // by lower-case name
    // Command name -> the keys of its first single-command binding.
    std::map<std::string, std::pair<uint32_t, uint32_t>> keysOfCommand;
};

struct Command {
    std::string name;
    KbdCommandHandler handler;
    uintptr_t argument;
};

const KbdServices* gServices = nullptr;
std::string gDefaultText;
Keymap gKeymap;
std::vector<Command> gCommands;
// A name is here at most once, since EnterScope removes an earlier entry before it appends.
std::vector<std::string> gEntered;                     // entered scopes, innermost last
std::map<std::string, KbdKeyHandler> gDefaultHandlers;  // by lower-case name
// Topmost last. The descriptors belong to the caller and are read on each lookup that reaches
// them, so they must stay valid until popped or removed.
std::vector<KbdScopeDescriptor*> gTemp;
// Set between the two keys of a sequence: the table in which the next BindingOf looks up the
// second key.
std::map<uint32_t, Binding>* gPending = nullptr;
// Holds results that have no Binding of their own. The next such lookup overwrites it, so a record
// from BindingOf has to be used before BindingOf is called again.
KbdBinding gScratch{};
// Actions of parsed command names, kept as long as the command table.
std::map<std::string, std::unique_ptr<Action>> gParsed;
KbdOperations gOps{};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares without case from the front, so the first of two commands with the same name wins; -1
// when there is none.
int FindCommand(const std::string& name) {
    for (size_t i = 0; i < gCommands.size(); ++i)
        if (Lower(gCommands[i].name) == Lower(name)) return static_cast<int>(i);
    return -1;
}

// Answers "handled" for the first key of a sequence; the real work, setting gPending, was done by
// BindingOf when it returned this record.
int PrefixKey(int, void*, uint32_t, void*) { return 1; }
int Swallow(int, void*, uint32_t, void*) { return 1; }

// ---- key names ----

struct NamedKey {
    const char* name;
    int vk;
    // Adds KBD_KEYPAD to the code, which is all that tells KP_Enter from Enter: both are virtual
    // key 13.
    bool keypad;
};
constexpr NamedKey kNamedKeys[] = {
    {"Backspace", 8, false}, {"Tab", 9, false},      {"Enter", 13, false},     {"Return", 13, false},
    {"Pause", 19, false},    {"Esc", 27, false},     {"Escape", 27, false},    {"PgUp", 33, false},
    {"PgDn", 34, false},     {"End", 35, false},     {"Home", 36, false},      {"Left", 37, false},
    {"Up", 38, false},       {"Right", 39, false},   {"Down", 40, false},      {"Ins", 45, false},
    {"Del", 46, false},      {"KP_Enter", 13, true}, {"KP_Multiply", 106, true}, {"KP_Add", 107, true},
    {"KP_Subtract", 109, true}, {"KP_Divide", 111, true}, {"KP_Up", 38, true}, {"KP_Down", 40, true},
    {"KP_Left", 37, true},   {"KP_Right", 39, true}, {"KP_Home", 36, true},    {"KP_End", 35, true},
    {"KP_PgUp", 33, true},   {"KP_PgDn", 34, true},  {"KP_Ins", 45, true},     {"KP_Del", 46, true},
    {"Space", ' ', false},
};

// "Ctrl+Shift+F5", "Alt+x", "Ctrl+K", "{": the key code, 0 when unknown.
uint32_t ParseKey(const std::string& text) {
    bool shift = false, ctrl = false, alt = false;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        // A plus at the very start or end is the key itself, not a separator: "Ctrl++" loses
        // "Ctrl" and leaves "+".
        if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size()) break;
        std::string mod = Lower(rest.substr(0, plus));
        if (mod == "shift")
            shift = true;
        else if (mod == "ctrl")
            ctrl = true;
        else if (mod == "alt")
            alt = true;
        else
            break;
        rest = rest.substr(plus + 1);
    }
    uint32_t bits = (shift ? KBD_SHIFT : 0) | (ctrl ? KBD_CTRL : 0) | (alt ? KBD_ALT : 0);
    for (const NamedKey& k : kNamedKeys)
        if (Lower(rest) == Lower(k.name)) {
            // Space follows the character rules and not those of the named keys: plain it is 0x20
            // without KBD_VIRTUAL, with Ctrl it is 0x100020.
            if (k.vk == ' ') return kbd::KeyCodeOfCharKey(' ', shift, ctrl, alt);
            return KBD_VIRTUAL | static_cast<uint32_t>(k.vk) | (k.keypad ? KBD_KEYPAD : 0) | bits;
        }
    if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f') && std::isdigit(static_cast<unsigned char>(rest[1]))) {
        int n = std::atoi(rest.c_str() + 1);
        // F1 is virtual key 112, so F5 gives 111 + 5 = 116.
        if (n >= 1 && n <= 24) return KBD_VIRTUAL | static_cast<uint32_t>(111 + n) | bits;
    }
    if (rest.size() == 1) {
        int c = static_cast<unsigned char>(rest[0]);
        int vk = kbd::VkOfChar(c);
        if (!vk) return 0;
        bool letter = std::isalpha(c) != 0;
        // A symbol on the shifted half of its key implies Shift: "Ctrl+{" becomes key 219 with
        // Ctrl and Shift, 0xD000DB. Letters are left out, so "Ctrl+K" and "Ctrl+k" both give the
        // control character 11.
        bool needsShift = !letter && kbd::CharOfVk(vk, true) == c && kbd::CharOfVk(vk, false) != c;
        if (!ctrl && !alt) return static_cast<uint32_t>(c);  // a character as typed
        return kbd::KeyCodeOfCharKey(vk, shift || needsShift, ctrl, alt);
    }
    return 0;
}

// ---- keymap text ----

std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        // A backslash takes the following character with it, so an escaped quote does not end the
        // token.
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            // Blanks inside parentheses do not split, and quoted text is skipped whole, so a
            // parenthesis within quotes does not disturb the depth.
            int depth = 0;
            while (i < line.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(line[i])))) {
                if (line[i] == '(') ++depth;
                if (line[i] == ')') --depth;
                if (line[i] == '"') {
                    ++i;
                    while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
                }
                ++i;
            }
        }
        // An unclosed quote or a backslash at the end of the line moves i past the end, hence the
        // clamp.
        out.push_back(line.substr(start, std::min(i, line.size()) - start));
    }
    return out;
}

// "Name", "Name(3)", "Name(\"text\")": false when the command is unknown.
bool ParseCall(const std::string& text, Call& call) {
    size_t paren = text.find('(');
    std::string name = text.substr(0, paren);
    int index = FindCommand(name);
    if (index < 0) return false;
    call.command = static_cast<size_t>(index);
    if (paren != std::string::npos && text.back() == ')') {
        std::string inner = text.substr(paren + 1, text.size() - paren - 2);
        if (!inner.empty() && inner[0] == '"') {
            std::string s;
            // Runs from behind the opening quote to before the last character, which is taken as
            // the closing quote.
            for (size_t i = 1; i + 1 < inner.size(); ++i) {
                // The bound keeps an escape from swallowing the closing quote. Characters other
                // than n, r and t stand for themselves after a backslash.
                if (inner[i] == '\\' && i + 2 < inner.size()) {
                    ++i;
                    s += inner[i] == 'n' ? '\n' : inner[i] == 'r' ? '\r' : inner[i] == 't' ? '\t' : inner[i];
                } else {
                    s += inner[i];
                }
            }
            call.text = s;
            call.hasText = true;
        } else if (inner.size() == 3 && inner[0] == '\'' && inner[2] == '\'') {
            // A quoted character is passed as its code: 'A' gives 65.
            call.args.push_back(static_cast<unsigned char>(inner[1]));
        } else if (!inner.empty()) {
            const char* end = nullptr;
            long v = gServices->TextToInteger(inner.c_str(), &end, 0);
            call.args.push_back(static_cast<int32_t>(v));
        }
    }
    return true;
}

// Lines: "[scope]", "# comment", "key [key2] = Command Command(arg) ...".
Keymap ParseKeymap(const std::string& text) {
    Keymap map;
    // Lines ahead of the first "[scope]" go to "system". The pointer stays good while scopes are
    // added, because std::map does not move its elements.
    Scope* scope = &map.scopes["system"];
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        // The trimming below also takes the \r of a CRLF line; otherwise a scope header would not
        // end in ']'.
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        if (line[0] == '[' && line.back() == ']') {
            scope = &map.scopes[Lower(line.substr(1, line.size() - 2))];
            continue;
        }
        // The blanks are part of the separator, so the equals key can be bound too: "Ctrl+= =
        // Name" splits behind "Ctrl+=".
        size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::vector<std::string> keys = SplitBlanks(line.substr(0, eq));
        std::vector<std::string> calls = SplitBlanks(line.substr(eq + 3));
        if (keys.empty() || keys.size() > 2 || calls.empty()) continue;
        auto action = std::make_shared<Action>();
        bool ok = true;
        for (const std::string& c : calls) {
            Call call;
            if (!ParseCall(c, call)) ok = false;
            action->calls.push_back(call);
        }
        uint32_t k1 = ParseKey(keys[0]);
        uint32_t k2 = keys.size() == 2 ? ParseKey(keys[1]) : 0;
        // A line is bound whole or not at all: one unknown command or key drops it.
        if (!ok || !k1 || (keys.size() == 2 && !k2)) continue;
        std::map<uint32_t, Binding>* into = &scope->keys;
        if (k2) {
            auto& table = scope->prefixes[k1];
            if (!table) table = std::make_unique<std::map<uint32_t, Binding>>();
            // The first key gets an entry among the ordinary keys, so that a plain lookup finds it
            // and BindingOf can start the sequence. Sequences with the same first key share one
            // table.
            Binding& p = scope->keys[k1];
            p.record = {0, k1, &PrefixKey, nullptr};
            p.prefix = table.get();
            into = table.get();
        }
        // A later line for the same key in the same scope replaces the earlier one.
        Binding& b = (*into)[k2 ? k2 : k1];
        b.action = action;
        b.record = {0, k2 ? k2 : k1, gServices->RunBinding, action.get()};
        if (action->calls.size() == 1) {
            std::string name = Lower(gCommands[action->calls[0].command].name);
            // emplace leaves an existing entry alone, so the first line in the text wins across
            // scopes. k2 is 0 for a single key.
            map.keysOfCommand.emplace(name, std::make_pair(k1, k2));
        }
    }
    return map;
}

// ---- operations ----

void DefineCommands(const KbdCommandEntry* entries, uint16_t count) {
    // Actions refer to commands by index, so none may outlive the old table. Command handles from
    // ParseCommandName end here, and a keymap read by LoadKeymap gives way to the default one.
    gCommands.clear();
    gParsed.clear();
    for (uint16_t i = 0; i < count; ++i)
        gCommands.push_back({entries[i].name ? entries[i].name : "", entries[i].handler, entries[i].argument});
    // Bindings name commands: read the default keymap again against them.
    gKeymap = ParseKeymap(gDefaultText);
}

// The services, the default text and the operation table stay, so DefineCommands can build
// everything up again afterwards.
void ShutDown() {
    gKeymap = Keymap();
    gParsed.clear();
    gCommands.clear();
    gEntered.clear();
    gDefaultHandlers.clear();
    gTemp.clear();
    gPending = nullptr;
}

// Takes the descriptor out at whatever depth it lies, unlike PopTempScope; one that was not pushed
// is ignored.
void RemoveTempScope(KbdScopeDescriptor* d) {
    auto it = std::find(gTemp.begin(), gTemp.end(), d);
    if (it != gTemp.end()) gTemp.erase(it);
}

void FinishStartup() {}

// Runs the calls in order on one shared context, filling the cells afresh for each. A call without
// a usable command or handler is skipped and the rest still run.
void RunCommand(void*, void* command, KbdKeyContext* ctx) {
    auto* action = static_cast<Action*>(command);
    if (!action || !ctx) return;
    for (const Call& call : action->calls) {
        if (call.command >= gCommands.size()) continue;
        const Command& c = gCommands[call.command];
        if (!c.handler) continue;
        ctx->cellCount = 0;
        for (int32_t v : call.args) {
            // Each integer takes two cells, value and tag, so ten fit into the 20. Name(3) gives
            // the cells 3 and 1 and a cellCount of 2.
            if (ctx->cellCount + 2 > KBD_CELLS) break;
            ctx->cells[ctx->cellCount++] = v;
            ctx->cells[ctx->cellCount++] = KBD_TAG_INTEGER;
        }
        uintptr_t argument = c.argument;
        if (call.hasText) {
            // The text replaces the argument from the command table, and its length in bytes goes
            // into the cells. The pointer is into the Action, so it is good only as long as that
            // lives. ParseCall stores either a number or a text, so the pair has room.
            argument = reinterpret_cast<uintptr_t>(call.text.c_str());
            ctx->cells[ctx->cellCount++] = static_cast<int32_t>(call.text.size());
            ctx->cells[ctx->cellCount++] = KBD_TAG_INTEGER;
        }
        c.handler(argument, ctx);
    }
}

int LoadKeymap(void* stream, KbdReadProc read) {
    std::string text;
    char buffer[4096];
    for (;;) {
        int32_t n = read(stream, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // An empty stream leaves the current keymap in force and reports failure.
    if (text.empty()) return 0;
    gKeymap = ParseKeymap(text);
    // A pending table belonged to the keymap just replaced.
    gPending = nullptr;
    return 1;
}

int SelectDefaultKeymap() {
    gKeymap = ParseKeymap(gDefaultText);
    gPending = nullptr;
    return 1;
}

// Asks a pending sequence first, then the topmost temporary scope, then the entered scopes from
// the innermost out, and last their default handlers. Null means no binding. A lookup is not a
// mere query: finding a first key makes the next call take its key as the second.
const KbdBinding* BindingOf(uint32_t key) {
    if (gPending) {
        std::map<uint32_t, Binding>* table = gPending;
        // Cleared before the search, so the sequence is over whatever the second key turns out to
        // be.
        gPending = nullptr;
        auto it = table->find(key);
        if (it != table->end()) return &it->second.record;
        gScratch = {0, key, &Swallow, nullptr};  // an unknown second key ends the sequence
        return &gScratch;
    }
    if (!gTemp.empty()) {
        KbdScopeDescriptor* d = gTemp.back();
        for (uint16_t i = 0; i < d->entryCount; ++i)
            if (d->entries[i].key == key && d->entries[i].handler) {
                gScratch = {0, key, d->entries[i].handler, nullptr};
                return &gScratch;
            }
        if (d->defaultEntry.handler) {
            gScratch = {0, key, d->defaultEntry.handler, nullptr};
            return &gScratch;
        }
        // A temporary scope shuts out everything beneath it: neither older temporary scopes nor
        // the entered ones are asked.
        return nullptr;
    }
    for (auto s = gEntered.rbegin(); s != gEntered.rend(); ++s) {
        auto scope = gKeymap.scopes.find(*s);
        if (scope == gKeymap.scopes.end()) continue;
        auto it = scope->second.keys.find(key);
        if (it == scope->second.keys.end()) continue;
        if (it->second.prefix) {
            gPending = it->second.prefix;
        }
        return &it->second.record;
    }
    // Default handlers come only after the bindings of all entered scopes, so a key bound in an
    // outer scope beats the default handler of an inner one.
    for (auto s = gEntered.rbegin(); s != gEntered.rend(); ++s) {
        auto d = gDefaultHandlers.find(*s);
        if (d != gDefaultHandlers.end() && d->second) {
            gScratch = {0, key, d->second, nullptr};
            return &gScratch;
        }
    }
    return nullptr;
}

// The modifier bits 1, 2 and 4 (Shift, Ctrl, Alt) count for the space alone: a space with 2 gives
// 0x100020, the code ParseKey gives "Ctrl+Space".
uint32_t KeyCodeOfChar(int c, int modifiers) {
    uint32_t code = static_cast<uint32_t>(c) & 0xFFFF;
    if (c == ' ') {
        if (modifiers & 1) code |= KBD_SHIFT;
        if (modifiers & 2) code |= KBD_CTRL;
        if (modifiers & 4) code |= KBD_ALT;
    }
    return code;
}

KbdScopeDescriptor* PopTempScope() {
    if (gTemp.empty()) return nullptr;
    KbdScopeDescriptor* d = gTemp.back();
    gTemp.pop_back();
    return d;
}

void LeaveScope(const char* name) {
    std::string n = Lower(name ? name : "");
    for (auto it = gEntered.rbegin(); it != gEntered.rend(); ++it)
        if (*it == n) {
            // The base of a reverse iterator lies one element behind it, so the step forward is
            // needed to erase the match itself.
            gEntered.erase(std::next(it).base());
            return;
        }
}

void PushTempScope(KbdScopeDescriptor* d) {
    if (d) gTemp.push_back(d);
}

// Entering a scope again moves it to the innermost place instead of stacking it twice.
void EnterScope(const char* name) {
    std::string n = Lower(name ? name : "");
    auto it = std::find(gEntered.begin(), gEntered.end(), n);
    if (it != gEntered.end()) gEntered.erase(it);
    gEntered.push_back(n);
}

void DefineScope(const char* name, KbdKeyHandler handler, void*) { gDefaultHandlers[Lower(name ? name : "")] = handler; }

// Gives out a handle for RunCommand. The engine owns it, and the same name yields the same handle
// until DefineCommands or ShutDown. For an unknown command the result is 0 and *command is left as
// it was.
int ParseCommandName(const char* name, void** command) {
    if (!name || !command) return 0;
    std::string key = Lower(name);
    auto it = gParsed.find(key);
    if (it == gParsed.end()) {
        Call call;
        if (!ParseCall(name, call)) return 0;
        auto action = std::make_unique<Action>();
        action->calls.push_back(call);
        it = gParsed.emplace(key, std::move(action)).first;
    }
    *command = it->second.get();
    return 1;
}

// Without a binding the outputs are not written; *second is 0 when a single key runs the command.
int KeyCodeOfCommand(const char* name, uint32_t* first, uint32_t* second) {
    auto it = gKeymap.keysOfCommand.find(Lower(name ? name : ""));
    if (it == gKeymap.keysOfCommand.end()) return 0;
    if (first) *first = it->second.first;
    if (second) *second = it->second.second;
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) KbdOperations* INITKBDMAC(const char* defaultKeymap, size_t size,
                                                                           const KbdServices* services,
                                                                           uint32_t version) {
    // Only the upper 16 bits of the version have to match, so any 0x0404xxxx is accepted.
    if ((version >> 16) != (KBD_VERSION >> 16) || !services || !defaultKeymap) return nullptr;
    // The table of services is kept by pointer and must outlive the engine's use, while the keymap
    // text is copied. No keymap is parsed yet, as there are no commands to name.
    gServices = services;
    gDefaultText.assign(defaultKeymap, size);
    gOps = KbdOperations{};
    gOps.DefineCommands = DefineCommands;
    gOps.ShutDown = ShutDown;
    gOps.RemoveTempScope = RemoveTempScope;
    gOps.FinishStartup = FinishStartup;
    gOps.RunCommand = RunCommand;
    gOps.LoadKeymap = LoadKeymap;
    gOps.SelectDefaultKeymap = SelectDefaultKeymap;
    gOps.BindingOf = BindingOf;
    gOps.KeyCodeOfChar = KeyCodeOfChar;
    gOps.PopTempScope = PopTempScope;
    gOps.LeaveScope = LeaveScope;
    gOps.PushTempScope = PushTempScope;
    gOps.EnterScope = EnterScope;
    gOps.DefineScope = DefineScope;
    gOps.ParseCommandName = ParseCommandName;
    gOps.KeyCodeOfCommand = KeyCodeOfCommand;
    return &gOps;
}
