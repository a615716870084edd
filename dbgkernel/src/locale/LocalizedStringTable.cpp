#include "locale/LocalizedStringTable.h"

#include <new>
#include <string>

#include "DbkTrace.h"
#include "locale/ResourceLibrary.h"

namespace dbk {

LocalizedStringTable::LocalizedStringTable(uint32_t firstId, uint32_t lastId, const char* const* builtins,
                                           const ResourceLibrary* module)
    : module_(module), firstId_(firstId), lastId_(lastId), texts_(builtins) {}

void LocalizedStringTable::load() {
    std::lock_guard<std::mutex> g(lock_);
    if (loaded_) return;
    if (module_) {
        try {
            own_.assign(size_t(lastId_ - firstId_) + 1, nullptr);
        } catch (const std::bad_alloc&) {
            return;  // the built-in texts stay; the next lookup tries again
        }
        std::string text;
        for (uint32_t id = firstId_; id <= lastId_; ++id) {
            const char* builtin = texts_ ? texts_[id - firstId_] : nullptr;
            const char* copy = module_->loadString(id, text) ? pool_.dup(text.c_str()) : nullptr;
            own_[id - firstId_] = copy ? copy : builtin;
            if (id == lastId_) break;  // lastId_ may be the largest id
        }
        texts_ = own_.data();
        module_ = nullptr;
    }
    loaded_ = true;
}

const char* LocalizedStringTable::get(uint32_t id) {
    if (id < firstId_ || id > lastId_) {
        DBK_ASSERT_TEXT("id >= firstId && id <= lastId");
        return "";
    }
    load();  // under the lock, so a first lookup on another thread is seen whole
    const char* t = texts_ ? texts_[id - firstId_] : nullptr;
    return t ? t : "";
}

}  // namespace dbk
