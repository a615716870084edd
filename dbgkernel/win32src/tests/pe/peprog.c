/* A program without exports. */
int main(void) { return 3; }
