// Top-level windows of the hosted VM placed inside IDE panels. Arming hands a
// panel's native window to the bridge's Java side (com.corvane.javaport.
// AwtWindowHook): the next top-level window of the class ("*": any) that the
// Java side creates there becomes an embedded frame of that window. Nothing
// in the VM or its libraries is patched.
#pragma once
#include <cstdint>
#include <string>

#include "ide/bridge/Interfaces.h"

namespace bridge {

// The option the main VM starts with, so that the Java side may make the X11
// toolkit's embedded frames.
inline constexpr const char* kAwtEmbeddingOption = "--add-exports=java.desktop/sun.awt.X11=ALL-UNNAMED";
// ... and may read the window of a component's peer (the handle an add-in
// hands the IDE for its palette window).
inline constexpr const char* kAwtPeerOption = "--add-exports=java.desktop/sun.awt=ALL-UNNAMED";

// Arms the hook from the IDE's side (any thread attached or not). Style and
// extended style are kept for the callers' sake; an embedded frame is always
// a child of its parent. A parent of 0 leaves the window a plain top-level one.
void ArmAwtWindowHook(IJniVM* vm, const std::string& windowClass, int32_t style, int32_t exStyle,
                      uint32_t parent);

// Whether an arming is still waiting for its window.
bool AwtWindowHookArmed(IJniVM* vm);

}  // namespace bridge
