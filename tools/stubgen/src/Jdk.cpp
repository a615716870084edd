// Finding the JDK and running its tools. This build tool calls POSIX spawn
// and wait directly; the product's own code goes through platform/.
#include "stubgen/Jdk.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. runProgram passes it on so that the
// child gets this process's environment.
extern char** environ;

namespace stubgen {

namespace fs = std::filesystem;

namespace {

// X_OK also holds for a directory that may be searched, hence the second test.
bool isExecutable(const std::string& p) { return ::access(p.c_str(), X_OK) == 0 && !fs::is_directory(p); }

std::string javaOnPath() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all(path);
    size_t start = 0;
    // `<=` lets an empty last element count: for "/usr/bin:" the second round starts at 9, the
    // string's length, and looks in the current directory.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        // By POSIX convention an empty PATH element means the current directory.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/java";
        if (isExecutable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// Turns a directory into a Jdk or throws, so a returned Jdk had its image file and an executable
// jimage at the time of the check. `how` tells the user in the messages where the path came from.
Jdk checkHome(const std::string& home, const std::string& how) {
    Jdk jdk;
    std::error_code ec;
    fs::path abs = fs::absolute(home, ec);
    // Folds "." and ".." by text alone, leaving symbolic links as they are. A trailing slash
    // survives this and is cut below: "/opt/x/../jdk/" becomes "/opt/jdk/", then "/opt/jdk".
    jdk.home = ec ? home : abs.lexically_normal().string();
    while (jdk.home.size() > 1 && jdk.home.back() == '/') jdk.home.pop_back();
    jdk.modules = jdk.home + "/lib/modules";
    jdk.jimage = jdk.home + "/bin/jimage";
    if (!fs::is_directory(jdk.home)) throw JdkError("the JDK directory " + jdk.home + " (" + how + ") does not exist");
    if (!fs::is_regular_file(jdk.modules))
        throw JdkError("the JDK at " + jdk.home + " (" + how + ") has no run-time image lib/modules; JDK 17 is needed");
    if (!isExecutable(jdk.jimage))
        throw JdkError("the JDK at " + jdk.home + " (" + how + ") has no bin/jimage; a full JDK 17 is needed");
    return jdk;
}

}  // namespace

// Tries the given directory, then JAVA_HOME, then the PATH. The first one that is set decides: if
// it is unusable, checkHome throws and the later ones are not tried. An empty JAVA_HOME counts as
// unset.
Jdk locateJdk(const std::string& javaHome) {
    if (!javaHome.empty()) return checkHome(javaHome, "given");
    if (const char* env = std::getenv("JAVA_HOME"); env && *env) return checkHome(env, "from JAVA_HOME");
    std::string java = javaOnPath();
    if (java.empty()) throw JdkError("no JDK found: JAVA_HOME is not set and there is no `java` on the PATH");
    char real[PATH_MAX];
    // The java on the PATH is often a symbolic link. Without resolving it, /usr/bin/java would
    // give /usr as the JDK's home.
    if (!::realpath(java.c_str(), real)) throw JdkError("cannot resolve " + java + ": " + std::strerror(errno));
    fs::path bin = fs::path(real).parent_path();  // <home>/bin
    return checkHome(bin.parent_path().string(), "from " + java);
}

// Runs argv[0], which must be a path since posix_spawn does not search the PATH, and waits for it
// to end. A non-zero exit status is returned for the caller to judge; failure to start and death
// by a signal throw. With an empty `output` the child shares this process's output streams.
int runProgram(const std::vector<std::string>& argv, const std::string& output) {
    if (argv.empty()) throw JdkError("no program to run");
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which outlive the call. The cast is there because
    // posix_spawn takes char* elements; the list must end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        // The order matters: descriptor 1 is opened on the file first, then copied to 2, so both
        // streams share one file position and do not overwrite each other.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc and not errno goes into the message.
    if (rc != 0) throw JdkError("cannot run " + argv[0] + ": " + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // EINTR means that a signal cut the wait short while the child still runs, so the wait is
        // repeated.
        if (errno != EINTR) throw JdkError("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    }
    if (WIFSIGNALED(status)) throw JdkError(argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status)));
    return WEXITSTATUS(status);
}

void extractModules(const Jdk& jdk, const std::vector<std::string>& modules, const std::string& dir) {
    // One pattern per module: /<module>/**.class (the image's entry names).
    std::string include;
    for (const std::string& m : modules) {
        // The names go into a comma-separated list of glob patterns, where a ',' or '*' would
        // change what is extracted. The cast is needed because isalnum is undefined for negative
        // char values.
        for (char ch : m)
            if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_'))
                throw JdkError("bad module name: " + m);
        if (!include.empty()) include += ',';
        include += "glob:/" + m + "/**.class";
    }
    int rc = runProgram({jdk.jimage, "extract", "--include", include, "--dir", dir, jdk.modules});
    if (rc != 0) throw JdkError(jdk.jimage + " extract failed (exit status " + std::to_string(rc) + ")");
}

}  // namespace stubgen
