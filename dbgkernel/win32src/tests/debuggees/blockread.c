/* Blocks in read() on a pipe nobody writes to. */
#include <unistd.h>

int main(void) {
    int fds[2];
    char c;
    if (pipe(fds) != 0) return 100;
    return (int)read(fds[0], &c, 1);
}
