package sample.tree;

/** A user function: def name(p1, p2, ...) = body. */
public class Definition {
    public final String name;
    public final String[] params;
    public final Node body;

    public Definition(String name, String[] params, Node body) {
        this.name = name;
        this.params = params;
        this.body = body;
    }

    public String toString() {
        StringBuffer b = new StringBuffer("def ").append(name).append('(');
        for (int i = 0; i < params.length; i++) {
            b.append(i == 0 ? "" : ", ").append(params[i]);
        }
        return b.append(") = ").append(body).toString();
    }
}
