// Text between Java strings and the add-in's 8-bit text in the system code page.
#pragma once

#include <jni.h>

#include <string>

#include "vcsbridge/AddinInterface.h"

namespace vcsbridge {

// A Java string of the add-in's NUL-terminated text; null text gives "".
// (Decoded by us rather than handed to the VM as modified UTF-8, which the
// add-in's text need not be.)
jstring AnsiToJava(JNIEnv* env, const char* text);

// The string's first 255 UTF-16 units in the system code page, cut to at most
// 255 bytes on a character boundary; null gives "".
std::string JavaToAnsi(JNIEnv* env, jstring s);

// Stores text (at most 255 bytes) in the record and answers its characters.
const char* StoreText(ConstTextRecord& record, const std::string& text);

}  // namespace vcsbridge
