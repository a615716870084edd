/* The main thread counts without end; a second thread calls tick() in a
   loop, slowly, and the program ends when it has done 1000 ticks. */
#include <pthread.h>
#include <unistd.h>

volatile unsigned counter;
volatile unsigned ticks;

void tick(void) { ++ticks; }

void* work(void* arg) {
    (void)arg;
    while (ticks < 1000) {
        tick();
        usleep(1000);
    }
    _exit(0);
    return 0;
}

int main(void) {
    pthread_t t;
    if (pthread_create(&t, 0, work, 0) != 0) return 100;
    for (;;) ++counter;
}
