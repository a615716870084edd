public class BoolArrays {
    public static void main(String[] args) {
        boolean[] sieve = new boolean[50];
        for (int i = 2; i < sieve.length; i++) sieve[i] = true;
        for (int i = 2; i * i < sieve.length; i++)
            if (sieve[i])
                for (int j = i * i; j < sieve.length; j += i) sieve[j] = false;
        String primes = "";
        for (int i = 0; i < sieve.length; i++)
            if (sieve[i]) primes += i + " ";
        System.out.println(primes);
        boolean[] flags = {true, false, true};
        flags[1] = !flags[0];
        flags[2] &= flags[1];
        System.out.println(flags[0] + " " + flags[1] + " " + flags[2]);
        boolean b = flags[0] && !flags[1];
        System.out.println(b);
    }
}
