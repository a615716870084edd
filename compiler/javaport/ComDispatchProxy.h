// Base of every X_ComProxy: an IDE object held on this side and called by
// method number. The call stacks come from a locked pool (a stack in use by a
// nested call is never handed out twice); the IDE is reached through the
// host's callbacks (CompilerVM.h).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "compiler/javaport/CompilerVM.h"
#include "compiler/javaport/JavaCallStack.h"

namespace javaport {

// The host's callbacks, set when the VM is created.
void SetIdeCallbacks(const TwIdeCallbacks* callbacks);
const TwIdeCallbacks* IdeCallbacks();

class ComDispatchProxy {
public:
    // Takes the reference the host answered for a tag-4 item.
    explicit ComDispatchProxy(uint32_t ref) : ref_(ref) {}
    virtual ~ComDispatchProxy();
    ComDispatchProxy(const ComDispatchProxy&) = delete;
    ComDispatchProxy& operator=(const ComDispatchProxy&) = delete;

    // Gives the reference back (also done by the destructor).
    void done();

protected:
    std::unique_ptr<JavaCallStack> getStack();
    void dropStack(std::unique_ptr<JavaCallStack> stack);
    // Runs the IDE method; the stack then holds its results. A failed call
    // raises BridgeFailure with the IDE's text.
    void invoke(int32_t method, JavaCallStack& stack);

    // One call on a pooled stack, handed back in every case.
    class Call {
    public:
        explicit Call(ComDispatchProxy& proxy) : proxy_(proxy), stack_(proxy.getStack()) {}
        ~Call() { proxy_.dropStack(std::move(stack_)); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        JavaCallStack* operator->() const { return stack_.get(); }
        void invoke(int32_t method) { proxy_.invoke(method, *stack_); }

    private:
        ComDispatchProxy& proxy_;
        std::unique_ptr<JavaCallStack> stack_;
    };

private:
    uint32_t ref_;
};

// Adopts the IDE object of a popped tag-4 item as proxy T; none for handle 0.
// An object the host does not know raises "stale or unknown handle".
template <class T>
std::shared_ptr<T> AdoptIdeObject(const IdeObjectRef& ref) {
    if (ref.handle == 0) return nullptr;
    const TwIdeCallbacks* cb = IdeCallbacks();
    uint32_t r = cb && cb->adopt ? cb->adopt(cb->context, ref.iid, ref.handle) : 0;
    if (r == 0) throw BridgeFailure("JavaPort: stale or unknown handle");
    return std::make_shared<T>(r);
}

}  // namespace javaport
