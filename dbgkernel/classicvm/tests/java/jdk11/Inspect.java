package jdk11;

// Values seen through inspectors, scopes and conditions: a static changed
// in a loop, a long array, an object with an array, a final and an
// inherited field, and an interface's constant.
public class Inspect {
    static int calls;
    static int[] table = new int[1000];

    static int twice(int k) {
        calls = calls + 1;
        int t = k * 2;
        return t;
    }

    public static void main(String[] args) {
        Box box = new Box();
        int sum = 0;
        for (int i = 0; i < 5; i++) {
            sum = sum + twice(i);
        }
        Base other = new Base();
        System.out.println(sum);
        System.out.println(box.v[1]);
        System.out.println(calls + other.inherited);
    }
}

class Base {
    int inherited = 3;
}

interface Limits {
    int LIMIT = 7;
}

class Box extends Base implements Limits {
    int[] v = new int[3];
    final int fixed = 9;
}
