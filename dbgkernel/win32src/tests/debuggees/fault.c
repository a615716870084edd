/* Writes through a bad pointer. */
int* volatile target = (int*)0x10;

int main(void) {
    *target = 1;
    return 0;
}
