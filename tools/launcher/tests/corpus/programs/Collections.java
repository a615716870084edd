// The collections of java.util in their JDK 1.2 forms.
import java.util.*;

public class Collections {
    public static void main(String[] args) {
        Vector v = new Vector();
        for (int i = 0; i < 5; i++) {
            v.addElement("item" + i);
        }
        v.insertElementAt("first", 0);
        v.removeElementAt(3);
        v.setElementAt("changed", 1);
        System.out.println(v.size() + " " + v.elementAt(1) + " " + v.indexOf("item3") + " " + v.contains("item2") + " " + v);

        Hashtable h = new Hashtable();
        String[] words = { "the", "cat", "and", "the", "hat", "and", "the", "bat" };
        for (int i = 0; i < words.length; i++) {
            Integer n = (Integer) h.get(words[i]);
            h.put(words[i], new Integer(n == null ? 1 : n.intValue() + 1));
        }
        // sorted through a Vector so that the order does not depend on hashing
        Vector keys = new Vector();
        for (Enumeration e = h.keys(); e.hasMoreElements();) {
            String k = (String) e.nextElement();
            int at = 0;
            while (at < keys.size() && ((String) keys.elementAt(at)).compareTo(k) < 0) {
                at++;
            }
            keys.insertElementAt(k, at);
        }
        for (Enumeration e = keys.elements(); e.hasMoreElements();) {
            String k = (String) e.nextElement();
            System.out.println(k + "=" + h.get(k));
        }
        System.out.println(h.size() + " " + h.containsKey("cat") + " " + h.remove("cat") + " " + h.containsKey("cat"));

        Stack s = new Stack();
        s.push("a");
        s.push("b");
        s.push("c");
        System.out.println(s.pop() + " " + s.peek() + " " + s.size() + " " + s.empty());

        ArrayList list = new ArrayList();
        list.add(new Integer(3));
        list.add(new Integer(1));
        list.add(new Integer(2));
        java.util.Collections.sort(list);
        Iterator it = list.iterator();
        StringBuffer b = new StringBuffer();
        while (it.hasNext()) {
            b.append(it.next()).append(' ');
        }
        System.out.println(b + "" + list.size());

        HashMap map = new HashMap();
        map.put("one", "1");
        map.put("two", "2");
        TreeMap sorted = new TreeMap(map);
        System.out.println(sorted + " " + sorted.firstKey() + " " + map.get("two"));
        try {
            new Vector().firstElement();
        } catch (NoSuchElementException e) {
            System.out.println("NoSuchElementException");
        }
        BitSet bits = new BitSet();
        bits.set(3);
        bits.set(64);
        System.out.println(bits + " " + bits.get(3) + " " + bits.get(4));
        StringTokenizer st = new StringTokenizer("a,b;c", ",;");
        int count = 0;
        while (st.hasMoreTokens()) {
            System.out.print(st.nextToken());
            count++;
        }
        System.out.println(" " + count);
    }
}
