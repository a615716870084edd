/* Serves Calc's add on 127.0.0.1 for as many requests as its second
 * argument says; the port goes to the file named by its first. */
#include <stdlib.h>

#include "orb.h"

static int calc_add(int a, int b) { /* servant line */
    int sum = a + b;
    return sum;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int ls = orb_serve_open(argv[1]);
    if (ls < 0) return 3;
    for (int n = atoi(argv[2]); n > 0; --n)
        if (orb_serve_one(ls, calc_add) != 0) return 4;
    return 0;
}
