/*
 * Unpacks a numbered IDE call and runs it on the build service in two phases. The switch first
 * pops the arguments and stores the work in a closure; then the stack is cleared and the closure
 * runs under a guard. The split keeps two failures apart: bad arguments leave invoke as an
 * exception, while an exception of the service is put on the stack as the call's answer.
 */
#include "compiler/jipctwmake/portal/IdeBuildSystem.h"

#include <functional>

namespace jipctwmake::portal {

using javaport::AdoptIdeObject;
using javaport::JavaCallStack;

namespace {
// The position gives the method number, counted from 1: "make" is the 13th name and so number 13.
// The order must match the cases in invoke.
constexpr const char* kNames[] = {"Init",           "doStart",          "doEnd",           "setClassPath",
                                  "setSourcePath",  "setExclusions",    "clearClassPath",  "clearSourcePath",
                                  "clearExclusions", "clearSourceTable", "clearAll",        "setParameter",
                                  "make",           "compile",          "markDirty",       "closeGraph",
                                  "compileExpression"};
}  // namespace

int32_t IdeBuildSystem_JavaDispatch::idOfName(const std::string& name) { return idFromTable(name, kNames); }

void IdeBuildSystem_JavaDispatch::invoke(int32_t method, JavaCallStack& s) {
    // Returns before the stack is cleared, so a number without a method leaves the caller's bytes
    // unchanged.
    if (method < 1 || method > 17) return;
    // Capturing this reference is enough, since the closure runs before invoke returns and target_
    // keeps the service alive.
    IdeBuildSystem& t = *target_;
    std::function<void(JavaCallStack&)> call;
    switch (method) {
    case 1: {
        auto env = AdoptIdeObject<ComIdeEnv_ComProxy>(s.popObject());
        call = [&t, env](JavaCallStack&) { t.Init(env); };
        break;
    }
    case 2: call = [&t](JavaCallStack&) { t.doStart(); }; break;
    case 3: call = [&t](JavaCallStack&) { t.doEnd(); }; break;
    case 4:
    case 5:
    case 6:
    case 15:
    // These five methods each take one list, so they share the pop and the captured number picks
    // the method.
    case 16: {
        StringList list = s.popStrings();
        call = [&t, method, list](JavaCallStack&) {
            if (method == 4) t.setClassPath(list);
            else if (method == 5) t.setSourcePath(list);
            else if (method == 6) t.setExclusions(list);
            else if (method == 15) t.markDirty(list);
            else t.closeGraph(list);
        };
        break;
    }
    case 7: call = [&t](JavaCallStack&) { t.clearClassPath(); }; break;
    case 8: call = [&t](JavaCallStack&) { t.clearSourcePath(); }; break;
    case 9: call = [&t](JavaCallStack&) { t.clearExclusions(); }; break;
    case 10: call = [&t](JavaCallStack&) { t.clearSourceTable(); }; break;
    case 11: call = [&t](JavaCallStack&) { t.clearAll(); }; break;
    case 12: {
        // Items come off in the order the IDE pushed them, key before value. Each pop is a
        // statement of its own because C++ does not fix the order in which the arguments of one
        // call are evaluated.
        std::string key = s.popString();
        std::string value = s.popString();
        call = [&t, key, value](JavaCallStack&) { t.setParameter(key, value); };
        break;
    }
    case 13: {
        // An absent list stays nullopt and is passed on as such, distinct from an empty one.
        StringList sources = s.popStrings();
        StringList packages = s.popStrings();
        StringList projectSources = s.popStrings();
        StringList projectPackages = s.popStrings();
        std::string outDir = s.popString();
        auto log = AdoptIdeObject<ComLog_ComProxy>(s.popObject());
        // Any nonzero value asks for a rebuild; the IDE may send 2 as well as 1.
        bool rebuild = s.popInt() != 0;
        // Copies the arguments into the closure and takes only the service by reference.
        call = [=, &t](JavaCallStack&) {
            t.make(sources, packages, projectSources, projectPackages, outDir, log, rebuild);
        };
        break;
    }
    case 14: {
        // Unlike make, compile has no package list after its sources and no rebuild flag at the
        // end, so the two layouts cannot share a case.
        StringList sources = s.popStrings();
        StringList projectSources = s.popStrings();
        StringList projectPackages = s.popStrings();
        std::string outDir = s.popString();
        auto log = AdoptIdeObject<ComLog_ComProxy>(s.popObject());
        call = [=, &t](JavaCallStack&) { t.compile(sources, projectSources, projectPackages, outDir, log); };
        break;
    }
    case 17: {
        std::string packageName = s.popString();
        std::string className = s.popString();
        std::string expression = s.popString();
        std::string sourceName = s.popString();
        int32_t line = s.popInt();
        auto target = AdoptIdeObject<ComStorage_ComProxy>(s.popObject());
        // The one case that writes a result; the parameter is the same stack, cleared by then.
        call = [=, &t](JavaCallStack& out) {
            // An absent answer travels as the empty text, which the IDE takes as success.
            out.pushString(t.compileExpression(packageName, className, expression, sourceName, line, target)
                               .value_or(std::string()));
        };
        break;
    }
    default: return;
    }
    // The arguments are taken; only the results travel back.
    s.clear();
    try {
        call(s);
    } catch (...) {
        // Drops any result already pushed, so that the answer holds the failure alone.
        s.clear();
        trapException(s, std::current_exception());
    }
}

}  // namespace jipctwmake::portal
