class Node {
    int value;
    Node next;
    Node(int v, Node n) { value = v; next = n; }
}
class IntList {
    Node head;
    int size;
    void push(int v) { head = new Node(v, head); size++; }
    int pop() {
        int v = head.value;
        head = head.next;
        size--;
        return v;
    }
    void reverse() {
        Node prev = null, cur = head;
        while (cur != null) {
            Node n = cur.next;
            cur.next = prev;
            prev = cur;
            cur = n;
        }
        head = prev;
    }
    public String toString() {
        String s = "[";
        for (Node n = head; n != null; n = n.next) s += n.value + (n.next != null ? "," : "");
        return s + "]";
    }
}
public class LinkedList1 {
    public static void main(String[] args) {
        IntList l = new IntList();
        for (int i = 1; i <= 6; i++) l.push(i * i);
        System.out.println(l + " " + l.size);
        l.reverse();
        System.out.println(l);
        System.out.println(l.pop() + l.pop() + " " + l);
    }
}
