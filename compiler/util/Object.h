// The root of every compiler class, and the zone that owns compiler objects.
//
// The compiler builds large graphs of trees, symbols and types that point at
// each other freely. They are never deleted one by one: every object made with
// `make<T>(...)` belongs to the current `Zone`, which destroys them all
// together when it is reset or destroyed. Objects stay reachable from the zone,
// so nothing leaks between resets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace compiler {

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    // Identity hash unless a class defines value equality.
    virtual int32_t hashCode() const;
    virtual bool equals(const Object* other) const { return other == this; }
    virtual std::string toString() const;
};

// Owner of compiler objects. One process-wide zone is current at a time; a
// tool may install its own for one compile and drop it afterwards.
class Zone {
public:
    Zone() = default;
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;
    ~Zone() { reset(); }

    template <class T>
    T* adopt(T* object) {
        objects_.emplace_back(object);
        return object;
    }

    // Destroys every object, newest first.
    void reset();
    size_t size() const { return objects_.size(); }

    static Zone& current();
    // Makes `zone` current (nullptr restores the process-wide one); answers the previous one.
    static Zone* setCurrent(Zone* zone);

private:
    std::vector<std::unique_ptr<Object>> objects_;
};

template <class T, class... Args>
T* make(Args&&... args) {
    return Zone::current().adopt(new T(std::forward<Args>(args)...));
}

}  // namespace compiler
