// stubgen: writes the archive of 45.3 stub class files made from the
// installed JDK's class library.
//   stubgen [--java-home DIR] [--modules m1,m2,...] --output FILE
#include "stubgen/Generator.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Hands back exit status 2 so that main can return the call itself; a failed run ends with 1.
int usage() {
    std::fprintf(stderr, "usage: stubgen [--java-home DIR] [--modules m1,m2,...] --output FILE\n");
    return 2;
}

}  // namespace

// Arguments come as flag and value pairs, and a repeated flag replaces what the earlier one set. A
// std::exception from generate ends as one line on stderr and status 1.
int main(int argc, char** argv) {
    stubgen::Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Checked before the flag's name, so a last flag without a value, known or not, gets the
        // usage text.
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--java-home") {
            opt.javaHome = v;
        } else if (a == "--output") {
            opt.output = v;
        } else if (a == "--modules") {
            opt.modules.clear();
            size_t s = 0;
            while (s <= v.size()) {
                size_t e = v.find(',', s);
                if (e == std::string::npos) e = v.size();
                // Empty pieces are skipped: "a,,b," gives a and b, and an empty value leaves the
                // list empty.
                if (e > s) opt.modules.push_back(v.substr(s, e - s));
                s = e + 1;
            }
        } else {
            return usage();
        }
    }
    if (opt.output.empty()) return usage();
    try {
        stubgen::Result r = stubgen::generate(opt);
        for (const std::string& w : r.warnings) std::fprintf(stderr, "stubgen: warning: %s\n", w.c_str());
        std::string mods;
        for (const std::string& m : r.modules) mods += (mods.empty() ? "" : ",") + m;
        std::printf("stubgen: %zu classes from %s (%zu taken in as supertypes), %llu bytes, %.1f s -> %s\n",
                    r.classes, mods.c_str(), r.supertypesAdded, r.bytes, r.seconds, opt.output.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stubgen: %s\n", e.what());
        return 1;
    }
}
