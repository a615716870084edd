/*
 * Turns URL text into canonical URLs and into nodes, for plain files and for the "moxet" scheme.
 * Both queens parse the text through the hill, pick a kind from the file extension or from the
 * last URL token, and hand it to MakeOfKind, which prefers a registered factory over the built-in
 * classes. Canonical forms of the two queens meet in "moxet:java//" and "moxet:project//", so a
 * source reached by path or by scheme gets the same kind of URL. The factory map and the text
 * extension list are shared by the whole process, each behind its own mutex.
 */
#include "ide/ants/AntQueens.h"

#include <map>
#include <mutex>

#include "ide/ants/AntContainer.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

namespace {

// Guards the map in Classes(); whoever calls Classes() must hold it for as long as the map or an
// iterator is used.
std::mutex gClassLock;
std::map<AntKind, AntClassFactory>& Classes() {
    static std::map<AntKind, AntClassFactory> m;
    return m;
}

// Makes the node with the factory registered for the kind, else with the built-in class, else as a
// plain TAnt_Base carrying the kind.
TAnt* MakeOfKind(AntKind kind, const std::string& url, TAntHill* hill, TAntQueen* queen) {
    AntClassFactory f;
    {
        // The factory is copied out and called after the lock is released. std::mutex is not
        // recursive, so a factory that makes another node or registers a class would otherwise
        // block on itself.
        std::lock_guard g(gClassLock);
        auto it = Classes().find(kind);
        if (it != Classes().end()) f = it->second;
    }
    if (f) return f(url, hill, queen);
    if (kind == AntKind::Container) return new TAnt_Container(url, hill, queen);
    if (kind == AntKind::Project) return new TAnt_Project(url, hill, queen);
    if (kind == AntKind::Unknown) return new TAnt_Unknown(url, hill, queen);
    return new TAnt_Base(url, hill, queen, kind);
}

// The starting content of the extension list, and what AddTextFileExtension restores. Entries
// carry the leading dot because they are compared with the result of ExtractFileExt.
const char* const kDefaultTextExtensions[] = {
    ".txt", ".bat", ".1st", ".me", ".mak", ".btm", ".sys", ".ini", ".c", ".cpp", ".asm",
    ".pas", ".h", ".hpp", ".inc", ".javatmp", ".string", ".snippet", ".sql", ".idl", ".int", ".properties"};

std::mutex gTextLock;
std::vector<std::string>& TextExt() {
    static std::vector<std::string> v(std::begin(kDefaultTextExtensions), std::end(kDefaultTextExtensions));
    return v;
}

// Asks the hook for the spelling of the path; without a hook the path stays as it is.
std::string MatchCase(TAntHill* hill, const std::string& path) {
    auto& f = hill->Hooks().MatchFileNameCase;
    return f ? f(path) : path;
}

}  // namespace

// A second registration for the same kind replaces the first; nodes already made are not touched.
void RegisterAntClass(AntKind kind, AntClassFactory factory) {
    std::lock_guard g(gClassLock);
    Classes()[kind] = std::move(factory);
}

// ---- TAntQueen_File ----

TAntQueen_File::TAntQueen_File(TAntHill* hill) : TAntQueen(hill) {}

// An empty extension is a reset: additions are dropped and the defaults return. Otherwise the
// extension is appended unless it is there in some letter case, so ".TXT" adds nothing beside
// ".txt".
void TAntQueen_File::AddTextFileExtension(const std::string& extension) {
    std::lock_guard g(gTextLock);
    if (extension.empty()) {
        TextExt().assign(std::begin(kDefaultTextExtensions), std::end(kDefaultTextExtensions));
    } else {
        for (auto& e : TextExt())
            if (AnsiSameText(e, extension)) return;
        TextExt().push_back(extension);
    }
}

bool TAntQueen_File::IsTextFileExtension(const std::string& extension) {
    std::lock_guard g(gTextLock);
    for (auto& e : TextExt())
        if (AnsiSameText(e, extension)) return true;
    return false;
}

// Returns a copy taken under the lock, so the caller can walk it while others add extensions.
std::vector<std::string> TAntQueen_File::TextFileExtensions() {
    std::lock_guard g(gTextLock);
    return TextExt();
}

std::string TAntQueen_File::CanonicalURL(const std::string& urlText) {
    URLPtr u = hill_->GetURL(urlText);
    std::string path = MatchCase(hill_, u->GetToken(tkFilename));
    if (u->HasToken(tkFilename)) u = u->WithTokenValue(tkFilename, path);
    std::string ext = AnsiLowerCase(ExtractFileExt(path));
    if (ext == ".java" || ext == ".class") return "moxet:java//" + path;
    if (ext == ".jpr") return "moxet:project//" + path;
    if (path.empty()) return u->Format();
    return "file:///" + path;
}

// Only directory nodes resolve, to their own URL; other nodes and null give an empty string.
std::string TAntQueen_File::ResolveReference(TAnt* node, bool) {
    if (node && (node->Kind() == AntKind::Directory || node->Kind() == AntKind::SubDir)) return node->URL();
    return {};
}

// Chooses the kind by extension first, so the disk is consulted only for names that no extension
// rule settles.
TAnt* TAntQueen_File::CreateAnt(const std::string& urlText) {
    URLPtr u = hill_->GetURL(urlText);
    std::string path = u->GetToken(tkFilename);
    std::string name = AnsiLowerCase(ExtractFileName(path));
    std::string ext = AnsiLowerCase(ExtractFileExt(path));
    if (ext == ".java" || ext == ".class") return MakeOfKind(AntKind::JavaFile, "moxet:java//" + path, hill_, this);
    if (ext == ".jpr") return MakeOfKind(AntKind::Project, "moxet:project//" + path, hill_, this);
    if (ext == ".idl") return MakeOfKind(AntKind::IDLFile, urlText, hill_, this);
    if (ext == ".bmp" || ext == ".gif" || ext == ".jpg" || ext == ".png")
        return MakeOfKind(AntKind::ImageFile, urlText, hill_, this);
    if (ext == ".properties") return MakeOfKind(AntKind::DeployableFile, urlText, hill_, this);
    if (ext == ".ser") return MakeOfKind(AntKind::BinaryDeployableFile, urlText, hill_, this);
    if (ext == ".html" || ext == ".htm" || ext == ".shtml") {
        // The anchor names a place inside the page, so it is cut off and the node stands for the
        // page itself.
        std::string url = u->HasToken(tkAnchor) ? u->WithoutToken(tkAnchor)->Format() : urlText;
        return MakeOfKind(AntKind::HTMLFile, url, hill_, this);
    }
    // Known text extensions and makefiles become text nodes without a look at the disk. For other
    // names an existing directory wins. A missing file in an existing directory still becomes a
    // text node; only when the directory is missing too is the node Unknown.
    if (!IsTextFileExtension(ext) && name != "makefile" && name != "makefile.") {
        if (DirectoryExists(path)) return MakeOfKind(AntKind::Directory, "file:///" + path, hill_, this);
        std::string dir = ExtractFilePath(path);
        if (!FileExists(path) && !DirectoryExists(dir)) return MakeOfKind(AntKind::Unknown, urlText, hill_, this);
    }
    return MakeOfKind(AntKind::TextFile, urlText, hill_, this);
}

// ---- TAntQueen_Moxet ----

bool TAntQueen_Moxet::Accepts(const std::string& url) {
    return hill_->GetURL(url)->GetProtocol() == protoMoxet;
}

// A class belongs to the source file that holds it: "moxet:java:class//A.java/Foo" gives
// "moxet:java//A.java". Only a last token of tkClass is mapped; a URL ending in a method comes
// back unchanged.
std::string TAntQueen_Moxet::OwnerURL(const std::string& url) {
    URLPtr u = hill_->GetURL(url);
    if (!u->Tokens().empty() && u->GetLastToken() == tkClass) return "moxet:java//" + u->GetToken(tkJava);
    return url;
}

// Fills in the file behind a package, class or member URL through the hill's hooks. An empty
// result means that the name could not be resolved, while a URL that needs no resolving comes back
// with at most its file name case adjusted.
std::string TAntQueen_Moxet::CanonicalURL(const std::string& urlText) {
    URLPtr u = hill_->GetURL(urlText);
    std::string step1 = urlText;
    if (u->HasToken(tkFilename)) {
        u = u->WithTokenValue(tkFilename, MatchCase(hill_, u->GetToken(tkFilename)));
        step1 = u->Format();
    }
    if (u->Tokens().empty()) return step1;
    int a = u->GetLastToken();
    std::string v = u->GetLastTokenValue();
    // An empty last value beside a java or project token includes the request for a new file that
    // NewUntitledName completes, so it passes through.
    if (v.empty() && (u->HasToken(tkJava) || u->HasToken(tkProject))) return step1;
    auto& hooks = hill_->Hooks();
    // Hooks answer "path$$name", split here at the first "$$". An answer without it, such as the
    // empty string used for an unset hook, fails and makes the caller return empty.
    auto split = [](const std::string& r, std::string& path, std::string& name) {
        size_t s = r.find("$$");
        if (s == std::string::npos) return false;
        path = r.substr(0, s);
        name = r.substr(s + 2);
        return true;
    };
    if (a == tkPackage) {
        // A filled java token means the source is already known, so the hook is not asked again.
        if (!u->GetToken(tkJava).empty()) return step1;
        std::string r = hooks.ResolvePackagePath ? hooks.ResolvePackagePath(v == "." ? "*" : v) : "";
        std::string path, name;
        if (!split(r, path, name)) return {};
        // A name such as "util.*" is cut to "util".
        if (name.size() >= 2 && name.ends_with(".*")) name.resize(name.size() - 2);
        return "moxet:java:package//" + ExtractFilePath(path) + "/" + name;
    }
    if (a == tkClass || a == tkMethod || a == tkMember || a == tkPoly) {
        if (!u->GetToken(tkJava).empty()) return step1;
        // Takes the class token, not v: in a method or member URL the last value is the member's
        // name. The other tokens are kept by the replacement below.
        std::string r = hooks.ResolveClassName ? hooks.ResolveClassName(u->GetToken(tkClass)) : "";
        std::string path, name;
        if (!split(r, path, name)) return {};
        return u->WithTokenValue(tkClass, name)->WithTokenValue(tkJava, path)->Format();
    }
    if (a == tkImportToPackage || a == tkSuperToClass) {
        // Needs the editor's package and class resolution relative to a source.
        std::string java = u->GetToken(tkJava);
        if (java.empty()) return {};
        std::string r = a == tkImportToPackage
                            ? (hooks.ResolvePackagePath ? hooks.ResolvePackagePath(v) : "")
                            : hooks.ResolveClassInSource ? hooks.ResolveClassInSource(v, java)
                            : (hooks.ResolveClassName ? hooks.ResolveClassName(v) : "");
        std::string path, name;
        if (!split(r, path, name)) return {};
        if (a == tkImportToPackage) return "moxet:java:package//" + ExtractFilePath(path) + "/" + name;
        return "moxet:java:class//" + path + "/" + name;
    }
    return step1;
}

// Compares the node's URL with its canonical form: an empty or unchanged one counts as not found
// and is reported, on the status line when quiet, else as an error. Success yields the URL of the
// Java source, not of the class inside it.
std::string TAntQueen_Moxet::ResolveReference(TAnt* node, bool quiet) {
    if (!node) return {};
    std::string canonical = hill_->Factory().CanonicalURL(node->URL());
    if (canonical.empty() || canonical == node->URL()) {
        std::string text = "Cannot find class \"" + node->ParsedURL()->GetLastTokenValue() + "\"";
        if (quiet) hill_->ShowStatus("Search:", text);
        else hill_->ShowError(text);
        return {};
    }
    URLPtr c = hill_->GetURL(canonical);
    return c->HasToken(tkJava) ? "moxet:java//" + c->GetToken(tkJava) : std::string();
}

// The last token decides the kind. A class URL makes the node of its source file, in line with
// OwnerURL, and a system URL is replaced by one fixed URL. Tokens without a case give null.
TAnt* TAntQueen_Moxet::CreateAnt(const std::string& urlText) {
    URLPtr u = hill_->GetURL(urlText);
    if (u->Tokens().empty()) return nullptr;
    switch (u->GetLastToken()) {
    case tkJava: return MakeOfKind(AntKind::JavaFile, urlText, hill_, this);
    case tkProject: return MakeOfKind(AntKind::Project, urlText, hill_, this);
    case tkContainer: return MakeOfKind(AntKind::Container, urlText, hill_, this);
    case tkFolder: return MakeOfKind(AntKind::Folder, urlText, hill_, this);
    case tkPackage: return MakeOfKind(AntKind::Package, urlText, hill_, this);
    case tkWorkset: return MakeOfKind(AntKind::WorkSet, urlText, hill_, this);
    case tkClass: return MakeOfKind(AntKind::JavaFile, "moxet:java//" + u->GetToken(tkJava), hill_, this);
    case tkSystem: return MakeOfKind(AntKind::System, "moxet:system//localhost", hill_, this);
    default: return nullptr;
    }
}

std::string TAntQueen_Moxet::GetPlainURL(const std::string& urlText) {
    URLPtr u = hill_->GetURL(urlText);
    if (u->Tokens().empty()) return u->Format();
    int last = u->GetLastToken();
    if (last == tkJava) return "file:///" + u->GetToken(tkJava);
    // The owner's token stays but its value is emptied. For packages and classes this is the form
    // CanonicalURL resolves afresh, since it skips only those with a filled java token.
    if (last == tkPackage && u->HasToken(tkJava)) u = u->WithTokenValue(tkJava, "");
    else if (last == tkContainer && u->HasToken(tkProject)) u = u->WithTokenValue(tkProject, "");
    else if (u->HasToken(tkClass) && u->HasToken(tkJava)) u = u->WithTokenValue(tkJava, "");
    return u->Format();
}

// Appends the first free name to a java or project URL whose last value is empty: "moxet:java//"
// becomes "moxet:java//Untitled1.java", or Untitled2 when 1 is taken. The URL is changed only on
// success.
bool NewUntitledName(TAntHill* hill, std::string& url) {
    URLPtr u = hill->GetURL(url);
    if (u->Tokens().empty() || !u->GetLastTokenValue().empty()) return false;
    int last = u->GetLastToken();
    if (last != tkJava && last != tkProject) return false;
    std::string ext = last == tkJava ? ".java" : ".jpr";
    for (int n = 1; n < 999999; ++n) {
        std::string candidate = url + "Untitled" + std::to_string(n) + ext;
        std::string path = "Untitled" + std::to_string(n) + ext;
        // Free means both that no node has the URL and that no file has the name; the file is
        // looked up by bare name, without a directory.
        if (!hill->Factory().LookupAnt(candidate) && !FileExists(path)) {
            url = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace ide::ants
