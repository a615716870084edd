#!/usr/bin/env bash
# Writes corpora of Java 1.2 sources of different shapes for the compiler and
# make benchmarks, one folder per shape with its own files.txt:
#   gen-shapes.sh <dir> [shape...]
# Shapes (all by default):
#   nested   120 files, each with an interface, a static nested, an inner and
#            a local class and 12 anonymous classes (about 2,000 classes)
#   small    1,600 small files in 40 packages
#   large    6 files of one class of 400 methods each
#   deep     30 files of long methods with deeply nested expressions
#   strings  60 files of string building, literals and text methods
#   jdk      120 files of the JDK's collections and exceptions
# Every shape has shapes/Main.java, which nothing else uses: it calls every
# class once and prints one figure per class, so that builds can be compared.
set -euo pipefail
out=${1:?usage: gen-shapes.sh <dir> [shape...]}
shift
shapes=("$@")
((${#shapes[@]})) || shapes=(nested small large deep strings jdk)
mkdir -p "$out"

# Lists a shape's sources in its files.txt.
emit() {
  (cd "$out/$1" && find . -name '*.java' | sed 's|^\./||' | sort >files.txt)
}

# shapes/Main.java of a shape: prints CALL for each "package class" pair read
# from standard input, with P and C replaced.
main_of() {  # shape, call template
  local dir="$out/$1/shapes" call=$2 p c
  mkdir -p "$dir"
  {
    echo "package shapes;"
    echo
    echo "/** Runs every generated class of the shape once. */"
    echo "public class Main {"
    echo "    public static void main(String[] args) throws Exception {"
    while read -r p c; do
      local line=${call//@P@/$p} label="$p.$c"
      [[ $p == . ]] && label=$c
      echo "        System.out.println(\"$label \" + ${line//@C@/$c});"
    done
    echo "    }"
    echo "}"
  } >"$dir/Main.java"
}

# --- nested: many member, local and anonymous classes per file -------------

nested_class() {  # package, index
  local p=$1 i=$2 a
  cat <<EOF
package shapes.p$p;

import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Vector;

/** Generated file $i of package $p: classes inside classes. */
public class N$i {
    private int base = $i;
    private Vector log = new Vector();
    private Hashtable seen = new Hashtable();

    interface Op {
        int apply(int x);
    }

    static class Counter {
        private int n;

        void add(int k) {
            n += k;
        }

        int get() {
            return n;
        }
    }

    class Inner {
        private int scale;

        Inner(int scale) {
            this.scale = scale;
        }

        int run(int x) {
            log.addElement("run" + x);
            return x * scale + base;
        }
    }

    public int work(int n) {
        final int k = n + $i;
        class Local implements Op {
            public int apply(int x) {
                return x + k + base;
            }
        }
        Op[] ops = new Op[13];
        ops[0] = new Local();
EOF
  for ((a = 1; a <= 12; a++)); do
    case $((a % 4)) in
    0) cat <<EOF
        ops[$a] = new Op() {
            public int apply(int x) {
                int s = 0;
                for (int j = 0; j < x % 7 + $a; j++) {
                    s += j * k;
                }
                return s;
            }
        };
EOF
      ;;
    1) cat <<EOF
        ops[$a] = new Op() {
            private int calls;

            public int apply(int x) {
                calls++;
                switch (x % 4) {
                case 0:
                    return k * $a;
                case 1:
                    return base - x;
                case 2:
                    return calls + $a;
                default:
                    return x ^ k;
                }
            }
        };
EOF
      ;;
    2) cat <<EOF
        ops[$a] = new Op() {
            public int apply(int x) {
                String t = "op$a:" + x + ":" + k;
                seen.put(t, new Integer(x));
                return t.length() + seen.size();
            }
        };
EOF
      ;;
    3) cat <<EOF
        ops[$a] = new Op() {
            public int apply(int x) {
                try {
                    int[] v = new int[x % 5 + 1];
                    return v[x % 3] + v.length * $a;
                } catch (ArrayIndexOutOfBoundsException e) {
                    return -$a;
                }
            }
        };
EOF
      ;;
    esac
  done
  cat <<EOF
        int acc = 0;
        for (int i = 0; i < ops.length; i++) {
            acc = acc * 31 + ops[i].apply(i + n);
        }
        Counter c = new Counter();
        Inner in = new Inner(3);
        for (int i = 0; i < 5; i++) {
            c.add(in.run(i));
        }
        Runnable r = new Runnable() {
            public void run() {
                log.addElement("ran " + k);
            }
        };
        r.run();
        Enumeration e = new Enumeration() {
            private int at;

            public boolean hasMoreElements() {
                return at < log.size();
            }

            public Object nextElement() {
                return log.elementAt(at++);
            }
        };
        StringBuffer b = new StringBuffer();
        while (e.hasMoreElements()) {
            b.append(e.nextElement()).append(';');
        }
        return acc + c.get() + b.length();
    }
}
EOF
}

gen_nested() {
  local p i dir
  for ((p = 0; p < 6; p++)); do
    dir="$out/nested/shapes/p$p"
    mkdir -p "$dir"
    for ((i = 0; i < 20; i++)); do
      nested_class "$p" "$i" >"$dir/N$i.java"
      echo "p$p N$i"
    done
  done | main_of nested 'new shapes.@P@.@C@().work(7)'
}

# --- small: many small files -----------------------------------------------

gen_small() {
  local p i dir
  for ((p = 0; p < 40; p++)); do
    dir="$out/small/shapes/p$p"
    mkdir -p "$dir"
    cat >"$dir/Base.java" <<EOF
package shapes.p$p;

/** The root of package $p's small classes. */
public abstract class Base {
    protected int id;

    public abstract int value();

    public int twice() {
        return 2 * value() + id;
    }
}
EOF
    for ((i = 0; i < 39; i++)); do
      local prev="0"
      ((i > 0)) && prev="new S$((i - 1))().id"
      cat >"$dir/S$i.java" <<EOF
package shapes.p$p;

/** Small class $i of package $p. */
public class S$i extends Base {
    private static final int K = $((p * 100 + i));

    public S$i() {
        id = K;
    }

    public int value() {
        int v = K;
        for (int j = 0; j < $((i % 5 + 2)); j++) {
            v = v * 3 + j;
        }
        return v + $prev;
    }
}
EOF
      echo "p$p S$i"
    done
  done | main_of small 'new shapes.@P@.@C@().twice()'
}

# --- large: few very large files -------------------------------------------

large_method() {  # index
  local m=$1
  cat <<EOF

    public int m$m(int x) {
        int s = x + $m;
        for (int i = 0; i < 4; i++) {
            s = s * 7 + table[(i + $m) % table.length];
            if (s > 100000) {
                s %= 9973;
            }
        }
        switch (x & 3) {
        case 0:
            s += count;
            break;
        case 1:
            s -= $m;
            break;
        default:
            s ^= x;
        }
        count++;
        return s + name.length();
    }
EOF
}

gen_large() {
  local f m dir="$out/large/shapes"
  mkdir -p "$dir"
  for ((f = 0; f < 6; f++)); do
    {
      cat <<EOF
package shapes;

/** Large class $f: many methods in one file. */
public class L$f {
    private int count;
    private String name = "L$f";
    private int[] table = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5 };
EOF
      for ((m = 0; m < 400; m++)); do large_method "$m"; done
      echo
      echo "    public int all() {"
      echo "        int s = 0;"
      for ((m = 0; m < 400; m++)); do echo "        s = s * 17 + m$m(s & 255);"; done
      echo "        return s;"
      echo "    }"
      echo "}"
    } >"$dir/L$f.java"
    echo ". L$f"
  done | main_of large 'new shapes.@C@().all()'
}

# --- deep: long methods with deep expressions -------------------------------

# An arithmetic expression over a, b, c, d nested `depth` levels.
deep_expr() {  # depth, seed
  local depth=$1 seed=$2 e="a" k ops=("+" "-" "*" "^" "|" "&") vars=(a b c d)
  for ((k = 0; k < depth; k++)); do
    local v=${vars[$(((k + seed) % 4))]} op=${ops[$(((k * 5 + seed) % 6))]}
    if ((k % 3 == 0)); then
      e="($v $op ($e))"
    elif ((k % 3 == 1)); then
      e="(($e) $op ($v + $((k + seed))))"
    else
      e="($v > $k ? ($e) : ($v $op $seed))"
    fi
  done
  echo "$e"
}

gen_deep() {
  local f m s dir="$out/deep/shapes"
  mkdir -p "$dir"
  for ((f = 0; f < 30; f++)); do
    {
      cat <<EOF
package shapes;

/** Long methods with deeply nested expressions. */
public class D$f {
EOF
      for ((m = 0; m < 6; m++)); do
        echo
        echo "    public int m$m(int a, int b) {"
        echo "        int c = a + $m, d = b - $f;"
        echo "        long acc = 0;"
        for ((s = 0; s < 40; s++)); do
          if ((s % 5 == 4)); then
            echo "        if ((a > b && c < d) || (a == $s && !(b > c)) || (d != a && c >= $s)) {"
            echo "            acc += $(deep_expr 12 $((s + m)));"
            echo "        } else {"
            echo "            acc -= c;"
            echo "        }"
          else
            echo "        c = $(deep_expr 24 $((s + m + f)));"
            echo "        d = (d ^ c) + (int) (acc & 1023);"
            echo "        acc += c;"
          fi
        done
        echo "        return (int) (acc ^ (acc >>> 32)) + c - d;"
        echo "    }"
      done
      echo
      echo "    public int all() {"
      echo "        int s = 0;"
      for ((m = 0; m < 6; m++)); do echo "        s += m$m($((f + m)), s & 1023);"; done
      echo "        return s;"
      echo "    }"
      echo "}"
    } >"$dir/D$f.java"
    echo ". D$f"
  done | main_of deep 'new shapes.@C@().all()'
}

# --- strings: string-heavy code ---------------------------------------------

gen_strings() {
  local p i m dir
  for ((p = 0; p < 3; p++)); do
    dir="$out/strings/shapes/p$p"
    mkdir -p "$dir"
    for ((i = 0; i < 20; i++)); do
      {
        cat <<EOF
package shapes.p$p;

/** String building, literals and text methods. */
public class T$i {
    public static final String PREFIX = "shapes." + "p$p" + ".T" + $i;
    private static final String[] WORDS = { "alpha$i", "beta$i", "gamma$i", "delta$i", "epsilon$i" };
    private String text = PREFIX;
EOF
        for ((m = 0; m < 12; m++)); do
          cat <<EOF

    public String build$m(int n) {
        String s = "start $p.$i.$m";
        for (int k = 0; k < n; k++) {
            s = s + "[" + k + ":" + WORDS[k % WORDS.length] + "]" + 'x' + (k * 2.5) + (k % 2 == 0) + "literal$m.$i";
        }
        StringBuffer b = new StringBuffer(s.length() + 16);
        b.append("head$m").append(s.substring(0, Math.min(5, s.length()))).append(n).append('/').append(text.length());
        for (int k = 0; k < s.length(); k += 7) {
            char ch = s.charAt(k);
            if (Character.isDigit(ch)) {
                b.append((char) (ch + 1));
            } else if (ch == '[' || ch == ']') {
                b.append("<>");
            }
        }
        String r = b.toString() + s.length() + "tail$m" + s.indexOf("literal") + s.lastIndexOf(':');
        if (r.startsWith("head") && r.endsWith("" + r.charAt(r.length() - 1))) {
            r = r.toUpperCase().replace('A', 'a').trim();
        }
        return r.equals(s) ? s : r.concat("$m");
    }
EOF
        done
        echo
        echo "    public int all() {"
        echo "        int h = 0;"
        for ((m = 0; m < 12; m++)); do echo "        h = h * 31 + build$m($((m % 5 + 2))).hashCode();"; done
        echo "        text = text + h;"
        echo "        return h + text.length();"
        echo "    }"
        echo "}"
      } >"$dir/T$i.java"
      echo "p$p T$i"
    done
  done | main_of strings 'new shapes.@P@.@C@().all()'
}

# --- jdk: collections and exceptions -----------------------------------------

gen_jdk() {
  local p i dir
  for ((p = 0; p < 3; p++)); do
    dir="$out/jdk/shapes/p$p"
    mkdir -p "$dir"
    for ((i = 0; i < 40; i++)); do
      cat >"$dir/J$i.java" <<EOF
package shapes.p$p;

import java.io.IOException;
import java.util.BitSet;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.NoSuchElementException;
import java.util.Stack;
import java.util.StringTokenizer;
import java.util.Vector;

/** The JDK's collections and exceptions. */
public class J$i {
    /** A checked exception of this class. */
    public static class Failure extends Exception {
        public final int code;

        public Failure(String message, int code) {
            super(message);
            this.code = code;
        }
    }

    private Vector items = new Vector();
    private Hashtable byName = new Hashtable();
    private Stack stack = new Stack();
    private BitSet bits = new BitSet(64);

    public void fill(int n) {
        for (int k = 0; k < n; k++) {
            String key = "k" + (k * $((i + 3)) % 17);
            items.addElement(key);
            Object old = byName.put(key, new Integer(k));
            if (old != null) {
                stack.push(old);
            }
            bits.set((k * 7 + $i) % 64);
        }
    }

    public int tokens(String text) {
        StringTokenizer t = new StringTokenizer(text, " ,;");
        int n = 0;
        while (t.hasMoreTokens()) {
            String w = t.nextToken();
            try {
                n += Integer.parseInt(w);
            } catch (NumberFormatException e) {
                n += w.length();
            }
        }
        return n;
    }

    public int check(int k) throws Failure, IOException {
        if (k % 5 == 0) {
            throw new Failure("five " + k, k);
        }
        if (k % 7 == 0) {
            throw new IOException("seven " + k);
        }
        return k * 2;
    }

    public int drain() {
        int n = 0;
        try {
            while (true) {
                n += ((Integer) stack.pop()).intValue();
            }
        } catch (java.util.EmptyStackException e) {
            n++;
        }
        return n;
    }

    public int walk() {
        int n = 0;
        for (Enumeration e = byName.keys(); e.hasMoreElements();) {
            Object k = e.nextElement();
            Object v = byName.get(k);
            if (v instanceof Integer && k instanceof String) {
                n += ((Integer) v).intValue() + ((String) k).length();
            }
        }
        Enumeration e = items.elements();
        try {
            for (int k = 0; k <= items.size(); k++) {
                n += e.nextElement().hashCode() % 3;
            }
        } catch (NoSuchElementException x) {
            n += 100;
        }
        return n;
    }

    public int all() {
        int sum = 0;
        fill($((i % 9 + 20)));
        for (int k = 1; k < 30; k++) {
            try {
                sum += check(k);
            } catch (Failure f) {
                sum -= f.code;
            } catch (IOException x) {
                sum += x.getMessage().length();
            } finally {
                sum ^= k;
            }
        }
        try {
            Object o = items.elementAt(items.size() + $i);
            sum += o.hashCode();
        } catch (ArrayIndexOutOfBoundsException x) {
            sum += 7;
        }
        try {
            Object o = "text$i";
            Integer bad = (Integer) o;
            sum += bad.intValue();
        } catch (ClassCastException x) {
            sum += 11;
        } catch (RuntimeException x) {
            sum += 13;
        }
        int set = 0;
        for (int k = 0; k < 64; k++) {
            if (bits.get(k)) {
                set++;
            }
        }
        return sum + set + drain() + walk() + tokens("1 2 three,4;five $i") + items.indexOf("k3") + byName.size();
    }
}
EOF
      echo "p$p J$i"
    done
  done | main_of jdk 'new shapes.@P@.@C@().all()'
}

for s in "${shapes[@]}"; do
  case $s in
  nested | small | large | deep | strings | jdk)
    rm -rf "${out:?}/$s"
    mkdir -p "$out/$s"
    "gen_$s"
    emit "$s"
    ;;
  *)
    echo "gen-shapes.sh: no shape $s" >&2
    exit 2
    ;;
  esac
done
