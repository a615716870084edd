/*
 * Keeps caller-supplied elements in a ring, so both ends take an insertion in constant time while
 * a removal may walk from the head. Plain removal hands the element back undeleted. The reference
 * list allocates a link for each payload, compares payloads by address, and deletes the link it
 * unlinks.
 */
#include "CircList.h"

#include <new>

namespace dbk {

void CircList::append(ListLink* link) {
    if (!tail_) {
        link->next = link;
    } else {
        // The head is read out of the old tail before that pointer is overwritten, or the ring
        // would lose it.
        link->next = tail_->next;
        tail_->next = link;
    }
    tail_ = link;
}

void CircList::prepend(ListLink* link) {
    if (!tail_) {
        link->next = link;
        tail_ = link;
    } else {
        link->next = tail_->next;
        tail_->next = link;
    }
}

bool CircList::remove(ListLink* link) {
    if (!tail_ || !link) return false;
    ListLink* head = tail_->next;
    if (link == head) {
        if (head == tail_) tail_ = nullptr;
        else tail_->next = head->next;
        link->next = nullptr;
        return true;
    }
    for (ListLink* p = head; p != tail_; p = p->next) {
        // Looking one link ahead lets the tail be found from its predecessor, to which tail_ then
        // falls back.
        if (p->next == link) {
            p->next = link->next;
            if (link == tail_) tail_ = p;
            link->next = nullptr;
            return true;
        }
    }
    return false;
}

void CircList::destroyAll() {
    if (!tail_) return;
    ListLink* p = tail_->next;
    tail_->next = nullptr;  // break the circle
    // Emptied before the deletions, so a destructor that looks at the list finds no links.
    tail_ = nullptr;
    while (p) {
        ListLink* n = p->next;
        delete p;
        p = n;
    }
}

ListLink* CircList::Iter::next() {
    cur_ = nextLink_;
    if (cur_) nextLink_ = (cur_ == list_->last()) ? nullptr : cur_->next;
    return cur_;
}

bool RefList::appendRef(void* payload) {
    RefLink* link = new (std::nothrow) RefLink(payload);
    if (!link) return false;
    append(link);
    return true;
}

bool RefList::removeByPayload(const void* payload) {
    Iter it(*this);
    while (ListLink* l = it.next()) {
        if (static_cast<RefLink*>(l)->payload == payload) {
            remove(l);
            delete l;
            return true;
        }
    }
    return false;
}

bool RefList::contains(const void* payload) const {
    Iter it(*this);
    while (ListLink* l = it.next())
        if (static_cast<RefLink*>(l)->payload == payload) return true;
    return false;
}

}  // namespace dbk
