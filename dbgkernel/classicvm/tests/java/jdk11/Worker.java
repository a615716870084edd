package jdk11;

class Worker extends Thread {
    Worker(String name) {
        super(name);
    }

    public void run() {
        int n = 0;
        while (n < 3) {
            n++;
        }
        System.out.println("worker ran " + n);
    }
}
