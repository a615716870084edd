/* Globals on one page: a neighbour written beside the watched ones, the
   watched word written with the value it holds and then changed, and a
   half-word whose two bytes are swapped. */
volatile int beside;
volatile int watched = 7;
volatile unsigned short pair = 0x1234;
volatile int reads;

int main(void) {
    int i;
    for (i = 0; i < 3; ++i) beside += i;
    watched = 7;
    watched = 8; /* changes watched */
    pair = 0x3412; /* swaps pair */
    reads = watched; /* reads watched */
    return watched + beside;
}
