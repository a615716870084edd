/* A second unit of its own for the line tables: loops and a switch. */
static int table[8];

static int fill(int n) {
    int s = 0;
    for (int i = 0; i < n && i < 8; ++i) {
        table[i] = i * i;
        s += table[i];
    }
    return s;
}

int main(int argc, char **argv) {
    int s = fill(argc + 5);
    switch (s % 3) {
    case 0: s += 1; break;
    case 1: s -= 1; break;
    default: s = 0;
    }
    return s > 100;
}
