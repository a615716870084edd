public class SmallTypes {
    public static void main(String[] args) {
        byte b = 127;
        b++;
        System.out.println(b);
        b += 200;
        System.out.println(b);
        short s = 32767;
        s += 2;
        System.out.println(s);
        char c = 'A';
        c += 2;
        System.out.println(c);
        c = (char) 65535;
        c++;
        System.out.println((int) c);
        int i = 300;
        System.out.println((byte) i + " " + (short) 70000 + " " + (char) (i + 50));
        byte neg = (byte) 0xF0;
        System.out.println(neg >> 2);
        System.out.println(neg >>> 28);
        char d = 'z';
        System.out.println(d + 1);
        System.out.println((char) (d - 25));
        long l = c;
        long l2 = 'q';
        System.out.println(l + l2);
        boolean t = b < s;
        System.out.println(t);
    }
}
