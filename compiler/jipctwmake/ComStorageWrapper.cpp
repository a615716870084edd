/*
 * Puts an IDE storage behind the compiler's storage interface, and splits delimited texts into
 * pieces. The wrapper copies the storage's name and paths when it is built, so those answers
 * outlive the storage; time and content are fetched from it at each call. Exceptions derived from
 * std::exception are traced and turned into failure values, and once close or release has dropped
 * the reference, calls answer as for a null storage.
 */
#include "compiler/jipctwmake/ComStorageWrapper.h"

#include <algorithm>
#include <iostream>

#include "compiler/util/Host.h"
#include "compiler/util/TraceStreams.h"

namespace jipctwmake {

namespace {
void Trace(const std::exception& e) { compiler::TraceErr() << "ComStorageWrapper: " << e.what() << std::endl; }
}  // namespace

// The texts are read in order inside one try, so a throw part way keeps those already read and
// leaves the rest empty.
ComStorageWrapper::ComStorageWrapper(std::shared_ptr<portal::ComStorage> wrap) : wrap_(std::move(wrap)) {
    try {
        if (!wrap_) return;
        string_ = wrap_->asString();
        name_ = wrap_->getName();
        path_ = wrap_->getPath();
        canonPath_ = wrap_->getPath();
    } catch (const std::exception& e) {
        Trace(e);
    }
}

bool ComStorageWrapper::equals(const compiler::Object* other) const {
    // Only the wrapper itself: two wrappers of one IDE storage are two storages.
    return other == this;
}

int64_t ComStorageWrapper::modDate() const {
    try {
        if (!wrap_) return 0;
        int32_t d = wrap_->modDate();
        // -1 goes back unconverted; other values are taken as DOS times.
        if (d == -1) return -1;
        return compiler::Host::dosTime2timeStamp(d);
    } catch (const std::exception& e) {
        Trace(e);
        return 0;
    }
}

compiler::ByteArray ComStorageWrapper::read() {
    try {
        if (!wrap_) return {};
        int32_t n = std::max<int32_t>(0, wrap_->getAvailable());
        compiler::ByteArray bytes(static_cast<size_t>(n));
        int32_t got = wrap_->read(reinterpret_cast<uint8_t*>(bytes.data()), n);
        // A buffer that shrank since its size was asked answers fewer bytes:
        // keep those, never padding.
        bytes.resize(static_cast<size_t>(std::clamp(got, 0, n)));
        return bytes;
    } catch (const std::exception& e) {
        Trace(e);
        return {};
    }
}

int32_t ComStorageWrapper::read(compiler::ByteArray& buffer) {
    try {
        if (!wrap_) return 0;
        auto size = static_cast<int32_t>(buffer.size());
        // The answer can exceed the buffer's size, so it is not always the count of bytes copied.
        int32_t got = std::clamp(wrap_->read(reinterpret_cast<uint8_t*>(buffer.data()), size), 0, size);
        // A full buffer may hold only the start: answer the whole length so
        // that the caller reads again with room for all of it.
        if (got == size) got = std::max(got, wrap_->getAvailable());
        return got;
    } catch (const std::exception& e) {
        Trace(e);
        return 0;
    }
}

void ComStorageWrapper::write(const compiler::ByteArray& bytes, int32_t offset, int32_t length) {
    try {
        if (!wrap_) return;
        wrap_->write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), length,
                     offset);
    } catch (const std::exception& e) {
        Trace(e);
    }
}

void ComStorageWrapper::close() {
    try {
        if (wrap_) wrap_->close();
    } catch (const std::exception& e) {
        Trace(e);
    }
    // Outside the try, so the reference goes even when the IDE's close throws.
    wrap_.reset();
}

std::optional<std::vector<std::string>> TStringList::GetStrings() const {
    if (!d_string) return std::nullopt;
    std::vector<std::string> pieces;
    const std::string& s = *d_string;
    size_t i = 0;
    // "a;;b;" gives "a", "" and "b": an empty piece is kept between delimiters but not after the
    // last one. An empty text gives an empty list, not an absent one.
    while (i < s.size()) {
        size_t j = s.find(static_cast<char>(d_delimiter), i);
        if (j == std::string::npos) j = s.size();
        pieces.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return pieces;
}

}  // namespace jipctwmake
