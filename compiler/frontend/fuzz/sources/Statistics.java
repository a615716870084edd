package sample.calc;

import java.util.Enumeration;
import java.util.Hashtable;

import sample.tree.*;
import sample.util.SortedList;
import sample.util.Strings;

/** Counts the kinds of nodes of every tree it is shown, and their depth. */
public class Statistics {
    int lines;
    private final Hashtable counts = new Hashtable();
    private int deepest;

    public void count(Node tree) {
        // a walker that tracks its depth; the counts go to the outer object
        Walker counter = new Walker() {
            private int depth;

            private Object enter(String kind, Node n, boolean leaf) throws Exception {
                bump(kind);
                depth++;
                if (depth > deepest) {
                    deepest = depth;
                }
                try {
                    if (leaf) {
                        return null;
                    }
                    if (n instanceof Unary) return super.visitUnary((Unary) n);
                    if (n instanceof Binary) return super.visitBinary((Binary) n);
                    if (n instanceof Conditional) return super.visitConditional((Conditional) n);
                    if (n instanceof Call) return super.visitCall((Call) n);
                    return super.visitAssign((Assign) n);
                } finally {
                    depth--;
                }
            }

            public Object visitLiteral(Literal n) throws Exception {
                return enter("literal", n, true);
            }

            public Object visitName(Name n) throws Exception {
                return enter("name", n, true);
            }

            public Object visitUnary(Unary n) throws Exception {
                return enter("unary " + n.op, n, false);
            }

            public Object visitBinary(Binary n) throws Exception {
                return enter("binary " + n.op, n, false);
            }

            public Object visitConditional(Conditional n) throws Exception {
                return enter("conditional", n, false);
            }

            public Object visitCall(Call n) throws Exception {
                return enter("call", n, false);
            }

            public Object visitAssign(Assign n) throws Exception {
                return enter("assignment", n, false);
            }
        };
        try {
            tree.accept(counter);
        } catch (Exception e) {
            throw new RuntimeException("counting failed: " + e.getMessage());
        }
    }

    private void bump(String kind) {
        int[] c = (int[]) counts.get(kind);
        if (c == null) {
            c = new int[1];
            counts.put(kind, c);
        }
        c[0]++;
    }

    public int total() {
        int sum = 0;
        for (Enumeration e = counts.elements(); e.hasMoreElements();) {
            sum += ((int[]) e.nextElement())[0];
        }
        return sum;
    }

    /** One line per kind, sorted by kind. */
    public String report() {
        SortedList kinds = new SortedList();
        for (Enumeration e = counts.keys(); e.hasMoreElements();) {
            kinds.add((String) e.nextElement());
        }
        StringBuffer b = new StringBuffer();
        for (Enumeration e = kinds.elements(); e.hasMoreElements();) {
            String kind = (String) e.nextElement();
            int n = ((int[]) counts.get(kind))[0];
            b.append("  ").append(Strings.padRight(kind, 14)).append(Strings.padLeft(String.valueOf(n), 4))
                    .append('\n');
        }
        b.append("  ").append(Strings.padRight("nodes", 14)).append(Strings.padLeft(String.valueOf(total()), 4))
                .append('\n');
        b.append("  deepest tree: ").append(deepest).append(", lines: ").append(lines);
        return b.toString();
    }
}
