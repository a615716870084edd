package corpus.\u0075nicode;

// Unicode escapes in identifiers, keywords, literals and comments: \u0041
/* a block comment closed by escapes \u002a\u002f
\u0070ublic class Unic\u006fde {
    int \u00e9t\u00e9 = 1;
    int caf\u00e9;
    String s = "\u0048\u0069";
    char c = '\u005c\u005c';
    char q = '\u005c'';
    int \u03c0\u03c1 = 3;
    int \u4e2d = 4;
    int a\u0301b;
    void m() { int x = \u00e9t\u00e9\u002b1; }
}
