/*
 * Keeps a list of strings, each with an object pointer beside it, optionally held in order so that
 * lookups can use a binary search. Find is the centre of the sorted mode: it gives both the place
 * of a match and the place for an insertion, which AddObject relies on. Edits are bracketed by
 * Changing and Changed, which raise their events only outside an update batch, so bulk operations
 * report one change at their end. SensitiveStringList repeats the search with a case-sensitive
 * comparison.
 */
#include "ide/util/StringList.h"

#include "ide/util/TextConv.h"

#include <algorithm>

namespace ide {

const std::string& StringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

void StringList::Put(int index, std::string_view text) {
    // New text in place could break the order the binary search depends on.
    if (sorted_) throw EListError("Operation not allowed on sorted string list");
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].text = std::string(text);
    Changed();
}

Object* StringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

void StringList::PutObject(int index, Object* object) {
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

int StringList::AddObject(std::string_view text, Object* object) {
    int index;
    // An unsorted list appends without looking at duplicates_.
    if (!sorted_) {
        index = Count();
    } else if (Find(text, index)) {
        switch (duplicates_) {
        // The existing item stays as it is, so the object passed in is not stored.
        case Duplicates::Ignore: return index;
        case Duplicates::Error: throw EListError("String list does not allow duplicates");
        case Duplicates::Accept: break;
        }
    }
    InsertItem(index, text, object);
    return index;
}

void StringList::InsertObject(int index, std::string_view text, Object* object) {
    if (sorted_) throw EListError("Operation not allowed on sorted string list");
    // Count() itself is allowed here and means append; CheckIndex would reject it.
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, text, object);
}

// Checks neither index nor order; the callers must have done so.
void StringList::InsertItem(int index, std::string_view text, Object* object) {
    Changing();
    items_.insert(items_.begin() + index, Item{std::string(text), object});
    Changed();
}

void StringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    RawDelete(index);
    Changed();
}

void StringList::RawDelete(int index) { items_.erase(items_.begin() + index); }

void StringList::Clear() {
    if (items_.empty()) return;
    Changing();
    items_.clear();
    Changed();
}

void StringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    Changing();
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
    Changed();
}

void StringList::Move(int from, int to) {
    if (from == to) return;
    CheckIndex(from);
    CheckIndex(to);
    Changing();
    // Copied before the erase destroys it. The target counts after the removal: moving 0 to 2 in A
    // B C D leaves B C D, then gives B C A D.
    Item it = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, it);
    Changed();
}

int StringList::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

// Binary search that needs the items in CompareStrings order. Without a match, index is where the
// text belongs: "b" in a, c gives 1. With Duplicates::Accept the search goes on to the left after
// a match and ends at the first equal item: "b" in a, b, b, b, c hits 2, then 1, and gives 1. In
// the other modes setting lo to mid, above hi, ends the loop at the first hit.
bool StringList::Find(std::string_view text, int& index) const {
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (duplicates_ != Duplicates::Accept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int StringList::IndexOf(std::string_view text) const {
    if (sorted_) {
        int index;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[static_cast<size_t>(i)].text, text) == 0) return i;
    return -1;
}

int StringList::IndexOfObject(const Object* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].object == object) return i;
    return -1;
}

void StringList::Assign(const StringList& source) {
    // Clear would otherwise empty the source before it was copied.
    if (&source == this) return;
    BeginUpdate();
    Clear();
    AddStrings(source);
    EndUpdate();
}

void StringList::AddStrings(const StringList& source) {
    BeginUpdate();
    for (int i = 0; i < source.Count(); ++i) AddObject(source.Get(i), source.GetObject(i));
    EndUpdate();
}

void StringList::SetSorted(bool sorted) {
    if (sorted_ == sorted) return;
    // The items are put in order before the flag lets AddObject and IndexOf use the binary search;
    // switching it off leaves the order as it is.
    if (sorted) Sort();
    sorted_ = sorted;
}

void StringList::Sort() {
    if (Count() < 2) return;
    Changing();
    // Stable, so items with equal text keep their relative order.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return StringList::CompareStrings(a.text, b.text) < 0; });
    Changed();
}

std::string StringList::Text() const {
    std::string out;
    // The last line gets a break too, which SetText reads back without adding an empty item.
    for (const auto& it : items_) out += it.text + "\n";
    return out;
}

void StringList::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            Add(text.substr(start, i - start));
            // CR LF counts as one break: "a\r\n\nb" gives a, an empty item and b.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) Add(text.substr(start));
    EndUpdate();
}

std::vector<std::string> StringList::Strings() const {
    std::vector<std::string> out;
    for (const auto& it : items_) out.push_back(it.text);
    return out;
}

void StringList::EndUpdate() {
    // Of nested updates only the outermost raises OnChange, and it does so even if nothing changed
    // in between.
    if (--updateCount_ == 0) Changed();
}

void StringList::Changing() {
    if (updateCount_ == 0 && OnChanging) OnChanging(*this);
}

void StringList::Changed() {
    if (updateCount_ == 0 && OnChange) OnChange(*this);
}

void StringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Same search as StringList::Find, but by AnsiCompareStr. There is no linear fallback, so Remove
// and FindObject, which build on it, also need the items in that order.
bool SensitiveStringList::Find(std::string_view text, int& index) const {
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = AnsiCompareStr(Get(mid), text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (GetDuplicates() != Duplicates::Accept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int SensitiveStringList::Remove(std::string_view text) {
    int index;
    if (!Find(text, index)) return -1;
    Delete(index);
    return index;
}

Object* SensitiveStringList::FindObject(std::string_view text) const {
    int index;
    // Null means either no match or a matching item that carries no object.
    return Find(text, index) ? GetObject(index) : nullptr;
}

}  // namespace ide
