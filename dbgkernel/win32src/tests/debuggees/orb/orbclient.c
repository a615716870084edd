/* Calls Calc's add on the server whose port is in the file named by its
 * first argument; the sum is the exit status. */
#include <stdlib.h>

#include "orb.h"

static int shown;

static void show(int r) { /* show line */
    shown = r;
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    int r = -1;
    orb_invoke(argv[1], "add", atoi(argv[2]), atoi(argv[3]), &r); /* call line */
    show(r);
    return shown & 0xFF;
}
