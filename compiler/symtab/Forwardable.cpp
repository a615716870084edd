/*
 * Keeps a paged, process-wide list of objects that were given a pool index, so that one cleanup
 * can clear them all. forwardTo appends the object, cleanup pops the entries and terminates them,
 * and a destructor blanks its own entries. The registration count in each object tells the
 * destructor whether, and how long, to search.
 */
#include "compiler/symtab/Forwardable.h"

#include <memory>
#include <vector>

#include "compiler/util/Errors.h"

namespace compiler {

struct ForwardRegister {
    std::vector<std::unique_ptr<std::vector<Forwardable*>>> pages;
    int32_t fc = 0;
    ForwardRegister() : pages(static_cast<size_t>(Forwardable::pageCount)) {}

    Forwardable*& slot(int32_t k) { return (*pages[k / Forwardable::pageSize])[k % Forwardable::pageSize]; }
    static void unregistered(Forwardable* f) { f->registrations_--; }
    static void clear(Forwardable* f) { f->registrations_ = 0; }
};

namespace {
using Register = ForwardRegister;

// Never destroyed: zone objects that outlive static destruction (a program
// ending with objects left in its zone) still leave the register.
Register& reg() {
    static Register* r = new Register;
    return *r;
}
}  // namespace

// Searches from the newest entry and stops once the last registration is found. Slots are blanked,
// not closed up, so fc and the other positions hold.
Forwardable::~Forwardable() {
    if (registrations_ <= 0) return;
    Register& r = reg();
    for (int32_t k = r.fc; k-- > 0 && registrations_ > 0;) {
        Forwardable*& s = r.slot(k);
        if (s == this) {
            s = nullptr;
            registrations_--;
        }
    }
}

// Two calls before a cleanup take two slots, though only the later index stays. With fc at 16385
// the entry goes to page 1, slot 1.
void Forwardable::forwardTo(int32_t n) {
    forward = n;
    Register& r = reg();
    int32_t page = r.fc / pageSize;
    if (page >= pageCount) throw CompilerError("assertion failed: forward register full");
    if (!r.pages[page]) r.pages[page] = std::make_unique<std::vector<Forwardable*>>(pageSize, nullptr);
    (*r.pages[page])[r.fc % pageSize] = this;
    r.fc++;
    registrations_++;
}

void Forwardable::terminate() { forward = 0; }

void Forwardable::cleanup() {
    Register& r = reg();
    while (r.fc > 0) {
        r.fc--;
        auto& slot = (*r.pages[r.fc / pageSize])[r.fc % pageSize];
        Forwardable* object = slot;
        slot = nullptr;
        if (object != nullptr) {
            Register::unregistered(object);
            object->terminate();
        }
        // Slot 0 of a later page was just emptied, so that page is freed; page 0 stays for reuse.
        if (r.fc != 0 && r.fc % pageSize == 0) r.pages[r.fc / pageSize].reset();
    }
}

int32_t Forwardable::registered() { return reg().fc; }

int32_t Forwardable::pagesAllocated() {
    int32_t n = 0;
    for (auto& p : reg().pages) n += p ? 1 : 0;
    return n;
}

void Forwardable::resetRegister() {
    Register& r = reg();
    // Counts go to zero so that a surviving object's destructor does not search for entries that
    // are gone.
    for (int32_t k = 0; k < r.fc; k++) {
        if (Forwardable* f = r.slot(k)) Register::clear(f);
    }
    for (size_t i = 1; i < r.pages.size(); i++) r.pages[i].reset();
    if (r.pages[0]) std::fill(r.pages[0]->begin(), r.pages[0]->end(), nullptr);
    r.fc = 0;
}

}  // namespace compiler
