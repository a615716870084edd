public class Matrix {
    static double[][] mul(double[][] a, double[][] b) {
        int n = a.length, m = b[0].length, k = b.length;
        double[][] c = new double[n][m];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < m; j++) {
                double s = 0;
                for (int x = 0; x < k; x++) s += a[i][x] * b[x][j];
                c[i][j] = s;
            }
        return c;
    }
    public static void main(String[] args) {
        double[][] a = {{1, 2}, {3, 4}};
        double[][] b = {{0.5, -1}, {2, 0.25}};
        double[][] c = mul(a, b);
        for (int i = 0; i < 2; i++) System.out.println(c[i][0] + " " + c[i][1]);
        int[][] id = new int[3][3];
        for (int i = 0; i < 3; i++) id[i][i] = 1;
        int trace = 0;
        for (int i = 0; i < 3; i++) trace += id[i][i];
        System.out.println(trace);
    }
}
