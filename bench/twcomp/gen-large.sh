#!/usr/bin/env bash
# Writes the large-class cases of the compiler benchmark, one folder each
# with its own files.txt:
#   gen-large.sh <dir> [n]
# n (default 20000) sizes them: methods  (one class of n empty methods),
# fields (one class of n fields), classes (n small classes in one file),
# statements (one method of 3n/10 statements), switch (one switch of n/4
# cases), interfaces (7 interfaces of 9n/20 abstract methods each, implemented
# by one abstract class: at n = 20000, 63,000 methods, just within what a
# class file holds).
set -euo pipefail
out=${1:?usage: gen-large.sh <dir> [n]}
n=${2:-20000}
rm -rf "$out"
mkdir -p "$out"

emit() {  # case name: lists its sources in its files.txt
  local dir="$out/$1"
  (cd "$dir" && find . -name '*.java' | sed 's|^\./||' | sort >files.txt)
}

mkdir -p "$out/methods"
{
  echo "public class Methods {"
  for ((i = 0; i < n; i++)); do echo "    void m$i() {}"; done
  echo "}"
} >"$out/methods/Methods.java"
emit methods

mkdir -p "$out/fields"
{
  echo "public class Fields {"
  for ((i = 0; i < n; i++)); do echo "    int f$i;"; done
  echo "}"
} >"$out/fields/Fields.java"
emit fields

mkdir -p "$out/classes"
{
  echo "public class Classes {}"
  for ((i = 0; i < n; i++)); do echo "class K$i { int v; K$i(int v) { this.v = v; } }"; done
} >"$out/classes/Classes.java"
emit classes

mkdir -p "$out/statements"
{
  echo "public class Statements {"
  echo "    static int run(int a) {"
  echo "        int s = 0;"
  for ((i = 0; i < n * 3 / 10; i++)); do echo "        s += a * $i;"; done
  echo "        return s;"
  echo "    }"
  echo "}"
} >"$out/statements/Statements.java"
emit statements

mkdir -p "$out/switch"
{
  echo "public class Switch {"
  echo "    static int pick(int v) {"
  echo "        switch (v) {"
  for ((i = 0; i < n / 4; i++)); do echo "        case $i: return $((i * 3));"; done
  echo "        default: return -1;"
  echo "        }"
  echo "    }"
  echo "}"
} >"$out/switch/Switch.java"
emit switch

mkdir -p "$out/interfaces"
for ((k = 0; k < 7; k++)); do
  {
    echo "public interface I$k {"
    for ((i = 0; i < n * 9 / 20; i++)); do echo "    void i${k}_$i();"; done
    echo "}"
  } >"$out/interfaces/I$k.java"
done
echo "public abstract class Impl implements I0, I1, I2, I3, I4, I5, I6 {}" >"$out/interfaces/Impl.java"
emit interfaces
echo "gen-large: $(ls "$out" | tr '\n' ' ')in $out" >&2
