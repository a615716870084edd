/* A library with debug information whose square the loader program calls. */
int shared_square(int x) {
    int r = x * x; /* library line */
    return r;
}
