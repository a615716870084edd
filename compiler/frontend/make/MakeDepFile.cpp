// The per-package dependency file: a big-endian record of the package's
// sources and classes with their stamps, fingerprints and imports.
#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <string_view>

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"
#include "compiler/util/Report.h"
#include "platform/FileTime.h"

#include <cstdint>

namespace compiler {

namespace {

// Damage of a dependency file: reported as "corrupted file".
class DamagedFile : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// A stamp of the file moved by its date offset. A sum beyond 64 bits comes
// only from damage (no real stamp is near the ends of the range).
int64_t shifted(int64_t stamp, int64_t offset) {
    int64_t r = 0;
    if (__builtin_add_overflow(stamp, offset, &r)) throw DamagedFile();
    return r;
}

// The stamp of a modification time, as a plain file's modDate gives it.
int64_t stampOf(int64_t seconds, int64_t nanoseconds) {
    return Host::ticksToTimeStamp(Host::unixToLocalTicks(seconds, nanoseconds));
}

// The big-endian 16-bit value at `at` of bytes checked when they were loaded.
int32_t charAt(const std::vector<int8_t>& b, size_t& at) {
    int32_t v = static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
    at += 2;
    return v;
}

// Whether the member list whose count begins at `at` (bytes checked when they
// were loaded) names a member twice. Such a list is not what writing its
// decoded table gives, which names each member once.
bool namesAMemberTwice(const std::vector<int8_t>& b, size_t at) {
    auto readChar = [&] { return charAt(b, at); };
    auto k = static_cast<size_t>(readChar());
    // Most lists are a few members: those are compared pair by pair in place.
    std::array<std::string_view, 8> few;
    std::vector<std::string_view> many;
    if (k > few.size()) many.reserve(k);
    for (size_t j = 0; j < k; j++) {
        auto l = static_cast<size_t>(readChar());
        std::string_view name(reinterpret_cast<const char*>(b.data()) + at, l);
        if (k > few.size()) many.push_back(name);
        else few[j] = name;
        at += l + 4;
    }
    if (k <= few.size()) {
        for (size_t i = 0; i < k; i++)
            for (size_t j = i + 1; j < k; j++)
                if (few[i] == few[j]) return true;
        return false;
    }
    std::sort(many.begin(), many.end());
    return std::adjacent_find(many.begin(), many.end()) != many.end();
}

size_t tableCapacity(int32_t n) { return static_cast<size_t>(static_cast<double>(n) / 0.75 + 2); }

}  // namespace

// Reading. The primitives of reading and writing are used in this file only
// and defined inline: a call each would cost more than the work.

namespace {
// Out of line, so that the checks of the reading primitives stay small.
[[noreturn]] [[gnu::noinline, gnu::cold]] void damaged() { throw DamagedFile(); }
}  // namespace

inline void JavaMaker::need(int32_t n) const {
    if (n < 0 || bp > bufLen - n) damaged();
}

inline int8_t JavaMaker::readByte() {
    need(1);
    return buf[static_cast<size_t>(bp++)];
}

inline int32_t JavaMaker::readChar() {
    need(2);
    auto hi = static_cast<uint8_t>(buf[static_cast<size_t>(bp)]);
    auto lo = static_cast<uint8_t>(buf[static_cast<size_t>(bp) + 1]);
    bp += 2;
    return hi << 8 | lo;
}

inline int32_t JavaMaker::readInt() {
    need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | static_cast<uint8_t>(buf[static_cast<size_t>(bp++)]);
    return static_cast<int32_t>(v);
}

inline int64_t JavaMaker::readLong() {
    auto hi = static_cast<uint64_t>(static_cast<uint32_t>(readInt()));
    auto lo = static_cast<uint64_t>(static_cast<uint32_t>(readInt()));
    return static_cast<int64_t>(hi << 32 | lo);
}

inline Name* JavaMaker::readNameUTF() {
    int32_t l = readChar();
    if (l == 0) return nullptr;
    need(l);
    Name* n = Name::fromUTF(buf.data(), bp, l);
    bp += l;
    return n;
}

inline void JavaMaker::skipNameUTF() {
    int32_t l = readChar();
    need(l);
    bp += l;
}

namespace {
// Big-endian values at p, of bytes checked to be there.
inline int32_t be16(const int8_t* p) { return static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1]); }

inline uint32_t be32(const int8_t* p) {
    return static_cast<uint32_t>(be16(p)) << 16 | static_cast<uint32_t>(be16(p + 2));
}
}  // namespace

// Walked with local values: a store into a record could alias the reading
// position, which the primitives would then load again at every byte.
inline int32_t JavaMaker::memberListEnd(int32_t at) const {
    const int8_t* b = buf.data();
    const int32_t length = bufLen;
    if (at > length - 2) damaged();
    int32_t k = be16(b + at);
    at += 2;
    for (int32_t j = 0; j < k; j++) {
        // The name's length, the name and the print.
        if (at > length - 2) damaged();
        int32_t l = be16(b + at);
        if (l > length - at - 6) damaged();
        at += 2 + l + 4;
    }
    return at;
}

Imp* JavaMaker::readImpInfo(ClassNode* c, bool withRefs) {
    Imp* i = make<Imp>();
    i->name = readNameUTF();
    // The kind, the date and the print.
    need(13);
    const int8_t* fixed = buf.data() + bp;
    bp += 13;
    int8_t kind = fixed[0];
    if ((kind & 1) != 0) c->superclass = i;
    if ((kind & 2) != 0 && c->interfaces) c->interfaces->push_back(i);
    i->date = static_cast<int64_t>(static_cast<uint64_t>(be32(fixed + 1)) << 32 | be32(fixed + 5));
    i->fprint = static_cast<int32_t>(be32(fixed + 9));
    if (withRefs) {
        // The lists are checked here, so damage still fails the load, and
        // kept as the file's bytes until they are looked at.
        for (RefTable* table : {&i->varrefs, &i->funrefs}) {
            int32_t at = bp;
            bp = memberListEnd(at);
            int32_t k = be16(buf.data() + at);
            if (k == 0 || !c->refsCached) continue;
            if (!loadedBytes_) loadedBytes_ = std::make_shared<const ByteArray>(buf.begin(), buf.begin() + bufLen);
            int32_t length = k > 1 && namesAMemberTwice(buf, static_cast<size_t>(at)) ? -1 : bp - at;
            table->setUndecoded(loadedBytes_, at, length);
        }
    }
    return i;
}

void RefTable::decode() const {
    const Bytes& b = *raw_;
    size_t at = static_cast<size_t>(at_);
    auto readChar = [&] { return charAt(b, at); };
    int32_t k = readChar();
    auto table = std::make_unique<SymTable>(tableCapacity(k));
    for (int32_t j = 0; j < k; j++) {
        int32_t l = readChar();
        Sym* y = make<Sym>();
        y->name = l == 0 ? nullptr : Name::fromUTF(b.data(), static_cast<int32_t>(at), l);
        at += static_cast<size_t>(l);
        uint32_t v = 0;
        for (int n = 0; n < 4; n++) v = v << 8 | static_cast<uint8_t>(b[at++]);
        y->fprint = static_cast<int32_t>(v);
        table->put(y->name, y);
    }
    table_ = std::move(table);
    raw_.reset();
}

void JavaMaker::skipImpInfo(ClassNode*, bool withRefs) {
    skipNameUTF();
    readByte();
    readLong();
    readInt();
    if (withRefs) {
        for (int t = 0; t < 2; t++) bp = memberListEnd(bp);
    }
}

ClassNode* JavaMaker::readClassInfo(PackageNode* p) {
    Name* name = readNameUTF();
    if (name == nullptr) throw DamagedFile();
    ClassNode* c = classNode(name, p->name);
    loadedNodes_.push_back(c);
    c->state = 0;
    int64_t d = readLong();
    c->date = d != 0 ? shifted(d, p->dateOffset) : 0;
    c->fprint = readInt();
    c->sourceName = readNameUTF();
    d = readLong();
    c->sourceDate = d != 0 ? shifted(d, p->dateOffset) : 0;
    c->defsCached = false;
    c->vardefs.reset();
    c->fundefs.reset();
    memberViews_.clear();
    c->superclass = nullptr;
    c->imps.reset();
    c->interfaces.reset();
    c->impsCached = false;
    c->refsCached = false;
    int32_t n = readChar();
    if (n > 0 && p->impsCached) {
        c->impsCached = true;
        c->interfaces = std::make_unique<std::vector<Imp*>>();
        c->interfaces->reserve(static_cast<size_t>(readChar()));
        bool withRefs = readByte() != 0;
        c->refsCached = withRefs && p->refsCached;
        c->imps = std::make_unique<ImpTable>(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; k++) {
            Imp* i = readImpInfo(c, withRefs);
            if (i->name == nullptr) throw DamagedFile();
            if (i->date != 0) i->date = shifted(i->date, p->dateOffset);
            c->imps->put(i->name, i);
        }
        if (!c->refsCached) {
            for (const auto& [name, i] : c->imps->entries()) {
                i->varrefs.reset();
                i->funrefs.reset();
            }
        }
    } else if (n > 0) {
        readChar();
        bool withRefs = readByte() != 0;
        for (int32_t k = 0; k < n; k++) skipImpInfo(c, withRefs);
    }
    p->classes.put(c->name, c);
    return c;
}

SourceNode* JavaMaker::readSourceInfo(PackageNode* p) {
    SourceNode* s = make<SourceNode>();
    s->name = readNameUTF();
    if (s->name == nullptr) throw DamagedFile();
    s->date = readLong();
    for (std::vector<Name*>* list : {&s->classDefs, &s->packageRefs}) {
        int32_t k = readChar();
        list->reserve(static_cast<size_t>(k));
        for (int32_t j = 0; j < k; j++) {
            Name* n = readNameUTF();
            if (n == nullptr) throw DamagedFile();
            list->push_back(n);
        }
    }
    s->packageName = p->name;
    p->sources.put(s->name, s);
    return s;
}

bool JavaMaker::loadPackage(PackageNode* p, Storage* file, bool reload) {
    p->classes.clear();
    p->sources.clear();
    p->loadedBytes.reset();
    loadedNodes_.clear();
    loadedBytes_.reset();
    try {
        // A plain file's time is taken before its bytes, so that a change
        // while it is read shows as a changed time later.
        auto* plain = dynamic_cast<PlainFile*>(file);
        platform::FileVersion version;
        bool timed = plain != nullptr && platform::GetFileVersion(plain->f, version);
        int64_t fileDate = timed ? stampOf(version.modSeconds, version.modNanoseconds) : -1;
        int32_t n = 0;
        try {
            n = file->read(buf);
            if (n < 0) throw DamagedFile();
            if (static_cast<size_t>(n) > buf.size()) {
                buf = file->read();
                n = static_cast<int32_t>(buf.size());
            }
            file->close();
        } catch (...) {
            file->close();
            throw;
        }
        bufLen = n;
        bp = 0;
        if (readByte() != FORMAT_VERSION) throw IOError("bad format version");
        Name* stated = readNameUTF();
        if (stated != p->name) throw IOError("contains wrong package " + (stated ? stated->toString() : std::string("null")));
        bool stored = readByte() != 0;
        if (sw()->verbose) {
            const ErrorInfo& state = stored ? (reload ? CompilerErrors::msgWasStable : CompilerErrors::msgStable)
                                            : CompilerErrors::msgNotStable;
            print(CompilerErrors::substitute(CompilerErrors::msgReading, file, state.getMessage()));
        }
        p->stable = stored && !reload;
        p->impsCached = !p->stable || !sw()->noCheckStable;
        p->refsCached = !p->stable;
        int64_t written = readLong();
        // The moment of writing against the file's own date; a distance
        // beyond half the range is damage, not time.
        int64_t apart = 0;
        if (__builtin_sub_overflow(plain != nullptr ? fileDate : file->modDate(), written, &apart) ||
            apart > INT64_MAX / 2 || apart < INT64_MIN / 2)
            throw DamagedFile();
        p->dateOffset = Host::timeStampOffset(apart);
        int32_t k = readChar();
        for (int32_t i = 0; i < k; i++) readSourceInfo(p);
        k = readChar();
        for (int32_t i = 0; i < k; i++) readClassInfo(p);
        if (loadedBytes_ && timed) {
            p->loadedBytes = std::move(loadedBytes_);
            p->loadedPath = plain->f;
            p->loadedVersion = version;
        }
        loadedNodes_.clear();
        loadedBytes_.reset();
        return true;
    } catch (const std::exception& e) {
        // Nothing read from a damaged file may stand for a built class: the
        // classes it named are built again.
        for (ClassNode* c : loadedNodes_) {
            c->date = 0;
            c->fprint = 0;
            c->sourceName = nullptr;
            c->sourceDate = 0;
            c->defsCached = false;
            c->vardefs.reset();
            c->fundefs.reset();
            memberViews_.clear();
            c->impsCached = false;
            c->refsCached = false;
            c->imps.reset();
            c->superclass = nullptr;
            c->interfaces.reset();
        }
        loadedNodes_.clear();
        loadedBytes_.reset();
        std::string text = *e.what() != '\0' ? std::string(e.what()) : std::string("corrupted file");
        Storage* previous = Report::useSource(nullptr);
        Report::warning(0, CompilerErrors::badPackageFileWarning, p->sname, text);
        Report::useSource(previous);
        return false;
    }
}

// Writing.

void JavaMaker::doubleBuf() { buf.resize(buf.size() * 2, 0); }

namespace {
// Big-endian stores through a local cursor. Stores through the buffer's own
// position would reload it after every byte (a byte store may alias it).
inline void put8(int8_t*& o, int32_t b) { *o++ = static_cast<int8_t>(b); }

inline void put16(int8_t*& o, int32_t c) {
    *o++ = static_cast<int8_t>(c >> 8);
    *o++ = static_cast<int8_t>(c);
}

inline void put32(int8_t*& o, int32_t i) {
    auto u = static_cast<uint32_t>(i);
    for (int s = 24; s >= 0; s -= 8) *o++ = static_cast<int8_t>(u >> s);
}

inline void put64(int8_t*& o, int64_t l) {
    auto u = static_cast<uint64_t>(l);
    for (int s = 56; s >= 0; s -= 8) *o++ = static_cast<int8_t>(u >> s);
}

// A name's length as the format stores it: beyond 16 bits it would read
// back wrong.
inline size_t nameLength(const Name* n) {
    if (n == nullptr) return 0;
    if (n->len < 0 || n->len > 0xFFFF) throw IOError("more than 65535 entries or bytes");
    return static_cast<size_t>(n->len);
}

inline void putName(int8_t*& o, const Name* n, size_t length) {
    put16(o, static_cast<int32_t>(length));
    if (length != 0) std::memcpy(o, n->bytes(), length);
    o += length;
}
}  // namespace

inline int8_t* JavaMaker::room(size_t n) {
    while (static_cast<size_t>(bp) + n > buf.size()) doubleBuf();
    return buf.data() + bp;
}

inline void JavaMaker::advanceTo(const int8_t* o) { bp = static_cast<int32_t>(o - buf.data()); }

inline void JavaMaker::writeByte(int32_t b) {
    int8_t* o = room(1);
    put8(o, b);
    advanceTo(o);
}

void JavaMaker::writeBytes(const ByteArray& bytes, int32_t offset, int32_t length) {
    while (static_cast<size_t>(bp) + static_cast<size_t>(length) > buf.size()) doubleBuf();
    std::copy(bytes.begin() + offset, bytes.begin() + offset + length, buf.begin() + bp);
    bp += length;
}

inline void JavaMaker::writeChar(int32_t c) {
    // A count or name beyond the format's 16 bits would write a file that
    // reads back wrong.
    if (c < 0 || c > 0xFFFF) throw IOError("more than 65535 entries or bytes");
    int8_t* o = room(2);
    put16(o, c);
    advanceTo(o);
}

inline void JavaMaker::writeInt(int32_t i) {
    int8_t* o = room(4);
    put32(o, i);
    advanceTo(o);
}

inline void JavaMaker::writeLong(int64_t l) {
    int8_t* o = room(8);
    put64(o, l);
    advanceTo(o);
}

inline void JavaMaker::writeNameUTF(Name* n) {
    // The name's stored bytes, copied from the name table in place.
    size_t length = nameLength(n);
    int8_t* o = room(2 + length);
    putName(o, n, length);
    advanceTo(o);
}

inline void JavaMaker::writeSymInfo(Sym* y) {
    size_t length = nameLength(y->name);
    int8_t* o = room(2 + length + 4);
    putName(o, y->name, length);
    put32(o, y->fprint);
    advanceTo(o);
}

void JavaMaker::writeImpInfo(ClassNode* c, Imp* i, int32_t kind) {
    size_t length = nameLength(i->name);
    int8_t* o = room(2 + length + 1 + 8 + 4);
    putName(o, i->name, length);
    put8(o, kind);
    put64(o, i->date);
    put32(o, i->fprint);
    advanceTo(o);
    if (c->refsCached) {
        for (const RefTable* table : {&i->varrefs, &i->funrefs}) {
            // A list never looked at is copied as it was read.
            if (auto [bytes, size] = table->undecodedBytes(); bytes != nullptr) {
                o = room(size);
                std::memcpy(o, bytes, size);
                advanceTo(o + size);
                continue;
            }
            const SymTable* t = table->get();
            writeChar(t != nullptr ? static_cast<int32_t>(t->size()) : 0);
            if (t != nullptr) {
                for (const auto& [name, y] : t->entries()) writeSymInfo(y);
            }
        }
    }
}

void JavaMaker::writeClassInfo(ClassNode* c) {
    size_t length = nameLength(c->name);
    size_t sourceLength = nameLength(c->sourceName);
    int8_t* o = room(2 + length + 8 + 4 + 2 + sourceLength + 8 + 2 + 2 + 1);
    putName(o, c->name, length);
    put64(o, c->date);
    put32(o, c->fprint);
    putName(o, c->sourceName, sourceLength);
    put64(o, settledSourceDate(c) ? c->sourceDate : 0);
    if (!c->impsCached || c->imps == nullptr || c->imps->empty()) {
        put16(o, 0);
        advanceTo(o);
        return;
    }
    advanceTo(o);
    writeChar(static_cast<int32_t>(c->imps->size()));
    writeChar(c->interfaces ? static_cast<int32_t>(c->interfaces->size()) : 0);
    writeByte(c->refsCached ? 1 : 0);
    for (const auto& [name, i] : c->imps->entries()) {
        int32_t kind = i == c->superclass ? 1 : 0;
        if (c->interfaces && std::find(c->interfaces->begin(), c->interfaces->end(), i) != c->interfaces->end())
            kind += 2;
        writeImpInfo(c, i, kind);
    }
}

void JavaMaker::writeSourceInfo(SourceNode* s) {
    writeNameUTF(s->name);
    int64_t date = unsettled(s->date) ? 0 : s->date;
    writeLong(date);
    size_t k = date != 0 ? s->classDefs.size() : 0;
    size_t m = date != 0 ? s->packageRefs.size() : 0;
    writeChar(static_cast<int32_t>(k));
    for (size_t i = 0; i < k; i++) writeNameUTF(s->classDefs[i]);
    writeChar(static_cast<int32_t>(m));
    for (size_t i = 0; i < m; i++) writeNameUTF(s->packageRefs[i]);
}

Storage* JavaMaker::packageFileDir(PackageNode* p, bool create, std::string& fileName) {
    Storage* dir = outdir != nullptr ? outdir : make<PlainFile>(".");
    if (p->name == UnnamedPackage()) {
        fileName = UnnamedPackageFileNameString;
        return dir;
    }
    size_t start = 0;
    while (dir != nullptr) {
        size_t dot = p->sname.find('.', start);
        std::string element = p->sname.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        dir = create ? dir->createDir(element) : dir->openDir(element);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    fileName = p->sname + PackageFileExtString;
    return dir;
}

Storage* JavaMaker::createPackageFile(PackageNode* p) {
    std::string fileName;
    Storage* dir = packageFileDir(p, true, fileName);
    return dir != nullptr ? dir->create(fileName) : nullptr;
}

void JavaMaker::encodePackage(PackageNode* p) {
    bp = 0;
    writeByte(FORMAT_VERSION);
    writeNameUTF(p->name);
    writeByte(p->stable ? 1 : 0);
    writeLong(Host::nowTimeStamp());
    Basic::assertTrue(p->impsCached && p->refsCached, "jmk2940");
    writeChar(static_cast<int32_t>(p->sources.size()));
    for (const auto& [name, s] : p->sources.entries()) writeSourceInfo(s);
    writeChar(static_cast<int32_t>(p->classes.size()));
    for (const auto& [name, c] : p->classes.entries()) writeClassInfo(c);
}

Storage* JavaMaker::unchangedPackageFile(PackageNode* p, bool& encoded) {
    encoded = false;
    // Only a record that can be written is compared; the others take the
    // writing path and fail there as they always did.
    if (!p->impsCached || !p->refsCached) return nullptr;
    std::string fileName;
    Storage* dir = packageFileDir(p, false, fileName);
    Storage* file = dir != nullptr ? dir->open(fileName) : nullptr;
    if (file == nullptr) return nullptr;
    // A file or directory that a write would be refused for takes the
    // writing path, which reports it.
    if (platform::IsFileReadOnly(file->getPath()) || platform::IsFileReadOnly(file->getParent())) return nullptr;
    try {
        encodePackage(p);
    } catch (const IOError&) {
        return nullptr;
    }
    encoded = true;
    // The file as it was loaded, unchanged since (the same path and
    // version), need not be read again.
    ByteArray read;
    const ByteArray* loaded = nullptr;
    int64_t fileDate = 0;
    platform::FileVersion version;
    if (p->loadedBytes && file->getPath() == p->loadedPath && platform::GetFileVersion(p->loadedPath, version) &&
        version == p->loadedVersion) {
        loaded = p->loadedBytes.get();
        fileDate = stampOf(version.modSeconds, version.modNanoseconds);
    } else {
        try {
            read = file->read();
            file->close();
        } catch (const IOError&) {
            file->close();
            return nullptr;
        }
        loaded = &read;
        fileDate = file->modDate();
    }
    const ByteArray& old = *loaded;
    // The written stamp follows the version, the package name and the
    // stable byte; everything else must be the same bytes.
    size_t stamp = 4 + p->name->toUTF().size();
    if (old.size() != static_cast<size_t>(bp) || old.size() < stamp + 8 ||
        !std::equal(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(stamp), buf.begin()) ||
        !std::equal(old.begin() + static_cast<std::ptrdiff_t>(stamp + 8), old.end(),
                    buf.begin() + static_cast<std::ptrdiff_t>(stamp + 8)))
        return nullptr;
    // Its stamps must read back without an offset, as a new file's would.
    uint64_t written = 0;
    for (size_t i = stamp; i < stamp + 8; i++) written = written << 8 | static_cast<uint8_t>(old[i]);
    if (Host::timeStampOffset(fileDate - static_cast<int64_t>(written)) != 0) return nullptr;
    return file;
}

void JavaMaker::storePackage(PackageNode* p) {
    Storage* file = nullptr;
    try {
        // A file that already holds this record, but for the moment of its
        // writing, is kept: rewriting it would change nothing that a load
        // reads, and a make with nothing to do would rewrite every file.
        bool encoded = false;
        Storage* kept = unchangedPackageFile(p, encoded);
        p->loadedBytes.reset();
        if (kept != nullptr) {
            if (sw()->verbose) {
                const ErrorInfo& state = p->stable ? CompilerErrors::msgStable : CompilerErrors::msgNotStable;
                print(CompilerErrors::substitute(CompilerErrors::msgWriting2, kept, state.getMessage()));
            }
            return;
        }
        file = createPackageFile(p);
        if (sw()->verbose) {
            const ErrorInfo& state = p->stable ? CompilerErrors::msgStable : CompilerErrors::msgNotStable;
            print(CompilerErrors::substitute(CompilerErrors::msgWriting2, file, state.getMessage()));
        }
        if (file == nullptr) throw IOError("cannot create");
        if (!encoded) encodePackage(p);
        file->write(buf, 0, bp);
        file->close();
    } catch (const IOError& e) {
        // A file left unwritten keeps its old content and leaves no
        // temporary file behind.
        if (file != nullptr) file->close();
        Report::useSource(nullptr);
        Report::error(0, CompilerErrors::writeError, CompilerErrors::substitute(CompilerErrors::depFileForPackage, p->sname),
                      std::string(e.what()));
        throw DeepMakeError();
    }
}

}  // namespace compiler
