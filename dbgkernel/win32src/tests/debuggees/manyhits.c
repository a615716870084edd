/* Calls hit() ten times and exits with the count. */
volatile int hits;

void hit(void) { ++hits; }

int main(void) {
    int i;
    for (i = 0; i < 10; ++i) hit();
    return hits;
}
