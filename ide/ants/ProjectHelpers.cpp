/*
 * Turns text handed to the IDE (typed paths, a NUL-separated file list, links of HTML pages) into
 * internal backslash paths, and resets the floating-point state. The file list goes from
 * OpenFilesFromCopyData through ReadNulList and SplitNulList to the hill's open-files hook.
 * ResolveLink tries a link as a help page first, then as a plain file, then inside a documentation
 * archive, and reports an error only when all of these fail.
 */
#include "ide/ants/ProjectHelpers.h"

#include <cfenv>

#include "ide/ants/AntFileSystem.h"
#include "ide/ants/AntHill.h"
#include "ide/common/ShellServices.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/FloatingPoint.h"

namespace ide::ants {

void ResetFpuControlWord() {
    platform::SetX87ControlWord(0x127F, 0xFFFF);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

size_t LastCharPos(char c, std::string_view text) {
    size_t p = text.rfind(c);
    // The 0-based index becomes 1-based so that 0 is free to mean "not found": '.' in "a.b.c"
    // gives 3 + 1 = 4.
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string NormalizePath(std::string_view path) {
    if (path.empty()) return {};
    std::string lead;
    std::string rest(path);
    if (rest.rfind("\\\\", 0) == 0) {
        lead = "\\\\";
        rest = rest.substr(2, 1024);
    }
    // The search starts again from the front after each cut, so longer runs shrink to one as well:
    // three backslashes become two, then one.
    for (size_t p; (p = rest.find("\\\\")) != std::string::npos;)
        rest = rest.substr(0, p) + "\\" + rest.substr(p + 2, 1024);
    std::string out = lead + rest;
    if (path[0] == '[') return out;
    // A path that kept its leading pair is returned without expansion too, like the archive form.
    return lead.empty() ? ExpandFileName(out) : out;
}

std::string SplitNulList(std::string_view data, size_t& pos) {
    if (pos >= data.size()) {
        pos = data.size();
        return {};
    }
    size_t nul = data.find('\0', pos);
    std::string item(data.substr(pos, nul == std::string_view::npos ? std::string_view::npos : nul - pos));
    pos = nul == std::string_view::npos ? data.size() : nul + 1;
    return item;
}

std::vector<std::string> ReadNulList(std::string_view data) {
    std::vector<std::string> out;
    size_t pos = 0;
    // An empty item ends the loop, whether from the end of the data or from two NULs in a row:
    // "a\0b\0\0c" gives a and b.
    for (std::string item; !(item = SplitNulList(data, pos)).empty();) out.push_back(item);
    return out;
}

void OpenFilesFromCopyData(TAntHill& hill, std::string_view data) {
    if (data.empty()) return;
    std::vector<std::string> files = ReadNulList(data);
    if (!files.empty() && hill.Hooks().OpenSelectedFiles) hill.Hooks().OpenSelectedFiles(files);
}

std::string ResolveLink(TAntHill& hill, const std::string& link) {
    if (link.empty() || link[0] == '#') return {};
    if (link.rfind("moxet:", 0) == 0) {
        // A command link is returned unchanged. If parsing throws, the link falls through and is
        // tried as a path.
        try {
            if (!hill.GetURL(link)->GetToken(tkCommand).empty()) return link;
        } catch (const std::exception&) {
        }
    }
    std::string p = link;
    if (p[0] != '[') {
        // "file:///home/u/x.html": the third slash is the root here.
        if (p.rfind("file://", 0) == 0) p.erase(0, 7);
        for (char& c : p) {
            if (c == '|') c = ':';
            else if (c == '/') c = '\\';
        }
    }
    if (size_t hash = p.find('#'); hash != std::string::npos) p.resize(hash);
    p = NormalizeArchivePath(NormalizePathEntry(p));
    IShellServices* shell = ShellServices();
    if (p.find(']') == std::string::npos) {
        if (!p.empty() && p[0] == '[') p.erase(0, 1);
        std::string base = shell ? AddTrailingBackslash(NormalizePathEntry(shell->HelpBase())) : std::string();
        // The strict size test leaves the help base itself alone; only paths below it are looked
        // up.
        if (base.size() > 1 && p.size() > base.size() && p.compare(0, base.size(), base) == 0) {
            std::string rest = p.substr(base.size());
            std::string slashed = rest;
            for (char& c : slashed)
                if (c == '\\') c = '/';
            std::string archive = shell->HelpArchiveOf(slashed);
            p = archive.empty() ? base + rest : "[" + base + archive + "]\\" + rest;
        }
    }
    TAntFileSystem& fs = hill.FileSystem();
    if (!fs.FileExists(p)) {
        // A bracket form becomes a plain path again, then the documentation
        // archive whose folder holds the path is tried.
        if (!p.empty() && p[0] == '[') {
            size_t close = p.find(']');
            if (close != std::string::npos) p = p.substr(1, close - 1) + p.substr(close + 1);
        }
        std::string best;
        for (const auto& archive : shell ? shell->HelpArchives() : std::vector<std::string>()) {
            std::string folder = ChangeFileExt(archive, "\\");
            // The longest matching folder wins, so an archive for a subfolder is preferred to one
            // for its parent.
            if (p.compare(0, folder.size(), folder) == 0 && folder.size() > ChangeFileExt(best, "\\").size()) best = archive;
        }
        // The minus one keeps the separator: with "\d\api.zip", "\d\api\java\x.html" becomes
        // "[\d\api.zip]\java\x.html".
        if (!best.empty()) p = "[" + best + "]" + p.substr(ChangeFileExt(best, "\\").size() - 1);
        if (!fs.FileExists(p)) {
            hill.ShowError("Invalid link \"" + link + "\".");
            return {};
        }
    }
    return p;
}

}  // namespace ide::ants
