/* Sums the squares of 1..n (n from the first argument, 4 without one) and
   prints each partial sum: a small native program for the debugger. */
#include <stdio.h>
#include <stdlib.h>

static int square(int value)
{
    int result = value * value;
    return result;
}

int main(int argc, char **argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 4;
    int total = 0;
    for (int i = 1; i <= count; i++) {
        total += square(i);
        printf("%d: %d\n", i, total);
    }
    return total == 30 ? 0 : 1;
}
