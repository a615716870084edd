#!/usr/bin/env bash
# Writes a corpus of Java 1.2 sources for the compiler benchmark:
#   gen-corpus.sh <dir> [packages [classes-per-package]]
# Defaults: 10 packages of 12 classes, about 24,000 lines. Each package has an
# interface, classes with fields, constructors, loops, switches, exceptions,
# string work, a static nested and an inner class and an anonymous class, and
# calls into the previous package; bench.Main calls every class once.
set -euo pipefail
out=${1:?usage: gen-corpus.sh <dir> [packages [classes-per-package]]}
packages=${2:-10}
classes=${3:-12}
rm -rf "$out"
mkdir -p "$out/bench"

class() {  # package index, class index
  local p=$1 c=$2 pkg="bench.p$1" name="C$2"
  local prev="" prevcall="0"
  if ((p > 0)); then
    prev="import bench.p$((p - 1)).*;"
    prevcall="new bench.p$((p - 1)).C$c($c).checksum()"
  fi
  local peer="C$(((c + 1) % classes))"
  cat <<EOF
package $pkg;

import java.util.Vector;
import java.util.Hashtable;
import java.util.Enumeration;
$prev

/** Generated class $c of package $p. */
public class $name implements Shape$p {
    public static final int ID = $((p * 1000 + c));
    private static int instances;
    private final int seed;
    private long total;
    private String label = "$pkg.$name";
    protected Vector items = new Vector();
    private Hashtable index = new Hashtable();

    public $name(int seed) {
        this.seed = seed + ID;
        instances++;
        for (int i = 0; i < 8; i++) {
            items.addElement("item" + (seed + i));
        }
    }

    public int kind() {
        return ID % 7;
    }

    public String describe() {
        return label + "#" + seed;
    }

    /** Sums a range with a nested loop and a labelled continue. */
    public long sum(int n) {
        long s = 0;
        outer:
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < i; j++) {
                if ((i + j) % $((c % 5 + 3)) == 0) {
                    continue outer;
                }
                s += i * j + seed;
            }
        }
        total += s;
        return s;
    }

    public String classify(int v) {
        switch (v % 8) {
        case 0:
            return "zero";
        case 1:
        case 2:
            return "small";
        case 3:
            return "three";
        case 4: {
            int k = v * $((c + 2));
            return "four" + k;
        }
        case 5:
            return String.valueOf(v << 2);
        case 6:
            return label.substring(0, 5);
        default:
            return "many";
        }
    }

    public int sparse(int v) {
        switch (v) {
        case -$((c * 37 + 1)):
            return 1;
        case $((c * 1000 + 17)):
            return 2;
        case $((c * 100000 + 3)):
            return 3;
        default:
            return v > 0 ? 4 : 5;
        }
    }

    public int parse(String s) throws Problem$p {
        try {
            return Integer.parseInt(s);
        } catch (NumberFormatException e) {
            throw new Problem$p("not a number: " + s, seed);
        } finally {
            total++;
        }
    }

    public String text(int rounds) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < rounds; i++) {
            b.append(classify(i)).append(',');
            if (b.length() > 200) {
                b.setLength(0);
            }
        }
        String s = b.toString();
        return s.toUpperCase() + s.length() + label.indexOf('.') + s.replace(',', ';');
    }

    public int count(String needle) {
        int n = 0;
        for (Enumeration e = items.elements(); e.hasMoreElements();) {
            String item = (String) e.nextElement();
            if (item.indexOf(needle) >= 0) {
                n++;
            }
            index.put(item, new Integer(n));
        }
        return n;
    }

    public double ratio(double x, float y) {
        double r = x;
        int i = 0;
        while (r > 1.0 && i < 100) {
            r = r / (y + 1.5) + i * 0.25;
            i++;
        }
        do {
            r -= 0.5;
        } while (r > 0);
        return r + (long) x % 13 + (int) y;
    }

    /** A static nested helper. */
    public static class Stats {
        private int n;
        private long sum;
        private long max = Long.MIN_VALUE;

        public void add(long v) {
            n++;
            sum += v;
            if (v > max) {
                max = v;
            }
        }

        public long mean() {
            return n == 0 ? 0 : sum / n;
        }
    }

    /** An inner class that reads its outer instance. */
    public class Cursor {
        private int at;

        public boolean more() {
            return at < items.size();
        }

        public String next() {
            return (String) items.elementAt(at++) + ":" + seed;
        }
    }

    public Shape$p twin() {
        final int offset = seed % 11;
        return new Shape$p() {
            public int kind() {
                return offset + $name.this.kind();
            }

            public String describe() {
                return "twin of " + label + " " + offset;
            }
        };
    }

    public long checksum() {
        Stats st = new Stats();
        Cursor cur = new Cursor();
        while (cur.more()) {
            st.add(cur.next().length());
        }
        st.add(sum($((c % 7 + 10))));
        st.add(text($((c % 9 + 5))).length());
        st.add(count("1"));
        st.add(sparse(seed) + kind() + twin().kind());
        st.add((long) ratio(seed * 3.5, 2.5f));
        try {
            st.add(parse("x" + seed));
        } catch (Problem$p e) {
            st.add(e.code);
        }
        st.add($peer.ID);
        st.add($prevcall);
        return st.mean() + st.max + instances;
    }
}
EOF
}

shape() {
  cat <<EOF
package bench.p$1;

/** What every generated class of package $1 is. */
public interface Shape$1 {
    int LIMIT = $(($1 + 100));

    int kind();

    String describe();
}
EOF
}

problem() {
  cat <<EOF
package bench.p$1;

/** The checked exception of package $1. */
public class Problem$1 extends Exception {
    public final int code;

    public Problem$1(String message, int code) {
        super(message);
        this.code = code;
    }
}
EOF
}

{
  echo "package bench;"
  echo
  echo "/** Calls every generated class once and prints the sum of their checksums. */"
  echo "public class Main {"
  echo "    public static void main(String[] args) {"
  echo "        long sum = 0;"
  for ((p = 0; p < packages; p++)); do
    for ((c = 0; c < classes; c++)); do
      echo "        sum += new bench.p$p.C$c($c).checksum();"
    done
  done
  echo "        System.out.println(sum);"
  echo "    }"
  echo "}"
} >"$out/bench/Main.java"

for ((p = 0; p < packages; p++)); do
  dir="$out/bench/p$p"
  mkdir -p "$dir"
  shape "$p" >"$dir/Shape$p.java"
  problem "$p" >"$dir/Problem$p.java"
  for ((c = 0; c < classes; c++)); do
    class "$p" "$c" >"$dir/C$c.java"
  done
done
(cd "$out" && find . -name '*.java' | sed 's|^\./||' | sort >files.txt)
echo "gen-corpus: $(wc -l <"$out/files.txt") files, $(cd "$out" && cat $(cat files.txt) | wc -l) lines in $out" >&2
