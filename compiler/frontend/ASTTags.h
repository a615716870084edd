// Tree tags. The values are fixed: code tests ranges of them (binary operators
// OR..MOD, assignments ASSIGN..AMOD, unary operators POS..POSTDEC, literals
// INTLIT..STRINGLIT); a compound assignment's tag is its operator's tag + 12.
#pragma once

namespace compiler {

namespace ASTTags {
enum : int {
    ERROR = 0, IDENT = 1, SELECT = 2, VARDEF = 3, CONDEXPR = 4, APPLY = 5, SUBSCRIPT = 6,
    NEWCLASS = 7, NEWARRAY = 8, DOLOOP = 9, AGGREGATE = 10, WHILELOOP = 11, FORLOOP = 12,
    RETURN = 13, THROW = 14, LABELLED = 15, CLASSDEF = 16, BLOCK = 17, TRY = 18, CASE = 19,
    SYNCHRON = 20, SWITCH = 21, ARRAYTYPE = 22, BREAK = 23, CONTINUE = 24, PACKAGE = 25,
    IMPORT = 26, EXEC = 27, CONDSTAT = 28, TOPLEVEL = 29,
    OR = 30, AND = 31, EQ = 32, NE = 33, LT = 34, GT = 35, LE = 36, GE = 37, BITOR = 38,
    BITXOR = 39, BITAND = 40, SL = 41, SR = 42, LSR = 43, PLUS = 44, MINUS = 45, TIMES = 46,
    DIV = 47, MOD = 48,
    ASSIGN = 49, ABITOR = 50, ABITXOR = 51, ABITAND = 52, ASL = 53, ASR = 54, ALSR = 55,
    APLUS = 56, AMINUS = 57, ATIMES = 58, ADIV = 59, AMOD = 60,
    TYPETEST = 61, CAST = 62, FUNDEF = 65, CATCH = 66,
    POS = 71, NEG = 72, NOT = 73, COMPL = 74, PREINC = 75, PREDEC = 76, POSTINC = 77, POSTDEC = 78,
    THIS = 80, SUPER = 81,
    INTLIT = 90, LONGLIT = 91, FLOATLIT = 92, DOUBLELIT = 93, CHARLIT = 94, STRINGLIT = 95,
    TagCount = 96,
};
}  // namespace ASTTags

}  // namespace compiler
