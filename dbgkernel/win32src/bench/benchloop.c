/* Calls hit() as often as its argument says (default 2000). */
#include <stdlib.h>

volatile int hits;

void hit(void) { ++hits; }

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 2000;
    int i;
    for (i = 0; i < n; ++i) hit();
    return 0;
}
