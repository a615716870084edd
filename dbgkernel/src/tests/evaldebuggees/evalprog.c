/* Data for the expression evaluator: a list, an array, a string, globals,
   a call chain main -> f -> g, and functions to call from the debugger. */
#include <stdio.h>

struct node {
    int value;
    struct node *next;
};

union both {
    int i;
    char c[4];
};

enum colour { RED, GREEN = 5, BLUE };

typedef unsigned int word;

int g = 42;
short gs = -3;
word gw = 4000000000u;
enum colour gc = GREEN;
struct node tail = {7, 0};
struct node head = {3, &tail};
const char *greeting = "hello";

int square(int n) { return n * n; }

int crash(int *p) { return *p; }

int g_fn(struct node *p, int a[5], const char *s, int x) {
    int local = x * 2;
    union both u;
    u.i = 0x41424344;
    local += u.c[0];
    return local + p->value + a[0] + s[0];   /* stop here */
}

int f(int x) {
    int a[5] = {10, 20, 30, 40, 50};
    struct node first = {1, &head};
    int r = g_fn(&first, a, greeting, x);
    return r + 1;
}

int main(void) {
    int x = 120;
    int r = f(x);
    printf("r=%d x=%d\n", r, x);
    return r % 200;   /* 24 unless the debugger changed something */
}
