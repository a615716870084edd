/*
 * Carries text between the Java VM and the add-in by way of UTF-16: callback arguments become new
 * Java strings, and callback results come back as bytes that StoreText places in a record the
 * caller keeps for the add-in to read.
 */
#include "JavaText.h"

#include <algorithm>
#include <cstring>

#include "ide/util/TextConv.h"

namespace vcsbridge {

jstring AnsiToJava(JNIEnv* env, const char* text) {
    const std::u16string wide = ide::AnsiCpToWide(ide::CP_ACP, text ? text : "");
    return env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
}

std::string JavaToAnsi(JNIEnv* env, jstring s) {
    if (!s) return {};
    const jsize units = std::min<jsize>(env->GetStringLength(s), kMaxText);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    env->GetStringRegion(s, 0, units, reinterpret_cast<jchar*>(wide.data()));
    std::string text = ide::WideToAnsiCp(ide::CP_ACP, wide);
    // The limit on units does not bound the bytes: in UTF-8, 200 two-byte characters make 400
    // bytes, text[255] is a continuation byte, and the cut moves back to 254.
    if (text.size() > static_cast<std::size_t>(kMaxText)) {
        std::size_t cut = kMaxText;
        // Never split a multi-byte character of UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

const char* StoreText(ConstTextRecord& record, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), kMaxText);
    record.referenceCount = -1;
    record.length = static_cast<int32_t>(n);
    std::memcpy(record.chars, text.data(), n);
    record.chars[n] = '\0';
    record.end = '\0';
    return record.chars;
}

}  // namespace vcsbridge
