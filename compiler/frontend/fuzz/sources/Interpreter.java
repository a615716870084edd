package sample.calc;

import java.util.Hashtable;

import sample.eval.EvalError;
import sample.eval.Evaluator;
import sample.eval.Scope;
import sample.lang.Parser;
import sample.lang.SyntaxError;
import sample.tree.Definition;
import sample.tree.Node;
import sample.util.SortedList;

/** Runs calculator lines one after the other, keeping variables and functions. */
public class Interpreter {
    private final Scope globals = new Scope(null);
    private final Hashtable functions = new Hashtable();
    private final Statistics statistics = new Statistics();
    private int errors;

    /** What the line prints: its value, "defined ..." or an error. */
    public String run(String line) {
        try {
            Object parsed = new Parser(line).parseLine();
            if (parsed instanceof Definition) {
                Definition d = (Definition) parsed;
                boolean redefined = functions.put(d.name, d) != null;
                statistics.count(d.body);
                return (redefined ? "redefined " : "defined ") + d;
            }
            Node n = (Node) parsed;
            statistics.count(n);
            long value = new Evaluator(globals, functions).eval(n);
            globals.set("last", value);
            return n + " => " + value;
        } catch (SyntaxError e) {
            return error("syntax", e.getMessage(), e.getColumn(), line);
        } catch (EvalError e) {
            return error("evaluation", e.getMessage(), e.getColumn(), line);
        } finally {
            statistics.lines++;
        }
    }

    private String error(String kind, String message, int column, String line) {
        errors++;
        StringBuffer b = new StringBuffer(kind).append(" error at column ").append(column).append(": ")
                .append(message);
        if (column > 0 && column <= line.length() + 1) {
            b.append("\n    ").append(line).append("\n    ");
            for (int i = 1; i < column; i++) {
                b.append(line.charAt(i - 1) == '\t' ? '\t' : ' ');
            }
            b.append('^');
        }
        return b.toString();
    }

    public int errors() {
        return errors;
    }

    public Scope globals() {
        return globals;
    }

    public SortedList functionNames() {
        SortedList names = new SortedList();
        for (java.util.Enumeration e = functions.keys(); e.hasMoreElements();) {
            names.add((String) e.nextElement());
        }
        return names;
    }

    public Statistics statistics() {
        return statistics;
    }
}
