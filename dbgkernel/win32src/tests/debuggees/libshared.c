/* A shared library with two exported functions and one hidden one. */
__attribute__((visibility("hidden"))) int hidden_helper(int x) { return x * 3; }
int shared_square(int x) { return x * x; }
int shared_triple(int x) { return hidden_helper(x); }
