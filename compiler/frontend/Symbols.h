// Token codes shared by the scanner and the parser.
#pragma once

namespace compiler {

namespace Symbols {
// Numbers the tokens that the scanner leaves in sym and the parser compares against. The enum is
// unscoped, so its constants convert silently to the int32_t of Scanner::sym. Codes start at 1,
// which leaves 0 free for "no token yet" in lastsym. Keywords, with true, false and null among
// them, fill 60 to 110 without a gap. A compound assignment has no fixed distance from its plain
// operator: Plus 20 becomes PlusEquals 44, but Percent 23 becomes PercentEquals 51.
enum : int {
    Id = 1, CharLit = 2, StringLit = 3, IntLit = 4, LongLit = 5, FloatLit = 6, DoubleLit = 7,
    Period = 10, Comma = 11, Semicolon = 12, Lparen = 13, Rparen = 14, Lbrack = 15, Rbrack = 16,
    Lbrace = 17, Rbrace = 18,
    Plus = 20, Minus = 21, Bang = 22, Percent = 23, Uparrow = 24, Ampersand = 25, Star = 26,
    Bar = 27, Tilde = 28, Slash = 29, Greater = 30, Less = 31, Questionmark = 32, Colon = 33,
    Equals = 34, PlusPlus = 35, MinusMinus = 36, EqualsEquals = 37, LessEquals = 38,
    GreaterEquals = 39, BangEquals = 40, LessLess = 41, GreaterGreater = 42,
    GreaterGreaterGreater = 43, PlusEquals = 44, MinusEquals = 45, StarEquals = 46,
    SlashEquals = 47, AmpersandEquals = 48, BarEquals = 49, UparrowEquals = 50,
    PercentEquals = 51, LessLessEquals = 52, GreaterGreaterEquals = 53,
    GreaterGreaterGreaterEquals = 54, BarBar = 55, AmpersandAmpersand = 56,
    AbstractSy = 60, BreakSy = 61, CaseSy = 62, CatchSy = 63, ClassSy = 64, ConstSy = 65,
    ContinueSy = 66, DefaultSy = 67, DoSy = 68, ElseSy = 69, ExtendsSy = 70, FinalSy = 71,
    FinallySy = 72, ForSy = 73, IfSy = 74, ImplementsSy = 75, ImportSy = 76, InterfaceSy = 77,
    NativeSy = 78, NewSy = 79, PackageSy = 80, PrivateSy = 81, ProtectedSy = 82, PublicSy = 83,
    ReturnSy = 84, StaticSy = 85, SuperSy = 86, SwitchSy = 87, SynchronizedSy = 88, ThisSy = 89,
    VolatileSy = 90, ThrowSy = 91, ThrowsSy = 92, TransientSy = 93, TrySy = 94, WhileSy = 95,
    InstanceofSy = 96, BooleanSy = 97, ByteSy = 98, CharSy = 99, DoubleSy = 100, FloatSy = 101,
    IntSy = 102, LongSy = 103, ShortSy = 104, VoidSy = 105, NullSy = 106, GotoSy = 107,
    TrueSy = 108, FalseSy = 109, StrictfpSy = 110,
    NoSy = 111, EofSy = 112,
    // Repeats the highest code, so it has to rise with any token added after EofSy.
    lastSy = 112,
};
}  // namespace Symbols

}  // namespace compiler
