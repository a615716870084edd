// Native include files of a class with native methods: the JNI form, a C
// header with one prototype per native method that the JVM binds by name,
// and the ZNI form, a C++ header that mirrors the class for the native back
// end. Both are built in memory and written in one go, lines ended by CR LF.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/interfaces/Storage.h"

namespace compiler {

class ClassObj;
class FunObj;
class Obj;
class Typ;

class IncludeFile {
public:
    // Writes the include file of `c` (JNI form with the `jni` switch, else
    // ZNI) into the project's native output directory, named by the class's
    // link name + ".h"; raises IOError when it cannot be created or written.
    static void write(ClassObj* c);

    void genJNIInclude(ClassObj* c, Storage* out);
    void genZNIInclude(ClassObj* c, Storage* out);

    // The texts in UTF-8, line ends as "\n".
    std::string jniText(ClassObj* c);
    std::string zniText(ClassObj* c);

    // C type texts.
    std::string declareType(Typ* t);
    static bool isJNIType(Typ* t);
    static std::string declareJNIType(Typ* t);

    // One prototype line of a native method (without the leading spaces).
    static std::string JNIMethodDecl(FunObj* f, bool overloaded);
    std::string ZNIMethodDecl(FunObj* f);
    // The symbol the JVM looks up for a native method: "Java_", the escaped
    // class name, '_', the escaped method name, and for an overloaded
    // method "__" and the escaped argument descriptors.
    static std::string jniName(FunObj* f, bool overloaded);
    // JNI escaping of a name: '/' and '.' become '_', '_' "_1", ';' "_2",
    // '[' "_3", every character but an ASCII letter or digit "_0xxxx".
    static std::string mangle(const std::u16string& s);
    static std::string symbolName(Obj* member);
    static std::string quotedFileName(ClassObj* c, const std::string& suffix);

private:
    // Class and array types the ZNI form declares ahead of the struct, in
    // the order first met.
    std::vector<Typ*> neededTypes_;
    std::unordered_set<Typ*> needed_;
    void need(Typ* t);
    static void writeOut(const std::string& text, Storage* out);
};

}  // namespace compiler
