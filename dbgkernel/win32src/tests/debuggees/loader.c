/* Loads the library named by its argument, calls it and unloads it; exits
   with the square of 6 that the library computed. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    void* h = dlopen(argv[1], RTLD_NOW);
    if (!h) {
        fprintf(stderr, "%s\n", dlerror());
        return 101;
    }
    int (*square)(int) = (int (*)(int))dlsym(h, "shared_square");
    int r = square ? square(6) : 102;
    dlclose(h);
    return r;
}
