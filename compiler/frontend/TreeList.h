// `TreeList<T>`: the list of children a tree node holds (statements, arguments,
// members, parameters).
//
// A compile keeps hundreds of thousands of such lists alive to its end. A
// std::vector costs 24 bytes in the node, a heap block with the allocator's
// overhead, and a destructor the zone has to run. A TreeList is a pointer and
// two 32-bit counts; its elements are placed in the zone's own memory
// (`listStore`), so the list owns nothing and a node made of such lists needs
// no destructor.
//
// Storage comes from the zone that is current when the list is filled or
// grows. Trees are made in that same zone (make<T>), and no zone that lives
// shorter than the compile's is ever current while trees are built or
// rewritten: generation's class zone and attribution's method rooms are
// filled explicitly. Storage a list outgrows stays in the zone until it is
// reset.
//
// Copies are deep, as with a vector: a copy never shares elements with its
// source. Moves hand the storage over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace compiler {

// Room for `count` pointers in the current zone, given back only with the zone.
void** listStore(size_t count);

template <class T>
class TreeList {
    static_assert(std::is_pointer_v<T>, "a tree list holds pointers");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = T const*;
    using size_type = size_t;

    TreeList() = default;
    TreeList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    TreeList(It first, It last) {
        assign(first, last);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U, T>>>
    TreeList(const std::vector<U>& v) {  // NOLINT: a vector converts like a list
        assign(v.begin(), v.end());
    }
    TreeList(const TreeList& other) { assign(other.begin(), other.end()); }
    TreeList(TreeList&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
        other.data_ = nullptr;
        other.size_ = other.cap_ = 0;
    }
    TreeList& operator=(const TreeList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    TreeList& operator=(TreeList&& other) noexcept {
        if (this != &other) {
            data_ = other.data_;
            size_ = other.size_;
            cap_ = other.cap_;
            other.data_ = nullptr;
            other.size_ = other.cap_ = 0;
        }
        return *this;
    }
    // Takes the vector's elements, in the list's own room when they fit.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U, T>>>
    TreeList& operator=(const std::vector<U>& v) {
        assign(v.begin(), v.end());
        return *this;
    }
    ~TreeList() = default;

    template <class It>
    void assign(It first, It last) {
        auto n = static_cast<size_t>(std::distance(first, last));
        if (n > cap_) {
            data_ = place(n);
            cap_ = static_cast<uint32_t>(n);
        }
        std::copy(first, last, data_);
        size_ = static_cast<uint32_t>(n);
    }

    void assign(std::initializer_list<T> items) { assign(items.begin(), items.end()); }

    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    T const* begin() const { return data_; }
    T const* end() const { return data_ + size_; }
    T* data() { return data_; }
    T const* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    T const& operator[](size_t i) const { return data_[i]; }
    T& at(size_t i) { return data_[checked(i)]; }
    T const& at(size_t i) const { return data_[checked(i)]; }
    T& front() { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    T const& front() const { return data_[0]; }
    T const& back() const { return data_[size_ - 1]; }

    void clear() { size_ = 0; }
    void reserve(size_t n) {
        if (n > cap_) grow(n);
    }
    void push_back(T x) {
        if (size_ == cap_) grow(size_ + 1);
        data_[size_++] = x;
    }
    void pop_back() { size_--; }
    T* insert(T const* at, T x) {
        auto i = static_cast<size_t>(at - data_);
        if (size_ == cap_) grow(size_ + 1);
        std::copy_backward(data_ + i, data_ + size_, data_ + size_ + 1);
        data_[i] = x;
        size_++;
        return data_ + i;
    }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    T* insert(T const* at, It first, It last) {
        auto i = static_cast<size_t>(at - data_);
        auto n = static_cast<size_t>(std::distance(first, last));
        if (size_ + n > cap_) grow(size_ + n);
        std::copy_backward(data_ + i, data_ + size_, data_ + size_ + n);
        std::copy(first, last, data_ + i);
        size_ += static_cast<uint32_t>(n);
        return data_ + i;
    }
    T* insert(T const* at, std::initializer_list<T> items) { return insert(at, items.begin(), items.end()); }
    T* erase(T const* at) {
        auto i = static_cast<size_t>(at - data_);
        std::copy(data_ + i + 1, data_ + size_, data_ + i);
        size_--;
        return data_ + i;
    }

    friend bool operator==(const TreeList& a, const TreeList& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    size_t checked(size_t i) const {
        if (i >= size_) throw std::out_of_range("tree list index");
        return i;
    }
    static T* place(size_t n) { return reinterpret_cast<T*>(listStore(n)); }
    // Moves to room for at least `n` elements: twice the old room, so that a
    // list built one element at a time copies each only a few times.
    void grow(size_t n) {
        size_t cap = std::max<size_t>({n, size_t{cap_} * 2, 4});
        T* d = place(cap);
        if (size_ != 0) std::copy(data_, data_ + size_, d);
        data_ = d;
        cap_ = static_cast<uint32_t>(cap);
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t cap_ = 0;
};

}  // namespace compiler
