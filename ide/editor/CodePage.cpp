#include "ide/editor/CodePage.h"

#include <atomic>

namespace ide::editor {

namespace {

std::atomic<unsigned> gSelected{kCodePage1252};

}  // namespace

CodePage::CodePage(unsigned number) : number_(number) {
    for (int c = 0; c < 256; ++c) {
        upper_[c] = lower_[c] = static_cast<uint8_t>(c);
        if (c >= 'A' && c <= 'Z') {
            flags_[c] = kAlpha | kUpper;
            lower_[c] = static_cast<uint8_t>(c + 32);
        } else if (c >= 'a' && c <= 'z') {
            flags_[c] = kAlpha;
            upper_[c] = static_cast<uint8_t>(c - 32);
        }
    }
    auto pair = [this](int up, int low) {
        flags_[up] = kAlpha | kUpper;
        flags_[low] = kAlpha;
        lower_[up] = static_cast<uint8_t>(low);
        upper_[low] = static_cast<uint8_t>(up);
    };
    if (number == kCodePage1252) {
        // Letters of Windows-1252 above 127, with their case pairs.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) pair(c, c + 0x20);
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x8E, 0x9E);
        pair(0x9F, 0xFF);
        for (int c : {0x83, 0xAA, 0xB5, 0xBA, 0xDF}) flags_[c] = kAlpha;
    } else if (number == kCodePageUtf8) {
        // Every byte of a multi-byte character belongs to the letter it
        // encodes, so names with non-ASCII letters stay whole; case changes
        // only touch ASCII. The largest character has four bytes: no lead
        // bytes in the double-byte sense.
        for (int c = 0x80; c < 256; ++c) flags_[c] = kAlpha;
    } else if (number == kCodePage932) {
        doubleByte_ = true;
        language_ = kLangJapanese;
        for (int c = 0; c < 256; ++c)
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                flags_[c] |= kLead;
                lead_[c] = 1;
            }
    }
}

const CodePage& CodePage::Current() {
    // One table per code page, never freed, so a reference stays valid
    // when the setting changes.
    static const CodePage w1252(kCodePage1252), utf8(kCodePageUtf8), cp932(kCodePage932);
    switch (gSelected.load()) {
        case kCodePageUtf8: return utf8;
        case kCodePage932: return cp932;
        default: return w1252;
    }
}

bool CodePage::Select(unsigned codePage) {
    if (codePage != kCodePage1252 && codePage != kCodePageUtf8 && codePage != kCodePage932) return false;
    gSelected = codePage;
    return true;
}

unsigned CodePage::Selected() { return gSelected.load(); }

}  // namespace ide::editor
