// Finding the installed JDK and running its tools.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace stubgen {

struct JdkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Jdk {
    std::string home;     // the JDK's root directory
    std::string modules;  // <home>/lib/modules, the run-time image
    std::string jimage;   // <home>/bin/jimage
    std::string tool(const std::string& name) const { return home + "/bin/" + name; }
};

// The JDK at javaHome when given, else at $JAVA_HOME, else the one whose
// `java` is first on the PATH. Throws JdkError naming what is missing.
Jdk locateJdk(const std::string& javaHome = std::string());

// Runs a program with the given argument vector (no shell). When output is
// not empty, standard output and error go to that file. Answers the exit
// status; throws JdkError when the program cannot be started or is killed.
int runProgram(const std::vector<std::string>& argv, const std::string& output = std::string());

// Extracts the class files of the given modules from the JDK's run-time
// image into dir (one sub-directory per module). Throws JdkError.
void extractModules(const Jdk& jdk, const std::vector<std::string>& modules, const std::string& dir);

}  // namespace stubgen
