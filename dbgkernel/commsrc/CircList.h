// Intrusive circular singly linked list of the debugger kernel.
// Single-threaded: callers hold the lock of the list's owner.
#pragma once

namespace dbk {

// Base of every list element. A list destroys its elements through the
// virtual destructor (destroyAll).
class ListLink {
public:
    ListLink() = default;
    ListLink(const ListLink&) = delete;
    ListLink& operator=(const ListLink&) = delete;
    virtual ~ListLink() = default;

    ListLink* next = nullptr;
};

// The list keeps only its tail; tail->next is the head. A single link points
// to itself.
class CircList {
public:
    CircList() = default;
    CircList(const CircList&) = delete;
    CircList& operator=(const CircList&) = delete;

    void append(ListLink* link);
    // Makes the link the new head.
    void prepend(ListLink* link);
    // True when the link was on the list (and is now unlinked).
    bool remove(ListLink* link);
    ListLink* first() const { return tail_ ? tail_->next : nullptr; }
    ListLink* last() const { return tail_; }
    bool isEmpty() const { return tail_ == nullptr; }
    // Deletes every link through its virtual destructor, then empties the list.
    void destroyAll();

    // Yields links head to tail, then null. The following link is taken
    // before the current one is handed out, so the caller may remove it.
    class Iter {
    public:
        explicit Iter(const CircList& list)
            : list_(&list), nextLink_(list.first()) {}
        ListLink* next();
        ListLink* current() const { return cur_; }
    private:
        ListLink* cur_ = nullptr;
        const CircList* list_;
        ListLink* nextLink_;
    };

protected:
    ListLink* tail_ = nullptr;
};

// Link of a reference list: an object that sits on several lists is reached
// through a link of its own on each.
class RefLink : public ListLink {
public:
    explicit RefLink(void* payload) : payload(payload) {}
    void* payload;
};

class RefList : public CircList {
public:
    // Appends a new link for the payload; false when memory is exhausted.
    bool appendRef(void* payload);
    // Unlinks and deletes the link whose payload is the given one.
    bool removeByPayload(const void* payload);
    bool contains(const void* payload) const;
};

}  // namespace dbk
