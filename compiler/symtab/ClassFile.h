// The class-file service of one compilation context: the class path and
// class lookup, the reader of version 45.3 class files and the writer of
// class files. Abstract: how a class is completed (from its class file or its
// source) is the subclasses' choice; `completeClass` of the plain compiler
// calls `openClass`.
//
// The reader checks every read against the file's length, every pool index
// against the pool and every entry against the tag it must have; a file that
// fails any check gives LoadError "bad class file". Text entries keep their
// external form ('/') and their internal form ('.') apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/Object.h"

namespace compiler {

class ClassObj;
class Code;
class Forwardable;
class FunObj;
class Name;
class Obj;
class Pool;
class Typ;
class VarObj;

class ClassFile : public Object, public SymTags {
public:
    static constexpr int32_t initialBufLen = 32768;
    static constexpr int32_t DATA_BUF_SIZE = 65536;
    static constexpr int32_t POOL_BUF_SIZE = 65536;

    static constexpr int32_t JAVA_MAGIC = static_cast<int32_t>(0xCAFEBABEu);
    static constexpr int32_t JAVA_MAJOR_VERSION = 45;
    static constexpr int32_t JAVA_MINOR_VERSION = 3;
    static constexpr int32_t JDK12_MAJOR_VERSION = 46;
    static constexpr int32_t JDK12_MINOR_VERSION = 0;
    static constexpr int32_t ACC_SUPER = 0x20;
    // Later compilers mark a member they made up with this access flag
    // instead of the Synthetic attribute.
    static constexpr int32_t ACC_SYNTHETIC = 0x1000;

    // Constant-pool tags.
    static constexpr int32_t CONSTANT_Utf8 = 1;
    static constexpr int32_t CONSTANT_Unicode = 2;
    static constexpr int32_t CONSTANT_Integer = 3;
    static constexpr int32_t CONSTANT_Float = 4;
    static constexpr int32_t CONSTANT_Long = 5;
    static constexpr int32_t CONSTANT_Double = 6;
    static constexpr int32_t CONSTANT_Class = 7;
    static constexpr int32_t CONSTANT_String = 8;
    static constexpr int32_t CONSTANT_Fieldref = 9;
    static constexpr int32_t CONSTANT_Methodref = 10;
    static constexpr int32_t CONSTANT_InterfaceMethodref = 11;
    static constexpr int32_t CONSTANT_NameandType = 12;

    // Process settings read by name: "path.separator" (":" when unset),
    // "java.sys.class.path" and "sun.boot.class.path" (absent when unset).
    static std::string pathSep();
    static std::optional<std::string> sysClassPath();
    static std::optional<std::string> bootClassPath();

    // Attribute names.
    static Name* ConstantValueS();
    static Name* LineNumberTableS();
    static Name* LocalVariableTableS();
    static Name* CodeS();
    static Name* ExceptionsS();
    static Name* SourceFileS();
    static Name* DeprecatedS();
    static Name* InnerClassesS();
    static Name* SyntheticS();
    // Marks an abstract class's copy of an interface method it leaves open
    // (zero length; other readers pass it by).
    static Name* InterfaceStubS();

    // Reader state.
    ByteArray buf;
    int32_t bufLen = 0;  // bytes of the current file in buf
    int32_t bp = 0;
    std::vector<Forwardable*> poolObj;
    std::vector<Name*> internalNames;  // per index, the internal form of a text entry
    std::vector<int32_t> poolIdx;
    std::vector<Typ*> fargs;

    // Writer state.
    std::unordered_map<Name*, ClassObj*> innerClasses;
    std::vector<std::array<int32_t, 4>> innerQueue;
    int32_t innerClassesIdx = 0;
    ByteArray databuf;
    ByteArray poolbuf;
    ByteArray* out = nullptr;
    int32_t op = 0;

    // Installs the context hooks (completion, boot class path and current directory).
    ClassFile();

    // Lookup.
    // An archive whose path is already open in `opened` (or earlier in the
    // same path) is that same object, so no archive is indexed twice.
    static std::optional<std::vector<Storage*>> makeClassPath(const std::optional<std::string>& path,
                                                              const std::vector<Storage*>& opened = {});
    virtual void loadError(const std::string& text);
    virtual void exceeded(const std::string& text);
    virtual void unrecogized(Name* attributeName) {}
    virtual Storage* find(const std::vector<Storage*>& paths, const std::string& name);
    virtual ClassObj* refClass(Name* flatname);
    virtual ClassObj* enterClass(Name* flatname);
    virtual void openClass(ClassObj* c);
    virtual void completeClass(ClassObj* c, int32_t pos) = 0;
    // The source position of the use whose completion is reading class
    // files (0 for none), and the source it is in: the supertypes read along
    // with a class are completed at it, so a failure among them is charged
    // to that use. A completion at no position while another source is
    // current takes none.
    int32_t usePos = 0;
    Storage* useSource = nullptr;
    int32_t posOfUse(int32_t pos) const;
    // Sets the use for one completion and gives the earlier one back after.
    struct UsePos {
        UsePos(ClassFile* cf, int32_t pos);
        ~UsePos();
        UsePos(const UsePos&) = delete;
        UsePos& operator=(const UsePos&) = delete;
        ClassFile* cf;
        int32_t savedPos;
        Storage* savedSource;
    };
    virtual ClassObj* load(Name* flatname, bool flag);
    ClassObj* load(Name* flatname) { return load(flatname, false); }
    virtual ClassObj* loadPackage(Name* fullname);
    virtual bool loadDirectory(ClassObj* p);
    virtual void outClassNotify(Storage* out, ClassObj* c, Storage* source) {}
    virtual void cloneClassNotify(ClassObj* c, ClassObj* copy) {}

    static std::string externalizeFileName(Name* n);
    static Name* internalizeFileName(const std::string& text);
    static ByteArray internalize(const int8_t* bytes, int32_t offset, int32_t length);
    static ByteArray externalize(const int8_t* bytes, int32_t offset, int32_t length);
    static void externalize(const int8_t* bytes, int32_t offset, int32_t length, ByteArray& target, int32_t toffset);

    // Reader.
    virtual void readClass(ClassObj* c);
    virtual void readInnerClasses(ClassObj* c);
    static bool checkClassFileVersion(int32_t major, int32_t minor);
    int32_t nextChar();
    int32_t nextInt();
    int32_t getChar(int32_t offset) const;
    int32_t getInt(int32_t offset) const;
    int64_t getLong(int32_t offset) const;
    float getFloat(int32_t offset) const;
    double getDouble(int32_t offset) const;
    Forwardable* readPool(int32_t i);
    Name* readExternal(int32_t i);
    Typ* readType(int32_t i);
    Name* readClassName();

    // Writer.
    virtual void writeClass(ClassObj* c, int32_t flags, Storage* store);
    // Where the writer puts the name-and-type entries it adds to a class's
    // pool: the zone of the class at hand when its pool dies with it, else
    // the current zone. Whoever sets it unregisters the forwarded entries
    // (`Forwardable::cleanup`) before that zone goes.
    Zone* poolZone = nullptr;
    static Name* typeSig(const Typ* t, bool flag);
    static Name* exnSig(const Typ* t);
    static Name* xClassName(const Typ* t);

    void writeByte(int32_t b);
    void writeChar(int32_t c);
    void writeInt(int32_t i);
    void writeLong(int64_t l);
    void writeFloat(float f);
    void writeDouble(double d);
    void writeBytes(const int8_t* bytes, int32_t offset, int32_t length);
    void writeString(const std::u16string& text);
    void putChar(int32_t position, int32_t value);
    static void putChar(ByteArray& array, int32_t position, int32_t value);

protected:
    // Cuts a supertype chain of a class file that leads back to the class
    // and fails the load; readers with their own openClass call it too.
    void checkSupertypes(ClassObj* c);
    // A class whose class file was not found or could not be read is
    // reported once; after that it is an unknown class, below the error
    // class, with no members and no modifiers that could refuse a use, so
    // that its uses and those of its subclasses give no further messages.
    static void makeUnknown(ClassObj* c);

private:
    // Finds, reads and enters one class file, then completes its supertypes.
    void readFile(ClassObj* c);

    // Reader helpers.
    [[noreturn]] void badClassFile();
    void need(int32_t n) const;
    int32_t tagAt(int32_t i) const;
    int32_t checkIndex(int32_t i, int32_t tag) const;
    void indexPool();
    Name* readName(int32_t i);
    ClassObj* readClassSym(int32_t i);
    Forwardable* classOrType(Name* n, bool isType);
    Typ* sig2type(Name* sig, int32_t& offset);
    Typ* sig2type(Name* sig, const ByteArray& bytes, int32_t& offset);
    Typ* wholeSig(Name* sig);
    [[noreturn]] void badSignature(Name* sig, int32_t offset);
    static int32_t sigLen(const int8_t* bytes, int32_t offset, int32_t length);
    VarObj* readField(ClassObj* c);
    FunObj* readMethod(ClassObj* c);

    // Writer helpers.
    void makeRoom(int32_t n);
    void doubleOut();
    void writePool(Pool* pool);
    void writeAttr(Pool* pool, Name* name, int32_t length);
    void writeCode(Pool* pool, Code* code);
    void writeField(Pool* pool, VarObj* v);
    void writeMethod(Pool* pool, FunObj* f);
    void writeFields(Pool* pool, const std::vector<Obj*>& fields);
    void writeMethods(Pool* pool, const std::vector<Obj*>& methods);
    Name* fieldName(Obj* member);
    Forwardable* nameType(Obj* member);
    void putInner(Pool* pool, ClassObj* c);
    void writeInnerClasses(int32_t acountPosition, Pool* pool);
    // Whether `c` is entered among the member types of `outer`.
    static bool isMemberOf(ClassObj* c, ClassObj* outer);
    void checkU2(int32_t value, const char* what);
};

}  // namespace compiler
