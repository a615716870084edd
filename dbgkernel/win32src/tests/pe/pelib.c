/* A library with named exports, one export by ordinal only and a forwarder
   (in pelib.def). */
__declspec(dllexport) int Alpha(int x) { return x + 1; }
__declspec(dllexport) int Beta(int x) { return x * 2; }
int Hidden(int x) { return x - 1; }
