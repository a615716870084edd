/*
 * Allocates zeroed buckets, at least one because derived tables take hashes modulo the count.
 */
#include "HashBase.h"

namespace dbk {

HashBase::HashBase(uint32_t nBuckets)
    : buckets_(nullptr), nBuckets_(nBuckets ? nBuckets : 1) {
    buckets_ = new void*[nBuckets_]();
}

HashBase::~HashBase() { delete[] buckets_; }

void HashBase::clear() {
    delete[] buckets_;
    buckets_ = nullptr;
}

}  // namespace dbk
