// The key layout both sides of the keyboard engine agree on: a US keyboard's
// virtual keys and characters, and the key code of a key with modifiers as
// the IDE's key translation forms it.
#pragma once

#include <cstdint>

#include "ide/editor/keyboard/KbdEngine.h"

namespace kbd {

// The virtual key that types a character on a US keyboard (0 when none).
inline int VkOfChar(int c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
    switch (c) {
        case ';': case ':': return 186;
        case '=': case '+': return 187;
        case ',': case '<': return 188;
        case '-': case '_': return 189;
        case '.': case '>': return 190;
        case '/': case '?': return 191;
        case '`': case '~': return 192;
        case '[': case '{': return 219;
        case '\\': case '|': return 220;
        case ']': case '}': return 221;
        case '\'': case '"': return 222;
        case ')': return '0';
        case '!': return '1';
        case '@': return '2';
        case '#': return '3';
        case '$': return '4';
        case '%': return '5';
        case '^': return '6';
        case '&': return '7';
        case '*': return '8';
        case '(': return '9';
        default: return 0;
    }
}

// The character a virtual key types, with or without Shift (0 when none).
inline int CharOfVk(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk + 32;
    if (vk == ' ') return ' ';
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= 96 && vk <= 105) return '0' + vk - 96;  // keypad digits
    static const char* const kOem[][2] = {{";", ":"}, {"=", "+"}, {",", "<"}, {"-", "_"}, {".", ">"}, {"/", "?"}, {"`", "~"}};
    if (vk >= 186 && vk <= 192) return kOem[vk - 186][shift ? 1 : 0][0];
    static const char* const kOem2[][2] = {{"[", "{"}, {"\\", "|"}, {"]", "}"}, {"'", "\""}};
    if (vk >= 219 && vk <= 222) return kOem2[vk - 219][shift ? 1 : 0][0];
    switch (vk) {
        case 106: return '*';
        case 107: return '+';
        case 109: return '-';
        case 110: return '.';
        case 111: return '/';
        default: return 0;
    }
}

// The character Ctrl with a key types: control codes for letters and [ \ ].
inline int CtrlCharOfVk(int vk) {
    if (vk >= 'A' && vk <= 'Z') return vk - 64;
    if (vk == 219) return 27;
    if (vk == 220) return 28;
    if (vk == 221) return 29;
    return 0;
}

// The key code of a character key pressed with modifiers, as the
// translation forms it: characters stay characters with Shift alone; Ctrl
// alone gives control characters; Alt alone gives the upper-case character
// as a virtual key with Alt; two or more modifiers give the key's virtual
// key with all of them.
inline uint32_t KeyCodeOfCharKey(int vk, bool shift, bool ctrl, bool alt) {
    int mods = (shift ? 1 : 0) + (ctrl ? 1 : 0) + (alt ? 1 : 0);
    uint32_t bits = (shift ? KBD_SHIFT : 0) | (ctrl ? KBD_CTRL : 0) | (alt ? KBD_ALT : 0);
    if (mods <= 1) {
        int c = vk == ' ' ? ' ' : ctrl ? CtrlCharOfVk(vk) : CharOfVk(vk, shift);
        if (c != 0) {
            if (alt) {
                if (c >= 'a' && c <= 'z') c -= 32;
                return KBD_VIRTUAL | static_cast<uint32_t>(c) | KBD_ALT;
            }
            if (c == ' ') return ' ' | (shift ? KBD_SHIFT : 0) | (ctrl ? KBD_CTRL : 0);
            return static_cast<uint32_t>(c);
        }
    }
    return KBD_VIRTUAL | (static_cast<uint32_t>(vk) & 0xFF) | bits;
}

}  // namespace kbd
