/* Runs until it is stopped from outside. */
volatile unsigned spins;

int main(void) {
    for (;;) ++spins;
}
