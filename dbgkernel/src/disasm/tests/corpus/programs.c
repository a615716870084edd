/* Decoder corpus: ordinary C compiled for 32-bit x86 at several optimisation
   levels. Exercises jump tables, indirect calls, x87 arithmetic, 64-bit
   integer helpers, 16-bit operands, string moves and bit operations. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The table built from this type makes main call through a pointer whose target depends on the
   loop index. */
typedef int (*binop)(int, int);

static int add(int a, int b) { return a + b; }
static int sub(int a, int b) { return a - b; }
static int mul(int a, int b) { return a * b; }
/* A zero divisor gives 0 instead of a divide trap. */
static int dvd(int a, int b) { return b ? a / b : 0; }

/* main indexes this with i & 3, so it needs at least four entries. */
static binop ops[] = {add, sub, mul, dvd};

struct rec {
    short s;
    unsigned short us;
    signed char c;
    unsigned char uc;
    unsigned bits : 5;
    unsigned more : 11;
    long long ll;
    double d;
    float f;
    long double ld;
};

/* The labels run from 0 to 7 without a gap, which suits a jump table; anything else, negatives
   included, gives -1. */
static int classify(int x) {
    switch (x) {
        case 0: return 11;
        case 1: return 17;
        case 2: return 23;
        case 3: return 31;
        case 4: return 47;
        case 5: return 53;
        case 6: return 61;
        case 7: return 73;
        default: return -1;
    }
}

/* The arithmetic runs in int and each cast cuts it back to 16 bits. b | 1 is odd, so the divisor
   is never zero. With 1, 3, 3: r is 3, then 3 ^ 4 = 7, and 7 / 3 returns 2. */
static short shorts(short a, short b, unsigned short c) {
    short r = (short)(a * b + (c >> 3));
    r ^= (short)(a << 2);
    return (short)(r / (b | 1));
}

static long long wide(long long a, long long b, unsigned long long c) {
    long long r = a * b + (long long)(c >> 7);
    r += a / (b | 1);
    r -= (long long)(c % 13u);
    /* The mask keeps the shift count within 0 to 15, whatever a is. */
    return r << (a & 15);
}

static double fp(double x, float y, long double z, int n) {
    double acc = 0;
    for (int i = 0; i < n; ++i) acc += x * i / (y + 1.5f) - (double)z;
    if (acc < x) acc = -acc;
    return acc + (double)(long long)acc + (float)n;
}

/* The loop adds up the positions of the set bits: x = 6 has bits 1 and 2, giving 3. */
static unsigned bitops(unsigned x) {
    unsigned r = 0;
    for (int i = 0; i < 32; ++i)
        if (x & (1u << i)) r += (unsigned)i;
    r ^= (x >> 16) | (x << 16);
    /* x | 1 keeps ctz and clz away from zero, for which their results are undefined. */
    return r + (unsigned)__builtin_popcount(x) + (unsigned)__builtin_ctz(x | 1) +
           (unsigned)__builtin_clz(x | 1) + __builtin_bswap32(x);
}

/* dst needs n + 16 bytes; the zeros also end the string for strlen. main passes at most 100, so
   116 of its 128 bytes are used. */
static void strings(char* dst, const char* src, size_t n) {
    memcpy(dst, src, n);
    memset(dst + n, 0, 16);
    size_t len = strlen(dst);
    if (len > 3 && memcmp(dst, src, 3) == 0) dst[0] = 'x';
}

static int cond(int a, int b) {
    int r = a > b ? a : b;
    r += (a == b);
    /* This compares unsigned: for a = 1, b = -1 it adds 1, although a is the signed maximum. */
    r += (unsigned)a < (unsigned)b;
    return r;
}

/* Being volatile, the store in main must be kept, and with it the work behind acc. */
volatile int sink;

int main(int argc, char** argv) {
    struct rec r;
    char buf[128];
    memset(&r, 0, sizeof r);
    r.s = (short)argc;
    r.us = (unsigned short)(argc * 3);
    r.c = (signed char)-argc;
    r.uc = (unsigned char)argc;
    r.bits = (unsigned)argc & 31;
    r.more = (unsigned)argc * 7;
    r.ll = argc * 1000000007LL;
    r.d = argc / 3.0;
    r.f = (float)argc / 7.0f;
    r.ld = (long double)argc / 11.0L;
    int acc = 0;
    for (int i = 0; i < 8; ++i) acc += ops[i & 3](argc + i, i + 1) + classify(i + argc);
    acc += shorts(r.s, (short)r.us, r.us) + (int)wide(r.ll, argc, (unsigned long long)r.ll);
    acc += (int)fp(r.d, r.f, r.ld, argc + 3);
    acc += (int)bitops((unsigned)acc);
    strings(buf, argv[0], strlen(argv[0]) < 100 ? strlen(argv[0]) : 100);
    acc += cond(acc, argc) + r.bits + r.more + r.c + r.uc;
    sink = acc;
    printf("%d %s\n", acc, buf);
    return acc & 1;
}
