// The named editor commands the keyboard engine binds keys to: the command
// map data file ("COMMANDMAP"), its 39 handlers and the ten built-in
// command sequences, and the key handlers of the "editor" scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/editor/keyboard/KbdEngine.h"

namespace ide::editor {

struct KbdTarget;

constexpr int kCommandHandlerCount = 39;

// The command map read into the engine's entry form.
class TCmdMapManager {
public:
    // Reads the data file of that name from the program's resources;
    // raises EResNotFound "Resource %s not found".
    explicit TCmdMapManager(const std::string& resourceName);
    // Reads the bytes of a command map.
    explicit TCmdMapManager(const std::vector<uint8_t>& bytes);
    int Count() const { return static_cast<int>(entries_.size()); }
    const KbdCommandEntry* Entries() const { return entries_.data(); }
    // The handler index of entry i as stored (low 7 bits).
    int HandlerIndex(int i) const { return handlerIndex_[static_cast<size_t>(i)]; }
    uint32_t StoredArgument(int i) const { return stored_[static_cast<size_t>(i)]; }

private:
    void Read(const std::vector<uint8_t>& bytes);
    std::vector<KbdCommandEntry> entries_;
    std::vector<int> handlerIndex_;
    std::vector<uint32_t> stored_;
};

// Hands the command map to the engine (once per start).
void CmdMapLoad();

// The handler of table index i (a do-nothing handler outside 0-38).
KbdCommandHandler CommandHandler(int index);

// Types one character on the target's control (key preview, then the
// kernel, then the scroll check).
void EkInsertChar(KbdTarget* target, uint16_t character);

int EditorScopeDefaultKey(int probe, void* command, uint32_t key, void* target);
int LiteralKey(int probe, void* command, uint32_t key, void* target);

bool ClipboardAppendFlag();

}  // namespace ide::editor
