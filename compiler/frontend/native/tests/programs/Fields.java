public class Fields {
    int count;
    long total;
    double avg;
    String name;
    boolean flag;
    char ch = 'k';
    byte small = 3;
    void add(int v) {
        count++;
        total += v;
        avg = (double) total / count;
        flag = !flag;
    }
    public static void main(String[] args) {
        Fields f = new Fields();
        f.name = "acc";
        f.add(3);
        f.add(4);
        f.add(8);
        System.out.println(f.name + " " + f.count + " " + f.total + " " + f.avg + " " + f.flag + " " + f.ch + " " + f.small);
        Fields g = new Fields();
        g.count = f.count * 10;
        g.small += 130;
        System.out.println(g.count + " " + g.small + " " + g.name);
    }
}
