// The structure of an IDL file as the Java-side IDL parser reports it: the
// element tree (TElement, TIDLCompilationUnit), the host object the parser
// calls back (TComIDLStructureHost, the bridged ComIDLStructureHost), and
// the one structure service object of the main Java VM.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ide/bridge/generated/Bridges.h"
#include "platform/Com.h"

namespace ide::ants {

class TAnt_IDLFile;

class TElement;
// A list of elements, owned.
class TElements {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TElement* Items(int i) const { return items_[static_cast<size_t>(i)].get(); }
    void Add(TElement* e) { items_.emplace_back(e); }

private:
    std::vector<std::unique_ptr<TElement>> items_;
};

class TElement {
public:
    TElement() = default;
    TElement(uint8_t kind, int32_t line, std::string name) : name(std::move(name)), kind(kind), line(line) {}
    virtual ~TElement() = default;
    std::string name;
    uint8_t kind = 0;  // as numbered by the Java parser
    int32_t line = 0;  // in the edit buffer
    TElements children;
};

// The element kinds the structure uses by number.
enum : uint8_t { kIdlIncludes = 15, kIdlLastKept = 17 };

// The root element (kind 0, no name) and the includes element (none until
// the parser reports one). Shared: the file node keeps the last good one.
class TIDLCompilationUnit {
public:
    TElement root;
    std::unique_ptr<TElement> includes;
};
using TIDLUnitRef = std::shared_ptr<TIDLCompilationUnit>;

// The IDE's own side of the host.
struct IIDLStructureBuilder : bridge::IInterface {
    static constexpr bridge::Guid IID = platform::MakeGuid("{6F3ACC1A-B1D7-11D2-AED0-00C04FB17609}");
    virtual void Begin(TAnt_IDLFile* node, const std::string& text) = 0;
    virtual TIDLUnitRef GetUnit() = 0;
};

class TComIDLStructureHost final : public platform::ComObject<bridge::ComIDLStructureHost, IIDLStructureBuilder> {
public:
    // Begin: a new unit with its root as the one open element; the text is the
    // snapshot the parser reads, whose offsets become lines.
    void Begin(TAnt_IDLFile* node, const std::string& text) override;
    TIDLUnitRef GetUnit() override { return unit_; }
    bool newElement(int32_t kind, int32_t offset, int32_t, int32_t, const std::string& name,
                    const std::string&) override;
    bool endElement() override;
    // The auto-structure flag of the node (true without a node).
    bool AutoStructure() const;

private:
    TIDLUnitRef unit_;
    std::vector<TElement*> stack_;
    TAnt_IDLFile* node_ = nullptr;
    std::vector<size_t> lineStarts_;
};

// The structure service: one IdeIDLStructure object in the main VM.
void AcquireIdeIDLStructure();
void ReleaseIdeIDLStructure();
bridge::ComPtr<bridge::IdeIDLStructure> IdeIDLStructure();

}  // namespace ide::ants
