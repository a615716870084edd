// A list of strings, each with an object slot: sorted or in insertion order,
// with the duplicate rules and change notices that the IDE's lists rely on.
// Sorting and searching compare without regard to case (AnsiCompareText);
// subclasses change the compare through `Find` and `CompareStrings`.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

// Root of objects that may sit in a list's object slot.
class Object {
public:
    virtual ~Object() = default;
};

// Failure of a list operation ("List index out of bounds (%d)", ...).
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Duplicates { Ignore, Accept, Error };

class StringList {
public:
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    virtual ~StringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Get(int index) const;
    void Put(int index, std::string_view text);
    virtual Object* GetObject(int index) const;
    virtual void PutObject(int index, Object* object);

    int Add(std::string_view text) { return AddObject(text, nullptr); }
    virtual int AddObject(std::string_view text, Object* object);
    void Insert(int index, std::string_view text) { InsertObject(index, text, nullptr); }
    void InsertObject(int index, std::string_view text, Object* object);
    virtual void Delete(int index);
    virtual void Clear();
    void Exchange(int a, int b);
    void Move(int from, int to);

    virtual bool Find(std::string_view text, int& index) const;
    int IndexOf(std::string_view text) const;
    int IndexOfObject(const Object* object) const;

    virtual void Assign(const StringList& source);
    virtual void AddStrings(const StringList& source);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    Duplicates GetDuplicates() const { return duplicates_; }
    void SetDuplicates(Duplicates d) { duplicates_ = d; }
    // Sorts with the list's compare (stable positions of objects with their strings).
    virtual void Sort();

    // Lines joined with "\n"; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);
    std::vector<std::string> Strings() const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    std::function<void(StringList&)> OnChanging;
    std::function<void(StringList&)> OnChange;

protected:
    struct Item {
        std::string text;
        Object* object = nullptr;
    };
    virtual int CompareStrings(std::string_view a, std::string_view b) const;
    void Changing();
    void Changed();
    void CheckIndex(int index) const;
    void InsertItem(int index, std::string_view text, Object* object);
    Object* RawObject(int index) const { return items_[static_cast<size_t>(index)].object; }
    void SetRawObject(int index, Object* o) { items_[static_cast<size_t>(index)].object = o; }
    void RawDelete(int index);
    void RawClear() { items_.clear(); }

private:
    std::vector<Item> items_;
    bool sorted_ = false;
    Duplicates duplicates_ = Duplicates::Ignore;
    int updateCount_ = 0;
};

// A string list whose sorted order and searches are case-sensitive (the
// dictionary order of AnsiCompareStr). Sorting an unsorted list with Sort
// still compares without regard to case, as the plain list does.
class SensitiveStringList : public StringList {
public:
    bool Find(std::string_view text, int& index) const override;
    // Deletes the entry found for the text; its index, or -1.
    virtual int Remove(std::string_view text);
    Object* FindObject(std::string_view text) const;
};

}  // namespace ide
