/*
 * Collects the Java parser's callbacks into an element tree and keeps the single service object
 * that does the parsing. For each parse the host gets Begin, then nested newElement and endElement
 * calls, then GetUnit; a stack holds the open elements, with the root at the bottom. The service
 * is shared by all file nodes and guarded by its own lock.
 */
#include "ide/ants/idl/IdlStructure.h"

#include <algorithm>

#include "ide/ants/idl/IdlFileNode.h"
#include "ide/bridge/JniVM.h"

namespace ide::ants {

// A new unit is made instead of clearing the old one, which a file node may still hold.
void TComIDLStructureHost::Begin(TAnt_IDLFile* node, const std::string& text) {
    unit_ = std::make_shared<TIDLCompilationUnit>();
    stack_.clear();
    stack_.push_back(&unit_->root);
    node_ = node;
    lineStarts_.assign(1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') lineStarts_.push_back(i + 1);
}

bool TComIDLStructureHost::AutoStructure() const { return !node_ || node_->AutoStructure(); }

bool TComIDLStructureHost::newElement(int32_t kind, int32_t offset, int32_t, int32_t, const std::string& name,
                                      const std::string&) {
    if (!AutoStructure()) return false;
    // The line of the offset in the text the parser read (an offset past the
    // end is on the last line).
    size_t off = offset < 0 ? 0 : static_cast<size_t>(offset);
    int32_t line = static_cast<int32_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), off) -
                                        lineStarts_.begin());
    if (stack_.empty() || !unit_) return false;
    if (kind < 0 || kind > kIdlLastKept) return true;  // not kept
    auto* e = new TElement(static_cast<uint8_t>(kind), line, name);
    // The includes are kept beside the tree, not under the open element, but are pushed like the
    // rest so that their children land in them.
    if (kind == kIdlIncludes) {
        unit_->includes.reset(e);
    } else {
        stack_.back()->children.Add(e);
    }
    stack_.push_back(e);
    return true;
}

bool TComIDLStructureHost::endElement() {
    if (!AutoStructure()) return false;
    if (!stack_.empty()) stack_.pop_back();
    return true;
}

namespace {
std::mutex gServiceLock;
bridge::ComPtr<bridge::IdeIDLStructure>& Service() {
    static bridge::ComPtr<bridge::IdeIDLStructure> s;
    return s;
}
}  // namespace

// Does nothing once the object exists. Without a VM or the Java class it stays null, and a later
// call tries again.
void AcquireIdeIDLStructure() {
    std::lock_guard<std::mutex> g(gServiceLock);
    if (Service()) return;
    bridge::IJniVM* vm = bridge::MainVM();
    if (!vm) return;
    bridge::ComPtr<bridge::IInterface> out;
    vm->CreateObject(u"com/corvane/tarnwick/jipctwmake/IdeIDLStructure_impl", bridge::IdeIDLStructure::IID, out, 0);
    if (out) Service() = bridge::CastTo<bridge::IdeIDLStructure>(out.Get());
}

void ReleaseIdeIDLStructure() {
    bridge::ComPtr<bridge::IdeIDLStructure> s;
    {
        std::lock_guard<std::mutex> g(gServiceLock);
        // Moved out under the lock but released after it, because s outlives the inner block.
        s = std::move(Service());
        Service() = nullptr;
    }
}

// The caller gets a reference of its own, so a release during its parse does not take the object
// away.
bridge::ComPtr<bridge::IdeIDLStructure> IdeIDLStructure() {
    std::lock_guard<std::mutex> g(gServiceLock);
    return Service();
}

}  // namespace ide::ants
