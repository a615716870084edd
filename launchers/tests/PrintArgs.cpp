// A child for the launcher tests: prints its argument vector and its
// environment, one entry a line, in order, then ends with 0.
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    std::printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) std::printf("argv[%d]=%s\n", i, argv[i]);
    for (char** e = environ; *e; ++e) std::printf("env=%s\n", *e);
    return 0;
}
