/*
 * Keeps a breakpoint's settings in step with the debug back end and with its glyph in the editor
 * gutter, both reached through the owning process. Back-end calls are made only while that process
 * is active. A change of the enabled state hides the glyph, sets or clears the back end and shows
 * the glyph again, which also refreshes the global breakpoint display. For a breakpoint that is
 * reached, one method decides whether the hit counts and another carries out the actions and tells
 * whether to halt. Gutter entries pass new line numbers on to their breakpoints, and the last
 * function turns a breakpoint into project-file lines.
 */
#include "ide/debugger/Breakpoints.h"

#include <cstdio>

#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/DebugProcess.h"

namespace ide::debugger {

namespace {
// The sizes are compared first, so the loop can index both strings. The casts matter because
// tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// Lets FileName return a reference even when there is no source file.
const std::string kEmpty;
}  // namespace

// Only source breakpoints start unverified; they wait for Verify.
MyBreakpoint::MyBreakpoint(const TBreakpointLocation& loc, TDebugProcess* o, bool isBuiltIn, bool isEnabled)
    : location(loc), builtIn(isBuiltIn), verified(loc.kind != kBpSource), owner(o), enabled(isEnabled) {}

// Goes through owner, which must be null or still alive at this point.
MyBreakpoint::~MyBreakpoint() { ClearFromBackEnd(); }

// The caller owns the result. The handle and the hit count are not taken over, and the glyph
// counts as not shown, so the copy's first ShowGlyph draws it.
MyBreakpoint* MyBreakpoint::Copy() const {
    auto* b = new MyBreakpoint(location, owner, builtIn, enabled);
    b->glyphShown = false;
    b->group = group;
    b->name = name;
    b->condition = condition;
    b->threadId = threadId;
    b->passCount = passCount;
    b->log = log;
    b->dialog = dialog;
    b->actions = actions;
    b->expression = expression;
    b->enableName = enableName;
    b->disableName = disableName;
    b->enableGroup = enableGroup;
    b->disableGroup = disableGroup;
    return b;
}

// Takes over settings while keeping this object's handle and hit count. Returns false with nothing
// changed unless this one is held and both are source breakpoints on the same file and line.
bool MyBreakpoint::UpdateFrom(const MyBreakpoint& o) {
    if (!IsHeld() || !IsSource() || !o.IsSource() || !SameLocation(o)) return false;
    glyphShown = o.glyphShown;
    builtIn = o.builtIn;
    owner = o.owner;
    group = o.group;
    name = o.name;
    condition = o.condition;
    threadId = o.threadId;
    passCount = o.passCount;
    log = o.log;
    dialog = o.dialog;
    actions = o.actions;
    expression = o.expression;
    enableName = o.enableName;
    disableName = o.disableName;
    enableGroup = o.enableGroup;
    disableGroup = o.disableGroup;
    return true;
}

// File names match without regard to case, and loadLine plays no part.
bool MyBreakpoint::SameLocation(const MyBreakpoint& o) const {
    return SameText(location.source.fileName, o.location.source.fileName) && location.source.line == o.location.source.line;
}

void MyBreakpoint::SetLocation(const TBreakpointLocation& loc) { location = loc; }

const std::string& MyBreakpoint::FileName() const { return IsSource() ? location.source.fileName : kEmpty; }

void MyBreakpoint::HideGlyph() {
    if (glyphShown && IsSource() && owner) {
        glyphShown = false;
        owner->HideBreakpointGlyph(*this);
    }
}

void MyBreakpoint::ShowGlyph() {
    if (!glyphShown && IsSource() && owner) {
        glyphShown = true;
        owner->ShowBreakpointGlyph(*this);
    }
    // Runs even if no glyph was drawn, so changes to exception breakpoints are displayed too.
    if (TDebugGlobal* g = TDebugGlobal::Instance()) g->RefreshBreakpoints();
}

void MyBreakpoint::SetEnabled(bool value, bool force) {
    // Not even force gets past this: an invalid breakpoint keeps its state.
    if (!valid) return;
    if (!force && value == enabled) return;
    // ShowGlyph draws nothing while glyphShown is set, so the glyph must be hidden first to be
    // redrawn in the new state.
    HideGlyph();
    enabled = value;
    if (enabled)
        SetInBackEnd();
    else
        ClearFromBackEnd();
    ShowGlyph();
}

void MyBreakpoint::SetInBackEnd() {
    // An exception breakpoint has no line to wait for; others are skipped until they have a load
    // line.
    if (owner && owner->IsActive() && enabled && (IsException() || HasLoadLine())) owner->SetBackEndBreakpoint(*this);
}

void MyBreakpoint::ClearFromBackEnd() {
    if (IsHeld() && owner && owner->IsActive()) owner->ClearBackEndBreakpoint(*this);
    // Dropped even when the owner is inactive, so no handle outlives its session.
    handle = nullptr;
}

void MyBreakpoint::Verify(bool invalid) {
    verified = true;
    valid = !invalid;
    HideGlyph();
    ShowGlyph();
    if (invalid && owner && owner->GetWarnNoDebugInfo()) {
        // Switched off before the message, so a run of invalid breakpoints reports only once until
        // the flag is set again.
        owner->SetWarnNoDebugInfo(false);
        owner->Global().Host().ShowError("Some breakpoints found on lines which do not contain debug information.");
    }
}

// Hits on another thread or with a false condition return before the counter. With passCount 3 the
// first two matching hits give false, the third and later ones true; 0 and 1 both accept the
// first.
bool MyBreakpoint::HitTest(ITDebugThread* thread) {
    if (threadId != 0 && (!thread || thread->getId() != threadId)) return false;
    if (!condition.empty() && (!thread || !thread->evalCondition(condition.c_str()))) return false;
    // Hits are counted apart: the configured pass count stays as the user set it.
    ++hits;
    return hits >= passCount;
}

bool MyBreakpoint::RunActions(ITDebugThread* thread, const TDebugCodePos& pos) {
    if ((actions & kActLogExpr) && thread && owner) {
        char result[1024] = {0};
        uint8_t modifiable = 0;
        int32_t errorPos = 0;
        thread->evaluate(pos, expression.c_str(), modifiable, result, sizeof result, errorPos);
        // The buffer starts zeroed, so an empty result is taken as a failed evaluation.
        if (result[0])
            owner->WriteLog("Evaluation of " + expression + ": " + result);
        else
            owner->WriteLog("Evaluation of " + expression + " is not available");
    }
    if (owner) {
        // Enabling comes before disabling, so a name or group given for both is disabled last.
        if (actions & kActEnableBp) owner->EnableBreakpointsByName(enableName, true);
        if (actions & kActDisableBp) owner->EnableBreakpointsByName(disableName, false);
        if (actions & kActEnableGroup) owner->EnableGroup(enableGroup, true);
        if (actions & kActDisableGroup) owner->EnableGroup(disableGroup, false);
    }
    return (actions & kActHalt) != 0;
}

// ---- gutter entries ----

void TMarkedBreakpoint::LineMoved(int line) {
    // Only the source line follows the edit: moving from 10 to 12 leaves loadLine as it was. The
    // line is saved with the project, hence the modified mark.
    for (MyBreakpoint* b : breakpoints) {
        b->location.source.line = line;
        if (b->owner) b->owner->SetProjectModified(true);
    }
    if (TDebugGlobal* g = TDebugGlobal::Instance()) g->RefreshBreakpoints();
}

void TMarkedBreakpoint::LineRefreshed(int line) {
    for (MyBreakpoint* b : breakpoints) {
        b->location.source.line = line;
        // Unlike LineMoved, this brings loadLine to the same line and leaves the project unmarked.
        b->location.loadLine = line;
    }
    if (TDebugGlobal* g = TDebugGlobal::Instance()) g->RefreshBreakpoints();
}

// ---- project-file lines ----

void WriteBreakpointLines(const MyBreakpoint& bp, int n, const std::string& prefix, std::vector<std::string>& lines) {
    // With an empty prefix and n = 3 the name is written under "bp3Name". The hit count, handle
    // and load line are not written.
    std::string k = prefix + "bp" + std::to_string(n);
    auto put = [&](const char* key, const std::string& value) { lines.push_back(k + key + "=" + value); };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    put("", "True");
    put("BPT", std::to_string(bp.location.kind));
    if (bp.IsException()) {
        put("XType", bp.location.className);
        put("XEvents", std::to_string(HandlerTypeToInt(bp.location.throwKind)));
        put("XHType", std::to_string(bp.location.handling));
    } else {
        put("SrcFile", bp.location.source.fileName);
        put("SrcLine", std::to_string(bp.location.source.line));
    }
    put("Name", bp.name);
    put("Group", bp.group);
    put("Enabled", flag(bp.enabled));
    put("Condition", bp.condition);
    put("ThreadId", std::to_string(bp.threadId));
    put("PassCount", std::to_string(bp.passCount));
    put("Log", flag(bp.log));
    put("Dialog", flag(bp.dialog));
    put("Action", std::to_string(bp.actions));
    put("Expression", bp.expression);
    put("EnableBkPt", bp.enableName);
    put("DisableBkPt", bp.disableName);
    put("EnableGroup", bp.enableGroup);
    put("DisableGroup", bp.disableGroup);
}

}  // namespace ide::debugger
