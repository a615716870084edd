#include "compiler/javaport/ComDispatchProxy.h"

#include <atomic>

namespace javaport {

namespace {
std::atomic<const TwIdeCallbacks*> gCallbacks{nullptr};

struct StackPool {
    std::mutex lock;
    std::vector<std::unique_ptr<JavaCallStack>> free;
};
StackPool& Pool() {
    static StackPool pool;
    return pool;
}

void AppendBytes(void* context, const uint8_t* data, int32_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    if (data && length > 0) out->insert(out->end(), data, data + length);
}
}  // namespace

void SetIdeCallbacks(const TwIdeCallbacks* callbacks) { gCallbacks = callbacks; }
const TwIdeCallbacks* IdeCallbacks() { return gCallbacks; }

ComDispatchProxy::~ComDispatchProxy() { done(); }

void ComDispatchProxy::done() {
    const TwIdeCallbacks* cb = IdeCallbacks();
    if (ref_ != 0 && cb && cb->release) cb->release(cb->context, ref_);
    ref_ = 0;
}

std::unique_ptr<JavaCallStack> ComDispatchProxy::getStack() {
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.free.empty()) return std::make_unique<JavaCallStack>();
    auto stack = std::move(pool.free.back());
    pool.free.pop_back();
    return stack;
}

void ComDispatchProxy::dropStack(std::unique_ptr<JavaCallStack> stack) {
    stack->clear();
    StackPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.free.push_back(std::move(stack));
}

void ComDispatchProxy::invoke(int32_t method, JavaCallStack& stack) {
    const TwIdeCallbacks* cb = IdeCallbacks();
    if (ref_ == 0 || !cb || !cb->invoke) throw BridgeFailure("JavaPort: stale or unknown handle");
    std::vector<uint8_t> out;
    const auto& in = stack.bytes();
    int32_t rc = cb->invoke(cb->context, ref_, method, in.data(), int32_t(in.size()), &out, &AppendBytes);
    if (rc != TW_VM_OK) throw BridgeFailure(std::string(out.begin(), out.end()));
    stack.assign(out.data(), out.size());
    std::string text;
    if (stack.popFailure(text)) throw BridgeFailure(text);
}

}  // namespace javaport
