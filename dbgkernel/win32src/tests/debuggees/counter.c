/* Prints a global that a debugger may change, and exits with it. */
#include <stdio.h>

int counter = 5;

int add(int a, int b) { return a + b; }

int main(void) {
    int r = add(counter, 2);
    printf("value %d\n", counter);
    fflush(stdout);
    return r == 7 ? counter : 100;
}
