/* Source-level stops and steps: a loop whose passes are counted, a call that
   is stepped into, a recursive call that is stepped over. The markers in the
   comments name the lines the tests look for. */
#include <stdlib.h>

int counter;
int passes;

int twice(int x) {
    int y = x * 2; /* twice body */
    return y;
}

int depth(int n) {
    if (n == 0) return 0;
    return 1 + depth(n - 1);
}

int main(void) {
    int i, sum = 0;
    for (i = 1; i <= 6; ++i) {
        passes = i; /* pass line */
        sum += twice(i); /* call line */
    }
    counter = depth(3); /* recursion line */
    counter += sum; /* after recursion */
    counter += atoi("0"); /* libc call */
    return counter & 0xFF;
}
