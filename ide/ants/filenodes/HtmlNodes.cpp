/*
 * Turns HTML pages, images and other deployable files into nodes of the project tree, and copies
 * deployable files into the output directory on a build. After a page is loaded, afterLoad scans
 * its text for anchor tags, decodes their captions, resolves link targets against the page's own
 * path and keeps the sorted nodes in structure_, which getStructure hands out. For a build,
 * prepareBuild passes the project's paths to Deploy, which works out the target, creates its
 * directory and leaves the writing to the virtual deployTo. Text files are written from the editor
 * buffer, binary files are copied from disk. An image is shown through a small generated page that
 * refers to it.
 */
#include "ide/ants/filenodes/HtmlNodes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/AntQueens.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/Module.h"
#include "ide/util/PathForm.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// "amp" … "reg", then the Latin-1 letters 192..255 (215 and 247 have no name).
const char* const kEntityNames[71] = {
    "amp", "lt", "gt", "quot", "nbsp", "copy", "reg",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml",
    "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "",
    "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig",
    "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml",
    "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "",
    "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};

// The index is a position in kEntityNames. From 7 on the character code follows from the position:
// "szlig" is at 38, so 192 + 38 - 7 = 223. The two empty names keep this sum in step, so the table
// must not be reordered or closed up. With farEast only nbsp, copy and reg change, to plain ASCII
// text.
std::string EntityText(int index, bool farEast) {
    static const int kFirst[7] = {'&', '<', '>', '"', 160, 169, 174};
    if (index < 7) {
        if (farEast && index == 4) return " ";
        if (farEast && index == 5) return "(c)";
        if (farEast && index == 6) return "(R)";
        return std::string(1, static_cast<char>(kFirst[index]));
    }
    return std::string(1, static_cast<char>(192 + index - 7));
}

// Control characters count as blanks as well. The unsigned cast matters: as signed chars, accented
// letters would be negative and would be cut off too. A string of blanks gives an empty one.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

// Works byte by byte, so the result has the same length as the input. afterLoad depends on this
// when it uses positions found in the lowered copy on the original text.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The value between the first two double quotes after the "=" at `at`.
bool QuotedValue(const std::string& attrs, size_t at, std::string& value) {
    size_t q1 = attrs.find('"', at);
    if (q1 == std::string::npos) return false;
    size_t q2 = attrs.find('"', q1 + 1);
    if (q2 == std::string::npos) return false;
    // Written only on success. Two quotes with nothing between them count as success with an empty
    // value.
    value = attrs.substr(q1 + 1, q2 - q1 - 1);
    return true;
}

// Each round removes one "<...>" pair, so "<b>Go</b> to" becomes "Go to". A "<" without a later
// ">" ends the loop and stays in the text.
std::string StripTags(std::string s) {
    for (;;) {
        size_t lt = s.find('<');
        if (lt == std::string::npos) break;
        size_t gt = s.find('>', lt);
        if (gt == std::string::npos) break;
        s.erase(lt, gt - lt + 1);
    }
    return Trim(s);
}

// Collapses "." and ".." of an internal path.
std::string NormalizeInternal(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    bool rooted = !path.empty() && path[0] == '\\';
    // Runs one step past the end so that the last part is handled like those before a backslash.
    // "C:\a\.\b\..\c" becomes "C:\a\c".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (part == "..") {
                // A ".." with nothing left to take back is dropped.
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += path[i];
        }
    }
    std::string out = rooted ? "\\" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
    return out;
}

// Upper and lower case compare as equal. Names that tie keep their order on the page, because
// afterLoad uses a stable sort.
bool ByName(TAnt* a, TAnt* b) {
    bool la = dynamic_cast<TAnt_HTMLLink*>(a) != nullptr, lb = dynamic_cast<TAnt_HTMLLink*>(b) != nullptr;
    if (la != lb) return !la;  // anchors, then links
    return Lower(a->DisplayName()) < Lower(b->DisplayName());
}

}  // namespace

// Goes through the text once and does not look at its own output again, so "&amp;lt;" becomes
// "&lt;" and not "<". Whatever is not recognised is put back as it was written.
std::string DecodeHtmlEntities(const std::string& text, bool farEast) {
    std::string out;
    size_t i = 0, n = text.size();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (i < n) {
        char c = text[i];
        // A line end of CR and LF, or a CR as the last character, becomes one space. A CR
        // elsewhere and an LF on its own are copied.
        if (c == '\r' && (i + 1 == n || text[i + 1] == '\n')) {
            out += ' ';
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        if (c != '&' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        if (text[i + 1] == '#') {
            size_t j = i + 2;
            std::string digits;
            while (j < n && digits.size() < 4 && isDigit(text[j])) digits += text[j++];
            if (digits.size() == 4 && j < n && isDigit(text[j])) {
                // Four digits without an end: as written, the fifth is plain text.
                out += "&#" + digits;
                i = j;
                continue;
            }
            bool semi = j < n && text[j] == ';';
            if (semi) ++j;
            // At most four digits get here, so stoi cannot overflow. No digits at all give -1,
            // which sends "&#" back out as text.
            int value = digits.empty() ? -1 : std::stoi(digits);
            // Only codes that fit one byte are decoded, and of the control characters only tab and
            // line feed. "&#65;" becomes "A", while "&#8364;" and "&#13;" stay as written.
            if (value >= 0 && value < 256 && (value == 9 || value == 10 || value >= 32))
                out += static_cast<char>(value);
            else
                out += "&#" + digits + (semi ? ";" : "");
            i = j;
            continue;
        }
        if (isLetter(text[i + 1])) {
            size_t j = i + 1;
            // Six letters are enough for the longest name in the table. A longer run cannot match:
            // "&thetasym;" is put out as "&thetas", and the rest follows as plain text, so it
            // comes out unchanged.
            std::string name;
            while (j < n && name.size() < 6 && isLetter(text[j])) name += text[j++];
            if (name.size() == 6 && j < n && isLetter(text[j])) {
                out += "&" + name;
                i = j;
                continue;
            }
            // The semicolon is optional: "&copy 2" is decoded too, and the space stays.
            bool semi = j < n && text[j] == ';';
            if (semi) ++j;
            int hit = -1;
            // The comparison is case-sensitive, since "Auml" and "auml" are different letters.
            // Empty table entries are skipped.
            for (int k = 0; k < 71; ++k)
                if (kEntityNames[k][0] && name == kEntityNames[k]) {
                    hit = k;
                    break;
                }
            out += hit >= 0 ? EntityText(hit, farEast) : "&" + name + (semi ? ";" : "");
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Turns a relative link into an internal path next to the page. For the page
// "C:\site\docs\a.html", "../img/b.png" gives "C:\site\img\b.png". Targets that are external,
// start with "file:" or have a drive letter are returned as they came in.
std::string HtmlLinkTarget(const std::string& href, const std::string& pageFile, bool& external) {
    std::string v = Lower(Trim(href));
    external = v.size() >= 2 && (v.rfind("http:", 0) == 0 || v.rfind("ftp:", 0) == 0);
    // The length test must stay before v[1], which would otherwise be read past the text of an
    // empty link.
    if (external || v.size() < 2 || v.rfind("file:", 0) == 0 || v[1] == ':') return href;
    std::string rel = Trim(href);
    for (const char* prefix : {"file:///", "file://"})
        if (rel.rfind(prefix, 0) == 0) rel.erase(0, std::char_traits<char>::length(prefix));
    std::replace(rel.begin(), rel.end(), '|', ':');
    std::replace(rel.begin(), rel.end(), '/', '\\');
    // The directory keeps its closing backslash. A page path without any backslash gives an empty
    // directory, and the link then stays relative.
    std::string dir = pageFile.substr(0, pageFile.rfind('\\') == std::string::npos ? 0 : pageFile.rfind('\\') + 1);
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return NormalizeInternal(dir + rel);
}

// ---- anchors and links ----

TAnt_HTMLAnchor::TAnt_HTMLAnchor(std::string url, std::string name, TAnt_HTMLFile* page)
    : TAnt_Base(std::move(url), page->Hill(), page->Queen(), AntKind::Base), page_(page) {
    SetDisplayName(std::move(name));
    SetImageIndex(24);
}

TAnt_HTMLLink::TAnt_HTMLLink(std::string url, std::string name, TAnt_HTMLFile* page, bool external)
    : TAnt_HTMLAnchor(std::move(url), std::move(name), page), external_(external) {
    // Replaces the image index that the anchor constructor has just set.
    SetImageIndex(external ? 26 : 25);
}

// A link shows the structure of the page it stands on, not that of its target. Without a page it
// has none.
const std::vector<TAnt*>* TAnt_HTMLLink::getStructure() { return Page() ? Page()->getStructure() : nullptr; }

// ---- the page ----

TAnt_HTMLFile::TAnt_HTMLFile(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_TextFile(std::move(url), hill, queen, AntKind::HTMLFile) {
    SetImageIndex(20);
}

// The call has to be made here: once the base destructor runs, a virtual call no longer reaches
// this class's clearStructure, and the nodes would not be detached from the page.
TAnt_HTMLFile::~TAnt_HTMLFile() { clearStructure(true); }

// Printing is the viewer's: the file prints as its browser pane shows it.
void TAnt_ImageFile::print() {
    if (!Hill()->ViewList().PrintNode(this)) throw EAntError("Show the file in a browser to print it");
}

void TAnt_HTMLFile::print() {
    if (!Hill()->ViewList().PrintNode(this)) throw EAntError("Show the file in a browser to print it");
}

// The nodes are detached before the base class clears the list, while they can still be reached
// through it. The cast holds because afterLoad puts only anchors and links, which derive from
// anchors, into the list.
void TAnt_HTMLFile::clearStructure(bool release) {
    if (release && structure_)
        for (TAnt* n : *structure_) static_cast<TAnt_HTMLAnchor*>(n)->Detach();
    TAnt_TextFile::clearStructure(release);
}

const std::vector<TAnt*>* TAnt_HTMLFile::getStructure() {
    EnsureLoaded();
    // An empty list is reported as nullptr, so callers have to test for null but never get a list
    // without nodes.
    return structure_ && !structure_->empty() ? structure_ : nullptr;
}

// Rebuilds the list from the current text, after letting go of the old one. The text is held
// twice: low is searched, so that tags match in either case, and text supplies the values as
// written. Every erase must be made on both, or the positions no longer agree. A tag without ">"
// or "</a>" ends the scan, and the nodes found so far are kept.
void TAnt_HTMLFile::afterLoad() {
    clearStructure(true);
    std::string text;
    {
        auto rw = createReaderWriter();
        text = rw->GetText();
    }
    std::string low = Lower(text);
    std::set<std::string> anchors, links;
    auto* list = new std::vector<TAnt*>();
    std::string page = FilePath();
    for (;;) {
        size_t a = low.find("<a");
        if (a == std::string::npos) break;
        text.erase(0, a + 2);
        low.erase(0, a + 2);
        size_t gt = low.find('>');
        if (gt == std::string::npos) break;
        std::string attrs = Trim(text.substr(0, gt)), lowAttrs = Lower(attrs);
        text.erase(0, gt + 1);
        low.erase(0, gt + 1);
        size_t end = low.find("</a>");
        if (end == std::string::npos) break;
        std::string inner = StripTags(text.substr(0, end));
        text.erase(0, end + 4);
        low.erase(0, end + 4);
        size_t nameAt = lowAttrs.find("name=");
        std::string value;
        // nameAt + 4 is the position of the "=" in "name=". The search runs in the lowered
        // attributes, but the value is taken from the original ones.
        if (nameAt != std::string::npos && QuotedValue(attrs, nameAt + 4, value)) {
            std::string name = Trim(value);
            std::string shown = inner.empty() ? name : inner;
            // Duplicates are judged by the text shown, not by the anchor's name, and the first one
            // wins. <a name="top">Start</a> is shown as "Start" and gets the page's URL with
            // "#top" added.
            if (anchors.insert(shown).second) {
                auto* n = new TAnt_HTMLAnchor(URL() + "#" + name, DecodeHtmlEntities(shown), this);
                n->IncUsage();
                list->push_back(n);
            }
        }
        // Tested separately from the name, so one tag with both attributes can give an anchor and
        // a link.
        size_t hrefAt = lowAttrs.find("href=");
        if (hrefAt != std::string::npos && QuotedValue(attrs, hrefAt + 4, value)) {
            std::string href = Trim(value);
            // Links within the page are left out, and so are links without text, such as those
            // around an image only. Of several links with the same text, the first is kept.
            if (!href.empty() && href[0] != '#' && !inner.empty() && links.insert(inner).second) {
                bool external = false;
                std::string target = HtmlLinkTarget(href, page, external);
                auto* n = new TAnt_HTMLLink(target, DecodeHtmlEntities(inner), this, external);
                n->IncUsage();
                list->push_back(n);
            }
        }
    }
    std::stable_sort(list->begin(), list->end(), ByName);
    structure_ = list;
}

// ---- deployable files ----

TAnt_DeployableFile::TAnt_DeployableFile(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind)
    : TAnt_TextFile(std::move(url), hill, queen, kind) {}

// The compile status line gets the message if that hook is set, otherwise the hill's status
// display does.
void TAnt_DeployableFile::Warn(const std::string& text) {
    auto& line = Hill()->Hooks().CompileStatusLine;
    if (line) line(text);
    else Hill()->ShowStatus("Deploy", text);
}

// With the output path "D:\out" and the browse path "C:\src;C:\lib", the file
// "C:\src\com\a.properties" goes to "D:\out\com\a.properties". A file below none of the entries
// goes straight into "D:\out". The first matching entry decides, even if a later one is longer.
std::string TAnt_DeployableFile::DeployTarget(const std::string& outPath, const std::string& browse) {
    std::string source = ide::ExpandFileName(FilePath());
    std::string out = outPath;
    while (!out.empty() && out.back() == '\\') out.pop_back();
    std::string target = out + "\\" + ExtractFileName(source);
    // Below a browse-path entry the package folders are kept. Paths compare
    // exactly: two names that differ in case are two files here.
    size_t start = 0;
    while (start < browse.size()) {
        size_t semi = browse.find(';', start);
        std::string entry = browse.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        start = semi == std::string::npos ? browse.size() : semi + 1;
        if (entry.empty()) continue;
        entry = ide::ExpandFileName(entry);
        // The closing backslash makes the comparison end at a folder name: "C:\src" must not match
        // "C:\src2\a.gif".
        if (entry.back() != '\\') entry += '\\';
        if (source.rfind(entry, 0) == 0) {
            target = out + "\\" + source.substr(entry.size());
            break;
        }
    }
    return ide::ToNativePath(ide::ExpandFileName(target));
}

int TAnt_DeployableFile::prepareBuild(TAnt_Project* project) {
    return Deploy(project->GetOutPath(), project->GetBrowsePath());
}

// Answers 4 when the file was deployed or is already its own target, and 2 after a failure, which
// has then been reported through Warn.
int TAnt_DeployableFile::Deploy(const std::string& outPath, const std::string& browsePath) {
    std::string source = ide::ToNativePath(ide::ExpandFileName(FilePath()));
    std::string target = DeployTarget(outPath, browsePath);
    // Exact comparison: on this file system Res.properties and res.properties are two files.
    if (source == target) return 4;
    std::error_code ec;
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) {
        Warn("Unable to create directory");
        return 2;
    }
    fs::create_directories(dir, ec);
    // The error code is tested and not the return value, because create_directories also returns
    // false when the directory already exists.
    if (ec) {
        Warn("Unable to create directory");
        return 2;
    }
    return deployTo(source, target) ? 4 : 2;
}

// Writes the text of the loaded buffer and not the file on disk, so the source path is not used.
// Exceptions from loading, writing or renaming all end in the catch below, as a warning and false.
bool TAnt_DeployableFile::deployTo(const std::string&, const std::string& target) {
    try {
        EnsureLoaded();
        auto reader = Buffer()->CreateReader();
        // The text goes to a second file beside the target, which keeps its old content until the
        // rename. Being in the same directory, both names are on the same file system, which a
        // rename needs.
        std::string tmp = target + ".tw-deploy";
        {
            // Binary mode keeps the line ends as they are in the buffer. The inner block closes
            // the stream before the file is renamed.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reader->Text().data(), static_cast<std::streamsize>(reader->Text().size()));
            if (!out) throw std::runtime_error("write");
        }
        fs::rename(tmp, target);
        return true;
    } catch (...) {
        Warn("Cannot deploy: failed to write \"" + target + "\"");
        return false;
    }
}

TAnt_BinaryDeployableFile::TAnt_BinaryDeployableFile(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind)
    : TAnt_DeployableFile(std::move(url), hill, queen, kind) {}

// Copies the bytes from disk without loading the file into an editor buffer, which is meant for
// text.
bool TAnt_BinaryDeployableFile::deployTo(const std::string& source, const std::string& target) {
    if (!fs::is_regular_file(source)) {
        Warn("Cannot deploy: source file \"" + source + "\" not found");
        return false;
    }
    std::error_code ec;
    // A link at the target's place is replaced, never written through.
    if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target, ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    // copy_file sets the code anew, so an error left by the link test, for instance because there
    // is no target yet, does not count here.
    if (ec) {
        Warn("Cannot deploy: failed to write \"" + target + "\"");
        return false;
    }
    return true;
}

// ---- the image file ----

TAnt_ImageFile::TAnt_ImageFile(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_BinaryDeployableFile(std::move(url), hill, queen, AntKind::ImageFile) {
    SetImageIndex(19);
}

// The page made by load names the image without a folder, and this is the folder it lies in. A
// bare file name stands for the current directory.
std::string TAnt_ImageFile::BaseDirectory() const {
    fs::path p = NativeFileName();
    return p.has_parent_path() ? p.parent_path().string() : ide::ToNativePath(ide::CurrentDirectory());
}

// The buffer receives a generated page with one img tag, and the image itself is not read. A
// second call does nothing. The node is made read-only because the text does not come from the
// file.
void TAnt_ImageFile::load() {
    if (buffer_) return;
    // The module must exist before the buffer, which is given a pointer to it.
    module_ = std::make_unique<ide::editor::TModule>(this);
    setReadOnly(true);
    buffer_ = std::make_unique<ide::editor::TEditBuffer>(module_.get(), false, "", NativeFileName() + ".html");
    std::string name = fs::path(NativeFileName()).filename().string();
    std::string page = "<html>\r\n<body>\r\n<img src=\"" + name + "\">\r\n</body></html>";
    {
        auto writer = buffer_->CreateWriter();
        writer->Insert(page);
    }
    // Comes after the writer's block has ended, so that the generated text does not leave the
    // module marked as modified.
    module_->SetModified(false);
    afterLoad();
}

// Gives one factory per kind to RegisterAntClass. Each call of a factory creates a new node and
// hands it over as a raw pointer. Anchors and links have no factory here, since afterLoad creates
// them for their page.
void RegisterHtmlNodes() {
    RegisterAntClass(AntKind::HTMLFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_HTMLFile(url, hill, queen);
    });
    RegisterAntClass(AntKind::DeployableFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_DeployableFile(url, hill, queen);
    });
    RegisterAntClass(AntKind::BinaryDeployableFile,
                     [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
                         return new TAnt_BinaryDeployableFile(url, hill, queen);
                     });
    RegisterAntClass(AntKind::ImageFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_ImageFile(url, hill, queen);
    });
}

}  // namespace ide::ants
