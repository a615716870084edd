// The numbered messages of the compiler, the make engine, the expression
// evaluator and the command-line drivers: one entry per message, in number
// order. Reporters name an entry and pass the values of its placeholders to
// `Report` or to `substitute`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "compiler/util/ErrorInfo.h"

namespace compiler {

// Holds the compiler's message table as static ErrorInfo objects, so reporting code names a
// message in C++ while the number, text and help context travel with the object. A reporter picks
// an entry and substitute fills its placeholders, each argument having first been turned into text
// by MessageArg. In the other direction, find leads from a number to its entry, and all gives the
// whole table as one range. The entries are const, yet the first getMessage call on one may swap
// its text for the translation stored under its number.
class CompilerErrors {
public:
    // The text of the entry with %1, then %2, then %3 replaced (first
    // occurrence each, in that order).
    static std::string substitute(const ErrorInfo& message, const MessageArg& a1);
    // The replacements run in turn on the same text, so whatever a1 brings in is part of what is
    // searched for %2. With the text "%1 and %2", a1 = "%2" and a2 = "x", the first step gives "%2
    // and %2" and the second gives "x and %2".
    static std::string substitute(const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2);
    // These overloads stop at three arguments, although a text may use placeholders up to %5. An
    // argument can itself be an ErrorInfo, which converts through Object and brings its own text,
    // and a null const char* or Object pointer becomes "null". An unsigned 32-bit value or a
    // size_t needs a cast, because it converts equally well to the two signed integer constructors
    // of MessageArg.
    static std::string substitute(const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                                  const MessageArg& a3);

    // Every entry, in ascending number order.
    static std::span<const ErrorInfo* const> all();
    // The entry of that number, or nullptr.
    static const ErrorInfo* find(int32_t number);

    // Each entry is just declared here and needs one definition in a source file, or its first use
    // fails to link. The number in the trailing comment is for the reader; the one that counts is
    // passed to the ErrorInfo constructor in the definition, so the two must be kept equal. The
    // objects own strings and have no constexpr constructor, so a static initialiser in another
    // source file must not rely on them being built already.
    static const ErrorInfo illegalCharacter;  // 100
    static const ErrorInfo invalidEscapeChar;  // 101
    static const ErrorInfo malformedFloating;  // 102
    static const ErrorInfo malformedInteger;  // 103
    static const ErrorInfo integerTooLarge;  // 104
    static const ErrorInfo unclosedComment;  // 105
    static const ErrorInfo unclosedCharLiteral;  // 106
    // Not the same entry as invalidEscapeChar (101), however close the names are. The number is
    // also the key of the translation lookup, so exchanging the two changes both the reported
    // number and the localised text.
    static const ErrorInfo illegalEscapeCharacter;  // 107
    static const ErrorInfo numericOverflow;  // 108
    static const ErrorInfo numericUnderflow;  // 109
    static const ErrorInfo emptyCharLiteral;  // 110
    static const ErrorInfo unsupportedEncoding;  // 111
    static const ErrorInfo malformedInput;  // 112
    // The numbers jump from 112 to 200 here, so a number is not a position. The thirteen entries
    // 100 to 112 take the indexes 0 to 12 of all(), this one has index 13, and find(113) answers
    // nullptr. Callers of find must therefore check the result.
    static const ErrorInfo differentSymbolExpected;  // 200
    static const ErrorInfo parenOrBrackExpected;  // 201
    static const ErrorInfo classOrInterfaceExpected;  // 202
    static const ErrorInfo illegalStartOfType;  // 203
    static const ErrorInfo illegalStartOfExpr;  // 204
    static const ErrorInfo malformedDecl;  // 205
    static const ErrorInfo malformedExpr;  // 206
    static const ErrorInfo notExprStat;  // 207
    static const ErrorInfo repeatedModifier;  // 208
    static const ErrorInfo tryWithoutCatch;  // 209
    static const ErrorInfo elseWithoutIf;  // 210
    static const ErrorInfo finallyWithoutTry;  // 211
    static const ErrorInfo catchWithoutTry;  // 212
    static const ErrorInfo orphanedSymbol;  // 213
    static const ErrorInfo missingInitializer;  // 214
    static const ErrorInfo returnTypeRequired;  // 215
    static const ErrorInfo illegalModifierCombination;  // 216
    static const ErrorInfo modifierNotAllowed;  // 217
    static const ErrorInfo blockRequired;  // 218
    // ErrorInfo has no severity field, so a warning differs from its neighbours in name alone. The
    // code that reports an entry has to decide whether it counts as a warning or an error.
    static const ErrorInfo privateProtectedWarning;  // 219
    static const ErrorInfo basicNoDeref;  // 220
    static const ErrorInfo illegalQualSuper;  // 221
    static const ErrorInfo statRequired;  // 222
    static const ErrorInfo invalidTypeExpression;  // 223
    static const ErrorInfo notFound;  // 300
    static const ErrorInfo constructorNotFound;  // 301
    static const ErrorInfo cannotAccessClass;  // 302
    static const ErrorInfo undefThis;  // 303
    static const ErrorInfo ambiguousRef;  // 304
    static const ErrorInfo ambiguousClassRef;  // 305
    static const ErrorInfo accessError;  // 306
    static const ErrorInfo notPublic;  // 307
    static const ErrorInfo dynamicRef;  // 308
    static const ErrorInfo accessBeforeSuper;  // 309
    static const ErrorInfo referenceBeforeSuper;  // 310
    static const ErrorInfo accessErrorContaining;  // 311
    static const ErrorInfo staticRef;  // 312
    // A separate entry from notFound (300), with its own number and translation. Code that tests
    // for one of them by number or address does not catch the other.
    static const ErrorInfo notFoundFatal;  // 313
    static const ErrorInfo cannotAccessGivenClass;  // 314
    static const ErrorInfo invalidClassName;  // 315
    static const ErrorInfo hidingInheritance;  // 316
    static const ErrorInfo invalidNameForClass;  // 317
    static const ErrorInfo hidingTypeInheritance;  // 318
    static const ErrorInfo ambiguousName;  // 319
    // The numbers 320 to 349 are unused, so an entry can be added before this one without
    // renumbering. Ascending order must be kept, as all() promises it.
    static const ErrorInfo finalCannotBeAssigned;  // 350
    static const ErrorInfo finalCannotBeInherited;  // 351
    static const ErrorInfo accessAbstract;  // 352
    static const ErrorInfo abstractInstantiation;  // 353
    static const ErrorInfo incompatibleTypes;  // 354
    static const ErrorInfo lossOfPrecision;  // 355
    static const ErrorInfo incompatibleReturnType;  // 356
    static const ErrorInfo incompatibleThrowsList;  // 357
    static const ErrorInfo voidNotAllowed;  // 358
    static const ErrorInfo objectRequired;  // 359
    static const ErrorInfo unreportedException;  // 360
    static const ErrorInfo differentKindRequired;  // 361
    static const ErrorInfo cyclicInheritance;  // 362
    static const ErrorInfo nullDeref;  // 363
    static const ErrorInfo cannotCast;  // 364
    static const ErrorInfo cannotCompare;  // 365
    static const ErrorInfo cyclicConstructors;  // 366
    static const ErrorInfo arrayRequired;  // 367
    // This entry and the next three are warnings placed between the errors 367 and 372. No single
    // number separates warnings from errors, so a test on the number would have to name such runs
    // one by one.
    static const ErrorInfo isDeprecatedWarning;  // 368
    static const ErrorInfo hasDeprecatedWarning;  // 369
    static const ErrorInfo useDeprecationWarning;  // 370
    static const ErrorInfo overridesDeprecatedWarning;  // 371
    static const ErrorInfo illegalInitializer;  // 372
    static const ErrorInfo undefLabel;  // 400
    static const ErrorInfo breakOutside;  // 401
    static const ErrorInfo continueOutside;  // 402
    static const ErrorInfo notLoopLabel;  // 403
    static const ErrorInfo returnFromVoid;  // 404
    static const ErrorInfo missingReturnValue;  // 405
    static const ErrorInfo returnFromStatic;  // 406
    static const ErrorInfo duplicateCase;  // 407
    static const ErrorInfo duplicateDefault;  // 408
    static const ErrorInfo constantRequired;  // 409
    static const ErrorInfo duplicateLabel;  // 410
    static const ErrorInfo controlTransferOutOfMethod;  // 411
    static const ErrorInfo misplacedLabel;  // 412
    static const ErrorInfo duplicateDef;  // 450
    static const ErrorInfo duplicateClass;  // 451
    static const ErrorInfo noInterfaceAllowed;  // 452
    static const ErrorInfo notInterface;  // 453
    static const ErrorInfo shouldBeAbstract;  // 454
    static const ErrorInfo cannotBeOverridden;  // 455
    // From here to 463 the entries come in pairs, an even number for overriding and the following
    // odd number for implementing, for example 458 and 459. A change to the meaning or the
    // arguments of one usually has to be made in its partner too, since a check covering both
    // cases picks between them.
    static const ErrorInfo cannotOverride;  // 456
    static const ErrorInfo cannotImplement;  // 457
    static const ErrorInfo weakerAccessOverride;  // 458
    static const ErrorInfo weakerAccessImplement;  // 459
    static const ErrorInfo differentReturnOverride;  // 460
    static const ErrorInfo differentReturnImplement;  // 461
    static const ErrorInfo moreThrowsOverride;  // 462
    static const ErrorInfo moreThrowsImplement;  // 463
    static const ErrorInfo missingBody;  // 464
    static const ErrorInfo cannotHaveBody;  // 465
    static const ErrorInfo missingReturn;  // 466
    static const ErrorInfo doubleImport;  // 467
    static const ErrorInfo notAPackage;  // 468
    static const ErrorInfo alreadyDefined;  // 469
    static const ErrorInfo finalNeedsInitilializer;  // 470
    static const ErrorInfo clashWithImport;  // 471
    static const ErrorInfo repeatedInheritance;  // 472
    static const ErrorInfo cannotImportPackage;  // 473
    static const ErrorInfo innerNameClash;  // 474
    static const ErrorInfo publicWrongFile;  // 475
    static const ErrorInfo innerCannotHaveStatics;  // 476
    static const ErrorInfo interfaceWithArguments;  // 477
    static const ErrorInfo enclosingNotInScope;  // 478
    static const ErrorInfo illegalQualNotInner;  // 479
    static const ErrorInfo needsToBeFinal;  // 480
    static const ErrorInfo packageClassConflict;  // 481
    static const ErrorInfo duplicateClassDefined;  // 482
    static const ErrorInfo notEnclosingClass;  // 483
    static const ErrorInfo innerCannotHaveInterfaces;  // 484
    static const ErrorInfo cannotBeStatic;  // 485
    static const ErrorInfo noThis0Allowed;  // 486
    static const ErrorInfo incompatibleIntf;  // 487
    static const ErrorInfo constFoldError;  // 500
    static const ErrorInfo unreachableStatement;  // 550
    static const ErrorInfo unreachableCatch;  // 551
    static const ErrorInfo illegalForwardRef;  // 552
    static const ErrorInfo notInitialized;  // 553
    static const ErrorInfo possiblyInitialized;  // 554
    static const ErrorInfo nonFinalFree;  // 555
    static const ErrorInfo neverThrown;  // 556
    static const ErrorInfo initializerCompletes;  // 557
    // The numbers 558 to 699 have no entries, so find gives nullptr for them.
    static const ErrorInfo cannotReadSource;  // 700
    static const ErrorInfo writeError;  // 701
    static const ErrorInfo importError;  // 702
    static const ErrorInfo directoryReadError;  // 703
    static const ErrorInfo directoryAccessError;  // 704
    static const ErrorInfo missingDirectory;  // 705
    static const ErrorInfo initializationError;  // 750
    static const ErrorInfo notvalidLineForExpr;  // 800
    static const ErrorInfo cannotEvaluate;  // 801
    static const ErrorInfo noRemoteCalls;  // 802
    static const ErrorInfo outOfMemory;  // 900
    static const ErrorInfo wrongPackage;  // 901
    static const ErrorInfo wrongPackageCase;  // 902
    static const ErrorInfo badPackageFileWarning;  // 903
    static const ErrorInfo assumingStableWarning;  // 904
    static const ErrorInfo missingSourceWarning;  // 905
    static const ErrorInfo markingUnstableWarning;  // 906
    static const ErrorInfo emptyPackageWarning;  // 907
    static const ErrorInfo badSourcePathWarning;  // 908
    static const ErrorInfo emptySourceWarning;  // 909
    static const ErrorInfo cannotCheckClassWarning;  // 910
    static const ErrorInfo invalidOutputDirectory;  // 911
    static const ErrorInfo missingOutputDirectory;  // 912
    static const ErrorInfo classfileNoSourceWarning;  // 913
    // An entry passed as an argument to another message goes through toString and so through
    // getMessage, which means it is localised at the moment it is inserted. Placeholders it still
    // contains become part of the outer text and can take the outer arguments. To fill them
    // separately, call substitute on the inner entry first and pass the resulting string.
    static const ErrorInfo inLocation;  // 2000
    static const ErrorInfo packageString;  // 2001
    static const ErrorInfo classString;  // 2002
    static const ErrorInfo variableString;  // 2003
    static const ErrorInfo valueString;  // 2004
    static const ErrorInfo methodString;  // 2005
    static const ErrorInfo constructorString;  // 2006
    static const ErrorInfo identifierString;  // 2007
    static const ErrorInfo orString;  // 2008
    static const ErrorInfo interfaceMethodsString;  // 2009
    static const ErrorInfo abstractMethodsString;  // 2010
    static const ErrorInfo nativeMethodsString;  // 2011
    static const ErrorInfo interfaceString;  // 2012
    static const ErrorInfo anonymousClassString;  // 2013
    static const ErrorInfo localClassString;  // 2014
    static const ErrorInfo ofString;  // 2015
    static const ErrorInfo noSourceFound;  // 2100
    static const ErrorInfo noExpectedClass;  // 2101
    static const ErrorInfo importProblem;  // 2102
    static const ErrorInfo depFileForPackage;  // 2103
    static const ErrorInfo reasonRebuild;  // 2104
    static const ErrorInfo reasonFirstBuild;  // 2105
    static const ErrorInfo reasonNoClass;  // 2106
    static const ErrorInfo reasonSourceNameChange;  // 2107
    static const ErrorInfo reasonSourceDateChange;  // 2108
    static const ErrorInfo reasonClassDateChange;  // 2109
    static const ErrorInfo reasonSuperChange;  // 2110
    static const ErrorInfo reasonInterfaceChange;  // 2111
    static const ErrorInfo reasonImportChange;  // 2112
    static const ErrorInfo reasonAborted;  // 2113
    static const ErrorInfo reasonClassDateChangeNoSource;  // 2114
    static const ErrorInfo reasonFirstBuildNoSource;  // 2115
    static const ErrorInfo notFoundInStablePackage;  // 2200
    static const ErrorInfo needToRecompile;  // 2201
    static const ErrorInfo classOrSourceNotFound;  // 2202
    static const ErrorInfo internalAssertionFailure;  // 2300
    // Distinct from msgCompilerInternalError (2441), which has its own number, text and
    // translation.
    static const ErrorInfo internalCompilerError;  // 2301
    static const ErrorInfo msgCompiling;  // 2400
    static const ErrorInfo msgErrorNumber;  // 2401
    static const ErrorInfo msgWarningNumber;  // 2402
    static const ErrorInfo msgParsing;  // 2403
    static const ErrorInfo msgEncoding;  // 2404
    static const ErrorInfo msgTotal;  // 2405
    // The 2400 run has holes: it goes from 2405 to 2414 and then to 2422. A loop over numbers must
    // expect nullptr from find, while a loop over all() meets existing entries alone.
    static const ErrorInfo msgFlatteningClass;  // 2414
    static const ErrorInfo msgLoading;  // 2422
    static const ErrorInfo msgWriting;  // 2423
    static const ErrorInfo msgClasspath;  // 2424
    static const ErrorInfo msgSpaces;  // 2425
    static const ErrorInfo msgSourcepath;  // 2426
    static const ErrorInfo msgSameAsClasspath;  // 2427
    static const ErrorInfo msgOutdir;  // 2428
    static const ErrorInfo msgDefault;  // 2429
    static const ErrorInfo msgReading;  // 2430
    static const ErrorInfo msgWasStable;  // 2431
    static const ErrorInfo msgStable;  // 2432
    static const ErrorInfo msgNotStable;  // 2433
    // A name ending in 2 is an entry of its own, not an alias: this one is 2434 while msgWriting
    // is 2423. The same holds for msgParsing2 and msgLoading2, so editing or translating one of a
    // pair leaves the other as it was.
    static const ErrorInfo msgWriting2;  // 2434
    static const ErrorInfo msgParsing2;  // 2435
    static const ErrorInfo msgNeedsToBeCompiled;  // 2436
    static const ErrorInfo msgLoading2;  // 2437
    static const ErrorInfo msgUnrecognizedOption;  // 2438
    static const ErrorInfo msgSourceDoesNotExist;  // 2439
    static const ErrorInfo msgUsage;  // 2440
    static const ErrorInfo msgCompilerInternalError;  // 2441
    // Singular and plural are separate entries, 2442 and 2443 here and 2444 and 2445 for warnings.
    // Substitution knows no plural forms, so the caller has to choose the entry from its count.
    static const ErrorInfo msgError;  // 2442
    static const ErrorInfo msgErrors;  // 2443
    static const ErrorInfo msgWarning;  // 2444
    static const ErrorInfo msgWarnings;  // 2445
    static const ErrorInfo msgOutputDirectoryIsNotWriteable;  // 2446
};

}  // namespace compiler
