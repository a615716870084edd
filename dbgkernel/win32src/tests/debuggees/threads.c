/* Starts a second thread that sets a global, waits for it to end and exits
   with the value the thread set. */
#include <pthread.h>

volatile int result = 0;

void* work(void* arg) {
    (void)arg;
    result = 7;
    return 0;
}

/* Called once the thread has ended. */
void joined(void) {}

int main(void) {
    pthread_t t;
    if (pthread_create(&t, 0, work, 0) != 0) return 100;
    pthread_join(t, 0);
    joined();
    return result;
}
