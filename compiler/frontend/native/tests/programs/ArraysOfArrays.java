public class ArraysOfArrays {
    public static void main(String[] args) {
        int[][] m = new int[3][4];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 4; j++) m[i][j] = i * 10 + j;
        System.out.println(m.length + " " + m[2].length + " " + m[2][3] + " " + m[1][0]);
        int[][] tri = new int[4][];
        for (int i = 0; i < tri.length; i++) {
            tri[i] = new int[i + 1];
            tri[i][0] = tri[i][i] = 1;
            for (int j = 1; j < i; j++) tri[i][j] = tri[i - 1][j - 1] + tri[i - 1][j];
        }
        for (int i = 0; i < tri.length; i++) {
            String row = "";
            for (int j = 0; j < tri[i].length; j++) row += tri[i][j] + " ";
            System.out.println(row);
        }
        String[][] names = {{"a", "b"}, {"c"}, {}};
        System.out.println(names[0][1] + names[1][0] + names[2].length);
        long[][][] cube = new long[2][2][2];
        cube[1][1][1] = 7;
        System.out.println(cube[1][1][1] + cube[0][1][0]);
        char[][] grid = {{'x', 'o'}, {'o', 'x'}};
        System.out.println(grid[1][0]);
    }
}
