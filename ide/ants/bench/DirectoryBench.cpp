// Times the directory cache, the package tree and find in files over the
// compiler's stub archive (some 3,400 class files in one jar).
#include <chrono>
#include <cstdio>
#include <functional>

#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/packtree/PackTree.h"
#include "ide/util/PathForm.h"
#include "ide/util/SearchThread.h"
#include "ide/util/StringList.h"

using namespace ide::ants;

namespace {
// The steady clock measures elapsed time and is not moved by changes to the system time.
double Ms(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the node itself and everything below it. Asking each node for its children makes the
// recursion visit the whole tree; a null list counts as a leaf.
int CountNodes(const ComPtr<ide::ITreeNode>& n) {
    int count = 1;
    if (auto c = n->GetChildren())
        for (int i = 0; i < c->GetCount(); ++i) count += CountNodes(c->Get(i));
    return count;
}
}  // namespace

int main() {
    std::string jar = ide::ToInternalPath(TW_JDKSTUBS_JAR);
    TDirectoryManager dirs;
    dirs.ConnectZipSystem();
    int folders = 0, files = 0;
    double list = Ms([&] {
        // Held in a std::function so that the lambda can call itself by name. The first
        // GetDirectory runs inside the timing, so opening the archive is part of the figure.
        std::function<void(const ComPtr<ide::IDirectory>&)> walk = [&](const ComPtr<ide::IDirectory>& d) {
            ++folders;
            ide::StringList f, s;
            d->GetFileNames(f);
            files += f.Count();
            d->GetSubdirectoryNames(s);
            for (const auto& n : s.Strings()) walk(d->GetSubdirectory(n));
        };
        walk(dirs.GetDirectory(jar));
    });
    std::printf("open and list the stub archive: %d folders, %d files in %.1f ms\n", folders, files, list);

    TAntHill hill;
    auto jdk = std::make_unique<TJdk>();
    jdk->Name = "stubs";
    jdk->ClassEntries = {jar};
    // The JDK joins the list before the default paths select it by name.
    Jdks().push_back(std::move(jdk));
    hill.DefaultPaths().SetJdk("stubs");
    int nodes = 0;
    double tree = Ms([&] { nodes = CountNodes(GetPackageTreeProvider()->GetRoot()); });
    std::printf("package tree built whole: %d nodes in %.1f ms\n", nodes, tree);
    size_t found = 0;
    const int rounds = 1000;
    double complete = Ms([&] {
        for (int i = 0; i < rounds; ++i) found = CompletePackageName("java.util.", true).size();
    });
    // Total milliseconds become microseconds a call: 50 ms over 1000 rounds print as 50.0.
    std::printf("CompletePackageName(\"java.util.\"): %zu names, %.1f us a call\n", found, complete * 1000 / rounds);

    int matches = 0;
    // The callback adds isFile, so only results flagged as files are counted. The search is
    // created outside the timing and started by Resume; matches is read after WaitFor has
    // returned.
    auto search = ide::TSearchThread::Create(
        true, nullptr, nullptr, [&](const std::string&, const std::string&, bool, bool isFile) { matches += isFile; },
        "*.class", {jar}, "java/io/Serializable", true, true);
    double grep = Ms([&] {
        search->Resume();
        search->WaitFor();
    });
    std::printf("find in files over the archive: %d matching classes in %.1f ms\n", matches, grep);
    FreePackageTree();
    FreeLibraryDefinitions();
    return 0;
}
