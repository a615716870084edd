/* Calls a recursive function; exits with its result. */
int depth(int n) {
    if (n == 0) return 0;
    return 1 + depth(n - 1);
}

int main(void) {
    int r = depth(3);
    return r;
}
