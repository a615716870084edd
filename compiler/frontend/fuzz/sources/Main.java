package sample.calc;

import java.util.Enumeration;

import sample.eval.EvalError;
import sample.eval.Scope;
import sample.util.SortedList;
import sample.util.Strings;

/**
 * A line calculator over 64-bit integers with variables and user functions.
 * With arguments, each argument is one line; without, a built-in session runs.
 */
public class Main {
    static final String[] SESSION = {
        "1 + 2 * 3",
        "(1 + 2) * 3",
        "x = 6 * 7",
        "y = x / 5 + x % 5",
        "x << 3 | 1",
        "-x + ~0",
        "x > y && y > 0 ? x - y : y - x",
        "def sq(n) = n * n",
        "def fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)",
        "def pow(b, e) = e == 0 ? 1 : b * pow(b, e - 1)",
        "sq(12) - pow(2, 7)",
        "fib(20)",
        "big = fact(20)",
        "fact(21)",
        "gcd(big, 1001 * 17)",
        "isqrt(big)",
        "sum(1, 2, 3, 4, 5) * max(3, 9, 4) - min(8, -2)",
        "last + 1",
        "z = (x + 1",
        "x / (y - y)",
        "undefined + 1",
        "max()",
        "0x7fffffffffffffff + 1",
        "1 $ 2",
        "def loop(n) = loop(n + 1)",
        "loop(0)",
        "def sq(n) = n * n * 1",
        "!0 + !x + (x != y) + (x == 42)",
    };

    public static void main(String[] args) {
        String[] lines = args.length > 0 ? args : SESSION;
        Interpreter calc = new Interpreter();
        for (int i = 0; i < lines.length; i++) {
            System.out.println("[" + Strings.padLeft(String.valueOf(i + 1), 2) + "] " + lines[i]);
            System.out.println("     " + calc.run(lines[i]));
        }
        System.out.println();
        printVariables(calc.globals());
        System.out.println("functions: " + Strings.join(calc.functionNames().elements(), ", "));
        System.out.println("statistics:");
        System.out.println(calc.statistics().report());
        System.out.println(calc.errors() + " of " + lines.length + " lines failed");
    }

    private static void printVariables(final Scope globals) {
        // a local class: one formatted line per variable
        class Line {
            final String name;

            Line(String name) {
                this.name = name;
            }

            String format() throws EvalError {
                return "  " + Strings.padRight(name, 6) + "= " + globals.get(name, 0);
            }
        }
        SortedList names = globals.names();
        System.out.println("variables (" + names.size() + "), last first:");
        for (Enumeration e = names.reversed(); e.hasMoreElements();) {
            Line line = new Line((String) e.nextElement());
            try {
                System.out.println(line.format());
            } catch (EvalError err) {
                System.out.println("  " + line.name + ": " + err.getMessage());
            }
        }
    }
}
