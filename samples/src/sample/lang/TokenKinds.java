package sample.lang;

/** The kinds of tokens; an interface of constants, as was the custom. */
public interface TokenKinds {
    int NUMBER = 1;
    int NAME = 2;
    int OPERATOR = 3;
    int END = 4;
}
