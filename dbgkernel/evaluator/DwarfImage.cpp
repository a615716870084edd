/*
 * Reads a 32-bit x86 ELF file held in memory and turns its symbol tables and DWARF data into
 * sorted lists that answer lookups by address and by name. open() checks the header and works out
 * the load bias before it reads anything that carries addresses. The bias is added to the
 * addresses kept in the lists and subtracted again before libdw is asked about one, so callers
 * deal in run-time addresses. The address lookups are binary searches and depend on the sorting
 * done at load time. When the DWARF data cannot be read, the image lives on with its symbols
 * alone.
 */
#include "DwarfImage.h"

#include <algorithm>
#include <cstring>

#include <dwarf.h>
#include <gelf.h>

namespace dbeval {

namespace {

std::string baseName(const std::string& p) {
    auto s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// The lowest loadable address of the file, page aligned: what the image base
// of a module with bias 0 is.
bool lowestLoad(Elf* elf, uint64_t& low) {
    size_t n = 0;
    if (elf_getphdrnum(elf, &n) != 0) return false;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(elf, int(i), &ph) || ph.p_type != PT_LOAD) continue;
        // Segments need not start on a page: 0x8049F08 counts as 0x8049000. The smallest result
        // wins, so the order of the headers does not matter.
        uint64_t a = ph.p_vaddr & ~uint64_t(0xFFF);
        if (!any || a < low) low = a;
        any = true;
    }
    return any;
}

// A position-independent program says so in its dynamic section (DF_1_PIE);
// a shared object that can also be run (the C library) does not.
bool isPie(Elf* elf) {
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(elf, scn)) != nullptr) {
        GElf_Shdr sh;
        // An entry size of 0 is passed over because it is the divisor below.
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_DYNAMIC || sh.sh_entsize == 0) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data) continue;
        for (size_t i = 0; i < data->d_size / sh.sh_entsize; ++i) {
            GElf_Dyn d;
            if (!gelf_getdyn(data, int(i), &d)) break;
            if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_PIE)) return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<DwarfImage> DwarfImage::open(std::vector<uint8_t> bytes, uint32_t imageBase, std::string& error) {
    // libelf wants its version set before other calls; the static makes this happen once for all
    // images.
    static const bool versionOk = elf_version(EV_CURRENT) != EV_NONE;
    if (!versionOk) {
        error = "libelf version mismatch";
        return nullptr;
    }
    std::unique_ptr<DwarfImage> img(new DwarfImage);
    // elf_memory works on the buffer it is given and makes no copy, so the bytes move into the
    // image first and must stay there until elf_end.
    img->bytes_ = std::move(bytes);
    if (img->bytes_.size() < sizeof(Elf32_Ehdr)) {
        error = "not an ELF file";
        return nullptr;
    }
    img->elf_ = elf_memory(reinterpret_cast<char*>(img->bytes_.data()), img->bytes_.size());
    GElf_Ehdr eh;
    if (!img->elf_ || elf_kind(img->elf_) != ELF_K_ELF || !gelf_getehdr(img->elf_, &eh) ||
        eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_386) {
        error = "not a 32-bit x86 ELF file";
        return nullptr;
    }
    uint64_t low = 0;
    // A shared object linked at 0 and loaded at 0x56555000 gets that as its bias; a program linked
    // and loaded at 0x8048000 gets 0. With image base 0 the bias stays 0 and addresses are those
    // of the file.
    if (imageBase && lowestLoad(img->elf_, low)) img->bias_ = imageBase - uint32_t(low);
    const uint32_t bias = img->bias_;
    // Only a main program's header entry is a code address; a shared object's
    // entry field is often 0 or points at nothing in particular.
    if (eh.e_type == ET_EXEC || (eh.e_type == ET_DYN && isPie(img->elf_)))
        img->entry_ = uint32_t(eh.e_entry) + bias;
    // Must follow the bias, which is added to each symbol as it is stored.
    img->readSymbols();
    img->cfiEh_ = dwarf_getcfi_elf(img->elf_);
    img->dwarf_ = dwarf_begin_elf(img->elf_, DWARF_C_READ, nullptr);
    if (img->dwarf_) {
        img->cfiDebug_ = dwarf_getcfi(img->dwarf_);
        if (!img->readDwarf()) {
            // Damaged or absent: the module is one without debug information.
            dwarf_end(img->dwarf_);
            img->dwarf_ = nullptr;
            img->cfiDebug_ = nullptr;
            img->files_.clear();
            img->lines_.clear();
            img->cus_.clear();
            img->funcs_.clear();
            img->globals_.clear();
        }
    }
    return img;
}

DwarfImage::~DwarfImage() {
    // libdw reads through the Elf handle, so it is closed before elf_end.
    if (dwarf_) dwarf_end(dwarf_);   // also ends cfiDebug_
    if (cfiEh_) dwarf_cfi_end(cfiEh_);
    if (elf_) elf_end(elf_);
}

// Returns a number counted from 1, the same one for a path seen before. 0 means no file and is
// also the answer once 0xFFFF paths are stored, since a larger number would not fit.
uint16_t DwarfImage::addFile(const std::string& path) {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == path) return uint16_t(i + 1);
    if (files_.size() >= 0xFFFF) return 0;
    files_.push_back(path);
    return uint16_t(files_.size());
}

void DwarfImage::readSymbols() {
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(elf_, scn)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || (sh.sh_type != SHT_SYMTAB && sh.sh_type != SHT_DYNSYM)) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data || sh.sh_entsize == 0) continue;
        size_t count = data->d_size / sh.sh_entsize;
        for (size_t i = 0; i < count; ++i) {
            GElf_Sym s;
            if (!gelf_getsym(data, int(i), &s)) break;
            int ty = GELF_ST_TYPE(s.st_info);
            // Only defined functions and data objects are kept; an import has no address in this
            // module.
            if ((ty != STT_FUNC && ty != STT_OBJECT) || s.st_shndx == SHN_UNDEF || s.st_value == 0) continue;
            const char* name = elf_strptr(elf_, sh.sh_link, s.st_name);
            if (!name || !*name) continue;
            syms_.push_back({name, uint32_t(s.st_value) + bias_, uint32_t(s.st_size), ty == STT_FUNC});
        }
    }
    // A symbol may appear in both the full and the dynamic table. Sorting by address and then name
    // puts such pairs side by side for unique, while aliases with different names at one address
    // are kept.
    std::sort(syms_.begin(), syms_.end(), [](const Symbol& a, const Symbol& b) {
        return a.addr != b.addr ? a.addr < b.addr : a.name < b.name;
    });
    syms_.erase(std::unique(syms_.begin(), syms_.end(),
                            [](const Symbol& a, const Symbol& b) { return a.addr == b.addr && a.name == b.name; }),
                syms_.end());
}

namespace {

// Walks the children of a unit and descends only into namespaces. Variables are taken at depth 0
// alone, that is directly below the unit. The depth limit keeps damaged data from exhausting the
// stack.
void collectDies(DwarfImage* self, Dwarf_Die* parent, std::vector<Function>& funcs,
                 std::vector<std::pair<std::string, Dwarf_Off>>& globals, uint32_t bias, int depth) {
    Dwarf_Die child;
    if (depth > 64 || dwarf_child(parent, &child) != 0) return;
    do {
        int tag = dwarf_tag(&child);
        if (tag == DW_TAG_subprogram) {
            Dwarf_Addr lo = 0, hi = 0;
            const char* name = dwarf_diename(&child);
            // A declaration has no code range and is left out, as is a function whose range is
            // empty.
            if (name && dwarf_lowpc(&child, &lo) == 0 && dwarf_highpc(&child, &hi) == 0 && hi > lo)
                funcs.push_back({name, uint32_t(lo) + bias, uint32_t(hi) + bias, dwarf_dieoffset(&child)});
        } else if (tag == DW_TAG_variable && depth == 0) {
            const char* name = dwarf_diename(&child);
            if (name) globals.emplace_back(name, dwarf_dieoffset(&child));
        } else if (tag == DW_TAG_namespace) {
            collectDies(self, &child, funcs, globals, bias, depth + 1);
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

}  // namespace

// Goes through all units and fills the lists; false makes open() throw away whatever was collected
// so far.
bool DwarfImage::readDwarf() {
    Dwarf_Off off = 0, next = 0;
    size_t hsize = 0;
    int units = 0;
    for (;;) {
        int r = dwarf_nextcu(dwarf_, off, &next, &hsize, nullptr, nullptr, nullptr);
        if (r < 0) return false;   // a damaged unit header
        if (r > 0) break;
        Dwarf_Die cu;
        // off is where the unit's header starts, so the unit's own entry lies hsize bytes further
        // on.
        if (!dwarf_offdie(dwarf_, off + hsize, &cu)) return false;
        ++units;
        CompUnit unit;
        const char* nm = dwarf_diename(&cu);
        unit.name = nm ? nm : "";
        Dwarf_Addr lo = 0;
        if (dwarf_lowpc(&cu, &lo) == 0) unit.low = uint32_t(lo) + bias_;
        unit.die = dwarf_dieoffset(&cu);
        cus_.push_back(unit);

        Dwarf_Lines* lines = nullptr;
        size_t nlines = 0;
        if (dwarf_getsrclines(&cu, &lines, &nlines) != 0) return false;
        for (size_t i = 0; i < nlines; ++i) {
            Dwarf_Line* l = dwarf_onesrcline(lines, i);
            Dwarf_Addr a = 0;
            int ln = 0;
            bool stmt = false, end = false;
            if (!l || dwarf_lineaddr(l, &a) != 0 || dwarf_lineno(l, &ln) != 0) return false;
            dwarf_linebeginstatement(l, &stmt);
            dwarf_lineendsequence(l, &end);
            const char* src = dwarf_linesrc(l, nullptr, nullptr);
            LineRow row;
            row.addr = uint32_t(a) + bias_;
            // File numbers are per module, not per unit, so a header used by several units has one
            // number and its lines can be searched together.
            row.file = addFile(src ? src : "");
            row.line = uint32_t(ln);
            row.stmt = stmt;
            row.endSeq = end;
            lines_.push_back(row);
        }
        collectDies(this, &cu, funcs_, globals_, bias_, 0);
        off = next;
    }
    if (units == 0) return false;
    // A stable sort keeps rows of equal address in the order of the line table; lineAt, which
    // searches backwards, then finds the last of them first.
    std::stable_sort(lines_.begin(), lines_.end(), [](const LineRow& a, const LineRow& b) {
        if (a.addr != b.addr) return a.addr < b.addr;
        return a.endSeq && !b.endSeq;   // a sequence's end before the next one's start
    });
    std::sort(funcs_.begin(), funcs_.end(), [](const Function& a, const Function& b) { return a.low < b.low; });
    return true;
}

// Finds the last function that starts at or below the address and checks its end. With functions
// at 0x100-0x120 and 0x140-0x180, address 0x130 leads to the first one, which ends too early, so
// the result is null.
const Function* DwarfImage::functionAt(uint32_t addr) const {
    auto it = std::upper_bound(funcs_.begin(), funcs_.end(), addr,
                               [](uint32_t a, const Function& f) { return a < f.low; });
    while (it != funcs_.begin()) {
        --it;
        if (addr >= it->low && addr < it->high) return &*it;
        if (it->high <= addr) break;
    }
    return nullptr;
}

// If several functions share a name, the one at the lowest address is found.
const Function* DwarfImage::functionNamed(const std::string& name) const {
    for (const auto& f : funcs_)
        if (f.name == name) return &f;
    return nullptr;
}

const Symbol* DwarfImage::symbolAt(uint32_t addr) const {
    auto it = std::upper_bound(syms_.begin(), syms_.end(), addr,
                               [](uint32_t a, const Symbol& s) { return a < s.addr; });
    while (it != syms_.begin()) {
        --it;
        // A symbol of size 0 has no known end and accepts any address above it. With one of size 0
        // at 0x100 and one of size 0x10 at 0x200, address 0x220 is past the second and is given to
        // the first.
        if (it->size == 0 || addr < it->addr + it->size) return &*it;
        // A sized symbol that ends below addr: an unsized one further down may still hold it.
        if (it->addr + it->size <= addr && it->size) continue;
    }
    return nullptr;
}

const LineRow* DwarfImage::lineAt(uint32_t addr) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), addr,
                               [](uint32_t a, const LineRow& r) { return a < r.addr; });
    while (it != lines_.begin()) {
        --it;
        if (it->endSeq) return nullptr;
        if (it->stmt) return &*it;
    }
    return nullptr;
}

// A full path match is preferred. Only then are the names without directories compared, where the
// first file added wins if several share a name. 0 means not found.
uint16_t DwarfImage::fileIndex(const std::string& name) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == name) return uint16_t(i + 1);
    for (size_t i = 0; i < files_.size(); ++i)
        if (baseName(files_[i]) == baseName(name)) return uint16_t(i + 1);
    return 0;
}

// Looks for unwind rules in the debug section first and then in the exception tables. The CFI
// returned is the one the frame came from and must be used with it; libdw allocates the frame, and
// the caller frees it.
Dwarf_CFI* DwarfImage::cfiFor(uint32_t addr, Dwarf_Frame** frame) const {
    Dwarf_Addr a = Dwarf_Addr(addr - bias_);
    if (cfiDebug_ && dwarf_cfi_addrframe(cfiDebug_, a, frame) == 0) return cfiDebug_;
    if (cfiEh_ && dwarf_cfi_addrframe(cfiEh_, a, frame) == 0) return cfiEh_;
    return nullptr;
}

bool DwarfImage::globalNamed(const std::string& name, Dwarf_Die* out) const {
    // Without debug information the list is empty, so dwarf_offdie is not reached with a null
    // handle.
    for (const auto& g : globals_)
        if (g.first == name && dwarf_offdie(dwarf_, g.second, out)) return true;
    return false;
}

bool DwarfImage::cuAt(uint32_t addr, Dwarf_Die* out) const {
    if (!dwarf_) return false;
    // libdw knows only the addresses in the file, so the bias comes off first.
    return dwarf_addrdie(dwarf_, Dwarf_Addr(addr - bias_), out) != nullptr;
}

}  // namespace dbeval
