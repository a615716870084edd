/*
 * Answers primitives straight from the first letter and other signatures from a table, deriving
 * and storing the name on the first request. A stored name is never replaced, so a definition
 * meant to differ from the derived name has to be entered before typeOf first sees that signature.
 */
#include "JavaSignatureMap.h"

#include <cstring>
#include <string>

#include "DbkHooks.h"

namespace dbk {

JavaSignatureMap::JavaSignatureMap(HashedStringPool* names)
    : items_(256), table_(256), names_(names) {}

JavaSignatureMap::Item* JavaSignatureMap::store(const char* sig, const char* type) {
    Item* item = items_.add(Item{sig, type});
    table_.add(item);
    return item;
}

const char* JavaSignatureMap::typeOf(const char* sig) {
    switch (sig ? sig[0] : 0) {
        case 'B': return "byte";
        case 'C': return "char";
        case 'D': return "double";
        case 'F': return "float";
        case 'I': return "int";
        case 'J': return "long";
        case 'S': return "short";
        case 'Z': return "boolean";
        default: break;
    }
    const char* isig = names_->intern(sig ? sig : "");
    if (!isig) return "";
    if (Item* item = table_.find(isig)) return item->type;

    const char* type = nullptr;
    const size_t len = std::strlen(isig);
    if (isig[0] == 'L') {
        // Drops the leading L and the closing semicolon, so "Ljava/util/Map$Entry;" becomes
        // java.util.Map.Entry. A lone "L" gives an empty name instead of a wrapped length.
        std::string name(isig + 1, len >= 2 ? len - 2 : 0);
        for (char& c : name)
            if (c == '/' || c == '$') c = '.';
        type = names_->intern(name.c_str());
    } else if (isig[0] == '[') {
        // Each call strips one dimension: "[[I" asks for "[I", which asks for "I", giving int,
        // int[] and int[][]. The inner array type is stored on the way.
        std::string name = typeOf(isig + 1);
        name += "[]";
        type = names_->intern(name.c_str());
    } else {
        DBK_COMMON_FAIL("unexpected signature");
        type = names_->emptyString();
    }
    if (!type) return "";
    store(isig, type);
    return type;
}

const char* JavaSignatureMap::define(const char* sig, const char* type) {
    const char* isig = names_->intern(sig);
    if (!isig) return nullptr;
    if (Item* item = table_.find(isig)) {
        commonLog(0, "old sig %s new sig %s old type %s new type %s", item->sig, isig,
                  item->type, type);
        // The given type is not interned at this point, so the texts are compared, not the
        // pointers.
        if (std::strcmp(isig, item->sig) != 0 || std::strcmp(type, item->type) != 0) {
            DBK_COMMON_FAIL("strcmp( sig, item->sig ) == 0 && strcmp( type, item->type) == 0");
        }
        return item->type;
    }
    const char* itype = names_->intern(type);
    if (!itype) return nullptr;
    store(isig, itype);
    return itype;
}

}  // namespace dbk
