public class InstanceInit {
    int a = 5;
    int b = a * 2;
    String s = "s" + b;
    int[] arr = {a, b};
    int c;
    InstanceInit() { c = a + b; }
    InstanceInit(int extra) { this(); c += extra; }
    public static void main(String[] args) {
        InstanceInit x = new InstanceInit();
        InstanceInit y = new InstanceInit(100);
        System.out.println(x.a + " " + x.b + " " + x.s + " " + x.arr[1] + " " + x.c);
        System.out.println(y.c);
    }
}
