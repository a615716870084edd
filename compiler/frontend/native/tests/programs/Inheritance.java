class Account {
    protected long balance;
    private int ops;
    Account(long b) { balance = b; }
    void deposit(long v) { balance += v; ops++; }
    boolean withdraw(long v) {
        if (v > balance) return false;
        balance -= v;
        ops++;
        return true;
    }
    int ops() { return ops; }
    String describe() { return "account " + balance; }
}
class Savings extends Account {
    double rate;
    Savings(long b, double rate) { super(b); this.rate = rate; }
    void addInterest() { deposit((long) (balance * rate)); }
    String describe() { return "savings " + super.describe() + " at " + rate; }
}
public class Inheritance {
    public static void main(String[] args) {
        Savings s = new Savings(1000, 0.05);
        s.deposit(500);
        System.out.println(s.withdraw(2000) + " " + s.withdraw(300));
        s.addInterest();
        Account a = s;
        System.out.println(a.describe() + " ops " + a.ops());
    }
}
