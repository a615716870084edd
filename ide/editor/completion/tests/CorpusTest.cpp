// The parser on real code: every source of the JDK's java.base (src.zip),
// and the declarations of 200 of them, chosen by a fixed seed, against the
// members `javap -p` shows for their compiled classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "JavapSupport.h"
#include "ParserSupport.h"
#include "compiler/storage/zip/ZipDir.h"
#include "ide/ants/tests/TreeFixture.h"

using namespace completion_test;

namespace {

// Takes the first candidate that has lib/src.zip, with JAVA_HOME ahead of the fixed path, so a JDK
// installed without its sources is passed over. An unset variable gives a null pointer, which the
// loop tests before use. The empty string means that neither has it, and the tests then skip.
std::string JavaHome() {
    for (const char* home : {static_cast<const char*>(std::getenv("JAVA_HOME")), "/usr/lib/jvm/java-17-openjdk-amd64"})
        if (home && std::filesystem::exists(std::string(home) + "/lib/src.zip")) return home;
    return {};
}

// One archive entry. The name keeps the module directory in front, which the sample test cuts off
// again to get the class name.
struct Source {
    std::string name;  // java.base/java/util/Map.java
    std::string text;
};

// The Java sources of src.zip: those of java.base, or all the others.
std::vector<Source> JavaBaseSources(const std::string& home, bool javaBase = true) {
    compiler::ZipDir dir(home + "/lib/src.zip");
    std::vector<Source> out;
    if (!dir.isDirectory()) return out;
    for (const std::string& name : std::vector<std::string>(dir.filenames)) {
        // The first test compares two booleans: with javaBase true it drops names outside
        // "java.base/", with false it drops those inside. The size check comes before the
        // subtraction, which would wrap round for a name shorter than ".java".
        if ((name.rfind("java.base/", 0) == 0) != javaBase || name.size() < 5 ||
            name.compare(name.size() - 5, 5, ".java") != 0)
            continue;
        compiler::Storage* entry = dir.open(name);
        if (!entry) continue;
        compiler::ByteArray bytes = entry->read();
        out.push_back({name, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
    }
    // The seeded shuffle in the sample test picks the same files only if it starts from the same
    // order, so the order must not depend on the archive.
    std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
    return out;
}

// Syntax after Java 1.2 that the parser does not know: generics, annotations,
// enums, interface default and static methods, lambdas, method references,
// varargs, records, "var". Looked for outside comments and literals.
bool UsesModernSyntax(const std::string& text) {
    // A copy of the text in which a comment becomes white space and a literal becomes 0. The
    // searches below then cannot hit a Javadoc "@param" or a "->" inside a string, and the tokens
    // on both sides of a comment stay apart.
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            // Leaves i on the closing "/", which the loop's own ++i steps over. A comment that is
            // never closed takes the rest of the text.
            i = e == std::string::npos ? text.size() : e + 1;
            code += ' ';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            // The scan stopped on the line break and the loop's ++i will pass it, so it is put
            // back by hand.
            code += '\n';
        } else if (c == '"' || c == '\'') {
            // The character after a backslash is skipped, so \" does not end the literal. A line
            // break does end it, so an unclosed quote cannot swallow the lines that follow.
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\') ++i;
            code += "0";
        } else {
            code += c;
        }
    }
    if (code.find('@') != std::string::npos || code.find("->") != std::string::npos ||
        code.find("::") != std::string::npos || code.find("...") != std::string::npos)
        return true;
    for (const char* word : {"enum", "default", "record", "var", "assert"}) {
        // Whole words count, not parts of names: "var" in "variable" is followed by an identifier
        // character and is passed over, while "var x" matches.
        for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
            size_t end = at + std::strlen(word);
            // std::isalnum is undefined for negative values, and a byte of a UTF-8 sequence can be
            // negative as a plain char, hence the cast.
            auto ident = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; };
            if ((at == 0 || !ident(code[at - 1])) && (end >= code.size() || !ident(code[end]))) return true;
        }
    }
    // A type argument or parameter list: "<" directly after a name or before one and "<>" forms.
    for (size_t at = code.find('<'); at != std::string::npos; at = code.find('<', at + 1)) {
        size_t n = code.find_first_not_of(" \t\r\n", at + 1);
        if (n == std::string::npos) break;
        char after = code[n];
        if (after == '>' || after == '?') return true;
        // Type names start with a capital by convention, so "i < n" is out at once. What is left,
        // such as "i < MAX", needs the look ahead below.
        if (std::isupper(static_cast<unsigned char>(after)) && at > 0 &&
            (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == ' ')) {
            // "a < B" compares; "List<B" or "<T extends" declares.
            size_t close = code.find_first_of(">;(){}=", n);
            // Whichever of these characters comes first decides. "Map<K, V> m" reaches ">" and
            // counts as a type argument list; "i < MAX; j > 0" reaches ";" first and counts as a
            // comparison.
            if (close != std::string::npos && code[close] == '>') return true;
        }
    }
    return false;
}

std::string Show(const std::set<std::string>& s) {
    std::string r;
    for (auto& x : s) r += x + " ";
    return r;
}

}  // namespace

// Parser messages are counted and printed but do not fail the test. It asks that both parses of a
// file return and that types are found in plenty.
TEST(JdkCorpus, EveryJavaBaseSourceParses) {
    std::string home = JavaHome();
    if (home.empty()) GTEST_SKIP() << "no src.zip";
    std::vector<Source> sources = JavaBaseSources(home);
    // A floor on the count keeps the test from passing on an archive that was read badly or hardly
    // at all.
    ASSERT_GT(sources.size(), 2500u);
    long withErrors = 0, errors = 0, types = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Source& s : sources) {
        for (int level : {levelMembers, levelCalls}) {
            auto p = Parse(s.text, level);
            // Counting at one of the two levels keeps a file from being counted twice.
            if (level == levelCalls) {
                types += p->TypeIndex.Count();
                errors += static_cast<long>(p->Errors.size());
                withErrors += p->Errors.empty() ? 0 : 1;
            }
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("java.base: %zu files parsed at levels 4 and 6 in %.1f s; %ld types; %ld files with messages "
                "(%ld messages: syntax after Java 1.2 is stepped over)\n",
                sources.size(), secs, types, withErrors, errors);
    EXPECT_GT(types, static_cast<long>(sources.size()));
}

TEST(JdkCorpus, EverySourceOfTheOtherModulesParses) {
    std::string home = JavaHome();
    if (home.empty()) GTEST_SKIP() << "no src.zip";
    std::vector<Source> sources = JavaBaseSources(home, false);
    ASSERT_GT(sources.size(), 5000u);
    long types = 0;
    // The temporary Parsed holds the unit until the end of the statement, so the count is read
    // before the unit is released.
    for (const Source& s : sources) types += Parse(s.text, levelCalls)->TypeIndex.Count();
    std::printf("other modules: %zu files parsed at level 6; %ld types\n", sources.size(), types);
    EXPECT_GT(types, static_cast<long>(sources.size()));
}

// Draws 200 sources, parses them, asks javap about the same classes in a single run and compares
// the names class by class. Differences fail the test for files without later syntax; for the
// others they are printed.
TEST(JdkCorpus, DeclarationsMatchJavapForASampleOf200) {
    std::string home = JavaHome();
    if (home.empty()) GTEST_SKIP() << "no src.zip";
    std::vector<Source> sources = JavaBaseSources(home);
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [](const Source& s) {
                                     // package-info.java and module-info.java declare no class
                                     // that javap could be asked about.
                                     return s.name.find("-info.java") != std::string::npos;
                                 }),
                  sources.end());
    // The standard fixes the numbers mt19937 yields but not how std::shuffle uses them, so the
    // sample repeats for one standard library and may differ with another.
    std::mt19937 rng(20261217);
    std::shuffle(sources.begin(), sources.end(), rng);
    sources.resize(200);

    // The nested classes of java.base (javap does not list them).
    std::string listing;
    ASSERT_EQ(treefixture::Run({home + "/bin/jimage", "list", home + "/lib/modules"}, {}, &listing), 0);
    std::map<std::string, std::set<std::string>> nested;  // outer -> direct member types
    std::set<std::string> known;
    {
        std::istringstream in(listing);
        std::string line, module;
        while (std::getline(in, line)) {
            // A module line holds for the class lines after it, up to the next module line.
            if (line.rfind("Module: ", 0) == 0) module = line.substr(8);
            if (module != "java.base") continue;
            size_t b = line.find_first_not_of(' ');
            if (b == std::string::npos || line.size() < 6 || line.compare(line.size() - 6, 6, ".class") != 0) continue;
            // Drops the indentation and ".class", so "  java/util/Map$Entry.class" becomes
            // "java.util.Map$Entry" after the replacement, the form in which javap takes names.
            std::string cls = line.substr(b, line.size() - 6 - b);
            std::replace(cls.begin(), cls.end(), '/', '.');
            known.insert(cls);
            // Splits at the last "$": "p.A$B$C" adds "C" under "p.A$B". A digit after the "$", as
            // in "A$1" or "A$1Local", marks an anonymous or local class, which is no member type.
            size_t d = cls.rfind('$');
            if (d != std::string::npos && d + 1 < cls.size() && !std::isdigit(static_cast<unsigned char>(cls[d + 1])))
                nested[cls.substr(0, d)].insert(cls.substr(d + 1));
        }
    }

    // The source pointer refers into the vector of sources, which must not grow or be reordered
    // from here on. The unit reference keeps the parsed model alive until the comparison.
    struct Sampled {
        const Source* source;
        TUnitRef unit;
        std::string cls;  // the file's own top-level class
    };
    std::vector<Sampled> sampled;
    std::vector<std::string> javapArgs = {home + "/bin/javap", "-p"};
    for (const Source& s : sources) {
        auto p = Parse(s.text, levelMembers);
        std::string path = s.name.substr(std::string("java.base/").size());
        // For "java.base/java/util/Map.java" the path is "java/util/Map.java"; less the five
        // characters of ".java" and with dots it gives "java.util.Map".
        std::string cls = path.substr(0, path.size() - 5);
        std::replace(cls.begin(), cls.end(), '/', '.');
        sampled.push_back({&s, p.unit, cls});
        // The class and every named class nested in it.
        for (const std::string& k : known)
            if (k == cls || (k.rfind(cls + "$", 0) == 0 && k.find_first_of("0123456789", cls.size() + 1) != cls.size() + 1))
                javapArgs.push_back(k);
    }
    std::string out;
    ASSERT_EQ(treefixture::Run(javapArgs, {}, &out), 0) << out.substr(0, 2000);
    std::map<std::string, Decls> javap = ParseJavap(out);
    // The count check matters: plain indexing would add an empty entry for each outer class that
    // javap was not asked about.
    for (auto& [outer, inner] : nested)
        if (javap.count(outer)) javap[outer].types = inner;

    long classes = 0, exact = 0, members = 0, found = 0, invented = 0, filesExact = 0, oldFiles = 0;
    std::string firstMisses, oldMisses;
    for (const Sampled& s : sampled) {
        bool fileExact = true;
        bool modern = UsesModernSyntax(s.source->text);
        oldFiles += modern ? 0 : 1;
        for (auto& [name, want] : javap) {
            // The "$" in the prefix keeps apart classes whose names merely begin alike: for
            // "java.util.Map", "java.util.Map$Entry" belongs and "java.util.MapX" does not.
            if (name != s.cls && name.rfind(s.cls + "$", 0) != 0) continue;
            // The model's name for it: Outer$Inner within the unit.
            std::string pkg = s.cls.substr(0, s.cls.rfind('.') + 1);
            // For "java.util.Map$Entry" the package part is "java.util." and the lookup asks for
            // "Map$Entry". A class without a package has an empty part, since npos + 1 is 0.
            const TType* t = s.unit->FindType(name.substr(pkg.size()));
            ++classes;
            // A type the parser did not find counts as one without members, so what javap shows
            // for it appears as a difference.
            Decls got = t ? FromModel(*t) : Decls{};
            Decls w = want;
            // A constructor the source does not write is the compiler's own.
            std::string simple = name.substr(name.find_last_of(".$") + 1);
            if (!got.methods.count(simple)) w.methods.erase(simple);
            // Bridges the compiler adds for methods of a superclass that is
            // not public: their names appear nowhere in the source.
            for (auto it = w.methods.begin(); it != w.methods.end();)
                if (s.source->text.find(" " + *it + "(") == std::string::npos &&
                    s.source->text.find(" " + *it + " (") == std::string::npos)
                    it = w.methods.erase(it);
                else
                    ++it;
            // Counted after the removals above, so the total covers names the source can show.
            for (auto* set : {&w.fields, &w.methods, &w.types}) members += static_cast<long>(set->size());
            auto count = [&](const std::set<std::string>& a, const std::set<std::string>& b) {
                for (auto& x : a) (b.count(x) ? found : invented) += 1;
            };
            count(got.fields, w.fields);
            count(got.methods, w.methods);
            count(got.types, w.types);
            if (got == w) {
                ++exact;
            } else {
                fileExact = false;
                std::string& misses = modern ? firstMisses : oldMisses;
                // The limit is tested before a line is added, so the text may pass 3000 by one
                // entry. In an entry the names after "+" are those of the parser and the ones
                // after "/" those expected.
                if (misses.size() < 3000)
                    misses += name + ": fields +" + Show(got.fields) + "/ " + Show(w.fields) + "; methods +" +
                                   Show(got.methods) + "/ " + Show(w.methods) + "; types +" + Show(got.types) + "/ " +
                                   Show(w.types) + "\n";
            }
        }
        filesExact += fileExact ? 1 : 0;
    }
    std::printf("javap sample of %zu files (%ld without syntax after Java 1.2): %ld classes, %ld match exactly "
                "(%ld files wholly); of %ld members javap shows, the parser found %ld; %ld names it found are no "
                "member\n",
                sampled.size(), oldFiles, classes, exact, filesExact, members, found, invented);
    std::printf("first differences in files with later syntax:\n%s", firstMisses.c_str());
    EXPECT_GE(classes, 200);
    // Code in the syntax the parser knows is read in full.
    EXPECT_EQ(oldMisses, "");
}
