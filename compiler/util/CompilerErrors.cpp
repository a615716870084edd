#include "compiler/util/CompilerErrors.h"

#include <algorithm>
#include <array>

#include "compiler/util/Report.h"

namespace compiler {

const ErrorInfo CompilerErrors::illegalCharacter(100, "illegal character", "");
const ErrorInfo CompilerErrors::invalidEscapeChar(101, "invalid escape character", "");
const ErrorInfo CompilerErrors::malformedFloating(102, "malformed floating point number", "");
const ErrorInfo CompilerErrors::malformedInteger(103, "malformed integer number", "");
const ErrorInfo CompilerErrors::integerTooLarge(104, "integer number too large", "");
const ErrorInfo CompilerErrors::unclosedComment(105, "unclosed comment", "");
const ErrorInfo CompilerErrors::unclosedCharLiteral(106, "unclosed character literal", "");
const ErrorInfo CompilerErrors::illegalEscapeCharacter(107, "no escape character allowed here", "");
const ErrorInfo CompilerErrors::numericOverflow(108, "numeric overflow", "");
const ErrorInfo CompilerErrors::numericUnderflow(109, "numeric underflow", "");
const ErrorInfo CompilerErrors::emptyCharLiteral(110, "empty character literal", "");
const ErrorInfo CompilerErrors::unsupportedEncoding(111, "unsupported encoding: %1", "");
const ErrorInfo CompilerErrors::malformedInput(112, "malformed input character in %1", "");
const ErrorInfo CompilerErrors::differentSymbolExpected(200, "%1 expected", "");
const ErrorInfo CompilerErrors::parenOrBrackExpected(201, "'(' or '[' expected", "");
const ErrorInfo CompilerErrors::classOrInterfaceExpected(202, "'class' or 'interface' expected", "");
const ErrorInfo CompilerErrors::illegalStartOfType(203, "illegal start of type", "");
const ErrorInfo CompilerErrors::illegalStartOfExpr(204, "illegal start of expression", "");
const ErrorInfo CompilerErrors::malformedDecl(205, "malformed declaration", "");
const ErrorInfo CompilerErrors::malformedExpr(206, "malformed expression", "");
const ErrorInfo CompilerErrors::notExprStat(207, "not an expression statement", "");
const ErrorInfo CompilerErrors::repeatedModifier(208, "repeated modifier", "");
const ErrorInfo CompilerErrors::tryWithoutCatch(209, "'try' without 'catch' or 'finally'", "");
const ErrorInfo CompilerErrors::elseWithoutIf(210, "'else' without 'if'", "");
const ErrorInfo CompilerErrors::finallyWithoutTry(211, "'finally' without 'try'", "");
const ErrorInfo CompilerErrors::catchWithoutTry(212, "'catch' without 'try'", "");
const ErrorInfo CompilerErrors::orphanedSymbol(213, "'%1' outside of switch", "");
const ErrorInfo CompilerErrors::missingInitializer(214, "missing initializer", "");
const ErrorInfo CompilerErrors::returnTypeRequired(215, "invalid method declaration; return type required", "");
const ErrorInfo CompilerErrors::illegalModifierCombination(216, "illegal combination of modifiers: %1 and %2", "");
const ErrorInfo CompilerErrors::modifierNotAllowed(217, "modifier %1 not allowed here", "");
const ErrorInfo CompilerErrors::blockRequired(218, "'{' required here", "");
const ErrorInfo CompilerErrors::privateProtectedWarning(219, "obsolete syntax: `private protected' no longer supported, assuming `protected' instead", "");
const ErrorInfo CompilerErrors::basicNoDeref(220, "basic type cannot be dereferenced", "");
const ErrorInfo CompilerErrors::illegalQualSuper(221, "illegal qualifier for super", "");
const ErrorInfo CompilerErrors::statRequired(222, "no declaration allowed here, use '{'", "");
const ErrorInfo CompilerErrors::invalidTypeExpression(223, "invalid type expression", "");
const ErrorInfo CompilerErrors::notFound(300, "%1 not found%2", "");
const ErrorInfo CompilerErrors::constructorNotFound(301, "no constructor matching %1(%2) found in %3", "");
const ErrorInfo CompilerErrors::cannotAccessClass(302, "cannot access %1 %2; %3", "");
const ErrorInfo CompilerErrors::undefThis(303, "'%1' cannot be referenced from a static context", "");
const ErrorInfo CompilerErrors::ambiguousRef(304, "reference to %1 is ambiguous; both %2%3 and %4%5 match", "");
const ErrorInfo CompilerErrors::ambiguousClassRef(305, "ambiguous class reference: %1, %2", "");
const ErrorInfo CompilerErrors::accessError(306, "%1 has %2access%3", "");
const ErrorInfo CompilerErrors::notPublic(307, "%1 is not public%2; cannot be accessed from outside package", "");
const ErrorInfo CompilerErrors::dynamicRef(308, "non-static %1 cannot be referenced from a static context", "");
const ErrorInfo CompilerErrors::accessBeforeSuper(309, "cannot access %1 before superclass constructor has been called", "");
const ErrorInfo CompilerErrors::referenceBeforeSuper(310, "cannot reference %1 before superclass constructor has been called", "");
const ErrorInfo CompilerErrors::accessErrorContaining(311, "%1 is not public, therefore %2 cannot be accessed from outside package", "");
const ErrorInfo CompilerErrors::staticRef(312, "cannot make a static reference to non-static %1", "");
const ErrorInfo CompilerErrors::notFoundFatal(313, "%1 not found%2 (fatal)", "");
const ErrorInfo CompilerErrors::cannotAccessGivenClass(314, "cannot access %1; %2", "");
const ErrorInfo CompilerErrors::invalidClassName(315, "invalid class name: %1", "");
const ErrorInfo CompilerErrors::hidingInheritance(316, "%1 is inherited from %2 and hides a %3 of the same name%4. An explicit `this' qualifier must be used to select the desired instance", "");
const ErrorInfo CompilerErrors::invalidNameForClass(317, "invalid name %1 for %2", "");
const ErrorInfo CompilerErrors::hidingTypeInheritance(318, "type %1 is inherited from %2 and hides a type of the same name%3.  An explicit qualifier prefix must be used to name this type", "");
const ErrorInfo CompilerErrors::ambiguousName(319, "ambiguous name: %1 is both a class and a package", "");
const ErrorInfo CompilerErrors::finalCannotBeAssigned(350, "%1 is declared final; cannot be assigned", "");
const ErrorInfo CompilerErrors::finalCannotBeInherited(351, "can't inherit from final %1", "");
const ErrorInfo CompilerErrors::accessAbstract(352, "abstract %1 cannot be accessed directly", "");
const ErrorInfo CompilerErrors::abstractInstantiation(353, "%1 is abstract; cannot be instantiated", "");
const ErrorInfo CompilerErrors::incompatibleTypes(354, "incompatible types; found: %1, required: %2", "");
const ErrorInfo CompilerErrors::lossOfPrecision(355, "possible loss of precision: %1, required: %2", "");
const ErrorInfo CompilerErrors::incompatibleReturnType(356, "incompatible return type; found: %1, required: %2", "");
const ErrorInfo CompilerErrors::incompatibleThrowsList(357, "incompatible throws list; found: %1, required: %2", "");
const ErrorInfo CompilerErrors::voidNotAllowed(358, "'void' type not allowed here", "");
const ErrorInfo CompilerErrors::objectRequired(359, "object type required, but %1 found", "");
const ErrorInfo CompilerErrors::unreportedException(360, "unreported exception: %1; must be caught or declared to be thrown", "");
const ErrorInfo CompilerErrors::differentKindRequired(361, "%1 required, but %2 found", "");
const ErrorInfo CompilerErrors::cyclicInheritance(362, "cyclic inheritance involving %1", "");
const ErrorInfo CompilerErrors::nullDeref(363, "null cannot be dereferenced", "");
const ErrorInfo CompilerErrors::cannotCast(364, "cannot cast %1 to %2", "");
const ErrorInfo CompilerErrors::cannotCompare(365, "cannot compare %1 with %2", "");
const ErrorInfo CompilerErrors::cyclicConstructors(366, "cyclic `this' constructor calls involving %1", "");
const ErrorInfo CompilerErrors::arrayRequired(367, "array type required for [] but %1 found", "");
const ErrorInfo CompilerErrors::isDeprecatedWarning(368, "%1%2 has been deprecated", "");
const ErrorInfo CompilerErrors::hasDeprecatedWarning(369, "There have been deprecation warnings. Please consult the documentation for a better alternative", "");
const ErrorInfo CompilerErrors::useDeprecationWarning(370, "Deprecated APIs are used. Please recompile with the \"deprecation\" option for details", "");
const ErrorInfo CompilerErrors::overridesDeprecatedWarning(371, "deprecated %1%2 is overridden by a method that is not itself deprecated", "");
const ErrorInfo CompilerErrors::illegalInitializer(372, "illegal initializer for %1", "");
const ErrorInfo CompilerErrors::undefLabel(400, "undefined label: %1", "");
const ErrorInfo CompilerErrors::breakOutside(401, "break outside of loop or switch", "");
const ErrorInfo CompilerErrors::continueOutside(402, "continue outside of loop", "");
const ErrorInfo CompilerErrors::notLoopLabel(403, "not a loop label: %1", "");
const ErrorInfo CompilerErrors::returnFromVoid(404, "can't return a value from method whose result type is void", "");
const ErrorInfo CompilerErrors::missingReturnValue(405, "missing return value", "");
const ErrorInfo CompilerErrors::returnFromStatic(406, "static initializer cannot return", "");
const ErrorInfo CompilerErrors::duplicateCase(407, "duplicate case label", "");
const ErrorInfo CompilerErrors::duplicateDefault(408, "duplicate default label", "");
const ErrorInfo CompilerErrors::constantRequired(409, "constant expression required", "");
const ErrorInfo CompilerErrors::duplicateLabel(410, "duplicate label: %1", "");
const ErrorInfo CompilerErrors::controlTransferOutOfMethod(411, "break or continue must transfer control within the same method", "");
const ErrorInfo CompilerErrors::misplacedLabel(412, "a declaration cannot be labeled: %1", "");
const ErrorInfo CompilerErrors::duplicateDef(450, "duplicate definition of %1%2", "");
const ErrorInfo CompilerErrors::duplicateClass(451, "duplicate definition of class %1", "");
const ErrorInfo CompilerErrors::noInterfaceAllowed(452, "no interface allowed here", "");
const ErrorInfo CompilerErrors::notInterface(453, "not an interface", "");
const ErrorInfo CompilerErrors::shouldBeAbstract(454, "%1 should be declared abstract; it does not define %2%3", "");
const ErrorInfo CompilerErrors::cannotBeOverridden(455, "%3 %4%5 cannot be overridden by %1%2", "");
const ErrorInfo CompilerErrors::cannotOverride(456, "static %1%2 cannot override %3%4", "");
const ErrorInfo CompilerErrors::cannotImplement(457, "static %1%2 cannot implement %3%4", "");
const ErrorInfo CompilerErrors::weakerAccessOverride(458, "%1%2 cannot override %3%4 with weaker access privileges, was %5", "");
const ErrorInfo CompilerErrors::weakerAccessImplement(459, "%1%2 cannot implement %3%4 with weaker access privileges, was %5", "");
const ErrorInfo CompilerErrors::differentReturnOverride(460, "%1%2 cannot override %3%4 with different return type, was %5", "");
const ErrorInfo CompilerErrors::differentReturnImplement(461, "%1%2 cannot implement %3%4 with different return type, was %5", "");
const ErrorInfo CompilerErrors::moreThrowsOverride(462, "%1%2 cannot override %3%4, overridden method does not throw %5", "");
const ErrorInfo CompilerErrors::moreThrowsImplement(463, "%1%2 cannot implement %3%4, implemented method does not throw %5", "");
const ErrorInfo CompilerErrors::missingBody(464, "missing method body, or declare as abstract", "");
const ErrorInfo CompilerErrors::cannotHaveBody(465, "%1 cannot have body", "");
const ErrorInfo CompilerErrors::missingReturn(466, "method does not return a value", "");
const ErrorInfo CompilerErrors::doubleImport(467, "double import: %1", "");
const ErrorInfo CompilerErrors::notAPackage(468, "not a package: %1", "");
const ErrorInfo CompilerErrors::alreadyDefined(469, "%1 is already defined%2", "");
const ErrorInfo CompilerErrors::finalNeedsInitilializer(470, "final variable needs an initializer", "");
const ErrorInfo CompilerErrors::clashWithImport(471, "class %1 clashes with imported %2", "");
const ErrorInfo CompilerErrors::repeatedInheritance(472, "%1 repeated", "");
const ErrorInfo CompilerErrors::cannotImportPackage(473, "%1 is a package; cannot be imported", "");
const ErrorInfo CompilerErrors::innerNameClash(474, "class %1 is already defined as a class enclosing this scope", "");
const ErrorInfo CompilerErrors::publicWrongFile(475, "class %1 is public; must be declared in a file named %2", "");
const ErrorInfo CompilerErrors::innerCannotHaveStatics(476, "inner classes cannot have static members", "");
const ErrorInfo CompilerErrors::interfaceWithArguments(477, "anonymous class implements interface; cannot have arguments", "");
const ErrorInfo CompilerErrors::enclosingNotInScope(478, "enclosing %1 of %2 is not in scope", "");
const ErrorInfo CompilerErrors::illegalQualNotInner(479, "illegal qualifier; %1 is not an inner class", "");
const ErrorInfo CompilerErrors::needsToBeFinal(480, "local %1 is accessed from within inner class; needs to be declared final", "");
const ErrorInfo CompilerErrors::packageClassConflict(481, "package and class have same name: %1", "");
const ErrorInfo CompilerErrors::duplicateClassDefined(482, "duplicate definition of class %1, defined in %2 and also defined in %3", "");
const ErrorInfo CompilerErrors::notEnclosingClass(483, "not an enclosing class: %1", "");
const ErrorInfo CompilerErrors::innerCannotHaveInterfaces(484, "member interfaces can only occur in interfaces and top-level classes", "");
const ErrorInfo CompilerErrors::cannotBeStatic(485, "%1 cannot be static in %2; only members of interfaces and top-level classes can be static", "");
const ErrorInfo CompilerErrors::noThis0Allowed(486, "this$0 is a reserved variable name for inner classes", "");
const ErrorInfo CompilerErrors::incompatibleIntf(487, "%1 inherited from %2 is incompatible with the method of the same signature inherited from %3; they must have the same return type", "");
const ErrorInfo CompilerErrors::constFoldError(500, "cannot compute value of expression: %1", "");
const ErrorInfo CompilerErrors::unreachableStatement(550, "statement not reachable", "");
const ErrorInfo CompilerErrors::unreachableCatch(551, "catch is unreachable", "");
const ErrorInfo CompilerErrors::illegalForwardRef(552, "illegal forward reference", "");
const ErrorInfo CompilerErrors::notInitialized(553, "%1 might not have been initialized", "");
const ErrorInfo CompilerErrors::possiblyInitialized(554, "final %1 might already have been assigned to", "");
const ErrorInfo CompilerErrors::nonFinalFree(555, "%1 is not final, cannot be accessed from an inner class", "");
const ErrorInfo CompilerErrors::neverThrown(556, "exception %1 is never thrown in the corresponding try block", "");
const ErrorInfo CompilerErrors::initializerCompletes(557, "initializer must be able to complete normally", "");
const ErrorInfo CompilerErrors::cannotReadSource(700, "can't read: %1", "");
const ErrorInfo CompilerErrors::writeError(701, "error writing %1: %2", "");
const ErrorInfo CompilerErrors::importError(702, "error importing %1: %2", "");
const ErrorInfo CompilerErrors::directoryReadError(703, "error reading directory: %1", "");
const ErrorInfo CompilerErrors::directoryAccessError(704, "cannot access directory %1", "");
const ErrorInfo CompilerErrors::missingDirectory(705, "missing output directory: %1", "");
const ErrorInfo CompilerErrors::initializationError(750, "initialization error: %1", "");
const ErrorInfo CompilerErrors::notvalidLineForExpr(800, "not a valid line for an expression", "");
const ErrorInfo CompilerErrors::cannotEvaluate(801, "expression cannot be evaluated", "");
const ErrorInfo CompilerErrors::noRemoteCalls(802, "not supported: remote method calls", "");
const ErrorInfo CompilerErrors::outOfMemory(900, "out of memory", "");
const ErrorInfo CompilerErrors::wrongPackage(901, "package %1 stated in source %2 does not match directory %3", "");
const ErrorInfo CompilerErrors::wrongPackageCase(902, "package %1 stated in source %2 does not match directory %3 (different in case only)", "");
const ErrorInfo CompilerErrors::badPackageFileWarning(903, "error reading dependency file for package %1: %2", "");
const ErrorInfo CompilerErrors::assumingStableWarning(904, "missing sources in package %1, e.g. for class %2; assuming package is stable", "");
const ErrorInfo CompilerErrors::missingSourceWarning(905, "source of class %1 is missing", "");
const ErrorInfo CompilerErrors::markingUnstableWarning(906, "%1 in stable package %2, marking package unstable and restarting compile", "");
const ErrorInfo CompilerErrors::emptyPackageWarning(907, "package %1 does not exist or does not define any classes or interfaces", "");
const ErrorInfo CompilerErrors::badSourcePathWarning(908, "check sourcepath; source %1 cannot be found on sourcepath by appending %2 to each sourcepath entry", "");
const ErrorInfo CompilerErrors::emptySourceWarning(909, "source %1 does not define any classes or interfaces", "");
const ErrorInfo CompilerErrors::cannotCheckClassWarning(910, "cannot check class %1; %2; assuming package %3 is stable; use of -nomakestable is recommended", "");
const ErrorInfo CompilerErrors::invalidOutputDirectory(911, "invalid output directory", "");
const ErrorInfo CompilerErrors::missingOutputDirectory(912, "missing output directory", "");
const ErrorInfo CompilerErrors::classfileNoSourceWarning(913, "cannot find source for class file %1; use of -sync is recommended", "");
const ErrorInfo CompilerErrors::inLocation(2000, " in %1", "");
const ErrorInfo CompilerErrors::packageString(2001, "package", "");
const ErrorInfo CompilerErrors::classString(2002, "class", "");
const ErrorInfo CompilerErrors::variableString(2003, "variable", "");
const ErrorInfo CompilerErrors::valueString(2004, "value", "");
const ErrorInfo CompilerErrors::methodString(2005, "method", "");
const ErrorInfo CompilerErrors::constructorString(2006, "constructor", "");
const ErrorInfo CompilerErrors::identifierString(2007, "identifier", "");
const ErrorInfo CompilerErrors::orString(2008, " or ", "");
const ErrorInfo CompilerErrors::interfaceMethodsString(2009, "interface methods", "");
const ErrorInfo CompilerErrors::abstractMethodsString(2010, "abstract methods", "");
const ErrorInfo CompilerErrors::nativeMethodsString(2011, "native methods", "");
const ErrorInfo CompilerErrors::interfaceString(2012, "interface", "");
const ErrorInfo CompilerErrors::anonymousClassString(2013, "anonymous class", "");
const ErrorInfo CompilerErrors::localClassString(2014, "local class", "");
const ErrorInfo CompilerErrors::ofString(2015, "%1 of %2", "");
const ErrorInfo CompilerErrors::noSourceFound(2100, "no source found; must be compiled, because %1", "");
const ErrorInfo CompilerErrors::noExpectedClass(2101, "source does not contain expected class", "");
const ErrorInfo CompilerErrors::importProblem(2102, "problem with import: %1", "");
const ErrorInfo CompilerErrors::depFileForPackage(2103, "dependency file for package %1", "");
const ErrorInfo CompilerErrors::reasonRebuild(2104, "rebuilding %1", "");
const ErrorInfo CompilerErrors::reasonFirstBuild(2105, "first build of %1", "");
const ErrorInfo CompilerErrors::reasonNoClass(2106, "class %1 not found on classpath", "");
const ErrorInfo CompilerErrors::reasonSourceNameChange(2107, "name of source %1 has changed", "");
const ErrorInfo CompilerErrors::reasonSourceDateChange(2108, "date of source %1 has changed", "");
const ErrorInfo CompilerErrors::reasonClassDateChange(2109, "date of class %1 has changed", "");
const ErrorInfo CompilerErrors::reasonSuperChange(2110, "superclass %1 of class %2 has changed", "");
const ErrorInfo CompilerErrors::reasonInterfaceChange(2111, "interface %1 of class %2 has changed", "");
const ErrorInfo CompilerErrors::reasonImportChange(2112, "%1.%2 referenced by class %3 has changed", "");
const ErrorInfo CompilerErrors::reasonAborted(2113, "previous compile of %1 failed", "");
const ErrorInfo CompilerErrors::reasonClassDateChangeNoSource(2114, "date of class %1 has changed (no source)", "");
const ErrorInfo CompilerErrors::reasonFirstBuildNoSource(2115, "first check of %1 (no source)", "");
const ErrorInfo CompilerErrors::notFoundInStablePackage(2200, "class %1 not found in stable package", "");
const ErrorInfo CompilerErrors::needToRecompile(2201, "class %1 needs to be recompiled, but no source found", "");
const ErrorInfo CompilerErrors::classOrSourceNotFound(2202, "neither class nor source found for %1", "");
const ErrorInfo CompilerErrors::internalAssertionFailure(2300, "internal assertion failure %1", "");
const ErrorInfo CompilerErrors::internalCompilerError(2301, "internal compiler error: %1", "");
const ErrorInfo CompilerErrors::msgCompiling(2400, "  compiling %1", "");
const ErrorInfo CompilerErrors::msgErrorNumber(2401, "error #", "");
const ErrorInfo CompilerErrors::msgWarningNumber(2402, "warning #", "");
const ErrorInfo CompilerErrors::msgParsing(2403, "[parsing %1 %2ms]", "");
const ErrorInfo CompilerErrors::msgEncoding(2404, "[encoding %1]", "");
const ErrorInfo CompilerErrors::msgTotal(2405, "[total %1ms]", "");
const ErrorInfo CompilerErrors::msgFlatteningClass(2414, "[flattening class %1]", "");
const ErrorInfo CompilerErrors::msgLoading(2422, "[loading %1 %2ms]", "");
const ErrorInfo CompilerErrors::msgWriting(2423, "[writing %1]", "");
const ErrorInfo CompilerErrors::msgClasspath(2424, "  classpath:", "");
const ErrorInfo CompilerErrors::msgSpaces(2425, "    ", "");
const ErrorInfo CompilerErrors::msgSourcepath(2426, "  sourcepath:", "");
const ErrorInfo CompilerErrors::msgSameAsClasspath(2427, "    same as classpath", "");
const ErrorInfo CompilerErrors::msgOutdir(2428, "  outdir:", "");
const ErrorInfo CompilerErrors::msgDefault(2429, "default: *.class -> source dir, *.dependency -> current dir", "");
const ErrorInfo CompilerErrors::msgReading(2430, "  reading %1 (%2)", "");
const ErrorInfo CompilerErrors::msgWasStable(2431, "was stable", "");
const ErrorInfo CompilerErrors::msgStable(2432, "stable", "");
const ErrorInfo CompilerErrors::msgNotStable(2433, "not stable", "");
const ErrorInfo CompilerErrors::msgWriting2(2434, "  writing %1 (%2)", "");
const ErrorInfo CompilerErrors::msgParsing2(2435, "  parsing %1", "");
const ErrorInfo CompilerErrors::msgNeedsToBeCompiled(2436, "  %1 needs to be compiled, reason: %2", "");
const ErrorInfo CompilerErrors::msgLoading2(2437, "[loading %1]", "");
const ErrorInfo CompilerErrors::msgUnrecognizedOption(2438, "unrecognized option: ", "");
const ErrorInfo CompilerErrors::msgSourceDoesNotExist(2439, "Source %1 does not exist.", "");
const ErrorInfo CompilerErrors::msgUsage(2440, "Usage:", "");
const ErrorInfo CompilerErrors::msgCompilerInternalError(2441, "\n\nCompiler internal error.", "");
const ErrorInfo CompilerErrors::msgError(2442, "error", "");
const ErrorInfo CompilerErrors::msgErrors(2443, "errors", "");
const ErrorInfo CompilerErrors::msgWarning(2444, "warning", "");
const ErrorInfo CompilerErrors::msgWarnings(2445, "warnings", "");
const ErrorInfo CompilerErrors::msgOutputDirectoryIsNotWriteable(2446, "Output Directory %1 is not writeable.", "");

namespace {
const std::array<const ErrorInfo*, 233> allEntries = {
    &CompilerErrors::illegalCharacter,
    &CompilerErrors::invalidEscapeChar,
    &CompilerErrors::malformedFloating,
    &CompilerErrors::malformedInteger,
    &CompilerErrors::integerTooLarge,
    &CompilerErrors::unclosedComment,
    &CompilerErrors::unclosedCharLiteral,
    &CompilerErrors::illegalEscapeCharacter,
    &CompilerErrors::numericOverflow,
    &CompilerErrors::numericUnderflow,
    &CompilerErrors::emptyCharLiteral,
    &CompilerErrors::unsupportedEncoding,
    &CompilerErrors::malformedInput,
    &CompilerErrors::differentSymbolExpected,
    &CompilerErrors::parenOrBrackExpected,
    &CompilerErrors::classOrInterfaceExpected,
    &CompilerErrors::illegalStartOfType,
    &CompilerErrors::illegalStartOfExpr,
    &CompilerErrors::malformedDecl,
    &CompilerErrors::malformedExpr,
    &CompilerErrors::notExprStat,
    &CompilerErrors::repeatedModifier,
    &CompilerErrors::tryWithoutCatch,
    &CompilerErrors::elseWithoutIf,
    &CompilerErrors::finallyWithoutTry,
    &CompilerErrors::catchWithoutTry,
    &CompilerErrors::orphanedSymbol,
    &CompilerErrors::missingInitializer,
    &CompilerErrors::returnTypeRequired,
    &CompilerErrors::illegalModifierCombination,
    &CompilerErrors::modifierNotAllowed,
    &CompilerErrors::blockRequired,
    &CompilerErrors::privateProtectedWarning,
    &CompilerErrors::basicNoDeref,
    &CompilerErrors::illegalQualSuper,
    &CompilerErrors::statRequired,
    &CompilerErrors::invalidTypeExpression,
    &CompilerErrors::notFound,
    &CompilerErrors::constructorNotFound,
    &CompilerErrors::cannotAccessClass,
    &CompilerErrors::undefThis,
    &CompilerErrors::ambiguousRef,
    &CompilerErrors::ambiguousClassRef,
    &CompilerErrors::accessError,
    &CompilerErrors::notPublic,
    &CompilerErrors::dynamicRef,
    &CompilerErrors::accessBeforeSuper,
    &CompilerErrors::referenceBeforeSuper,
    &CompilerErrors::accessErrorContaining,
    &CompilerErrors::staticRef,
    &CompilerErrors::notFoundFatal,
    &CompilerErrors::cannotAccessGivenClass,
    &CompilerErrors::invalidClassName,
    &CompilerErrors::hidingInheritance,
    &CompilerErrors::invalidNameForClass,
    &CompilerErrors::hidingTypeInheritance,
    &CompilerErrors::ambiguousName,
    &CompilerErrors::finalCannotBeAssigned,
    &CompilerErrors::finalCannotBeInherited,
    &CompilerErrors::accessAbstract,
    &CompilerErrors::abstractInstantiation,
    &CompilerErrors::incompatibleTypes,
    &CompilerErrors::lossOfPrecision,
    &CompilerErrors::incompatibleReturnType,
    &CompilerErrors::incompatibleThrowsList,
    &CompilerErrors::voidNotAllowed,
    &CompilerErrors::objectRequired,
    &CompilerErrors::unreportedException,
    &CompilerErrors::differentKindRequired,
    &CompilerErrors::cyclicInheritance,
    &CompilerErrors::nullDeref,
    &CompilerErrors::cannotCast,
    &CompilerErrors::cannotCompare,
    &CompilerErrors::cyclicConstructors,
    &CompilerErrors::arrayRequired,
    &CompilerErrors::isDeprecatedWarning,
    &CompilerErrors::hasDeprecatedWarning,
    &CompilerErrors::useDeprecationWarning,
    &CompilerErrors::overridesDeprecatedWarning,
    &CompilerErrors::illegalInitializer,
    &CompilerErrors::undefLabel,
    &CompilerErrors::breakOutside,
    &CompilerErrors::continueOutside,
    &CompilerErrors::notLoopLabel,
    &CompilerErrors::returnFromVoid,
    &CompilerErrors::missingReturnValue,
    &CompilerErrors::returnFromStatic,
    &CompilerErrors::duplicateCase,
    &CompilerErrors::duplicateDefault,
    &CompilerErrors::constantRequired,
    &CompilerErrors::duplicateLabel,
    &CompilerErrors::controlTransferOutOfMethod,
    &CompilerErrors::misplacedLabel,
    &CompilerErrors::duplicateDef,
    &CompilerErrors::duplicateClass,
    &CompilerErrors::noInterfaceAllowed,
    &CompilerErrors::notInterface,
    &CompilerErrors::shouldBeAbstract,
    &CompilerErrors::cannotBeOverridden,
    &CompilerErrors::cannotOverride,
    &CompilerErrors::cannotImplement,
    &CompilerErrors::weakerAccessOverride,
    &CompilerErrors::weakerAccessImplement,
    &CompilerErrors::differentReturnOverride,
    &CompilerErrors::differentReturnImplement,
    &CompilerErrors::moreThrowsOverride,
    &CompilerErrors::moreThrowsImplement,
    &CompilerErrors::missingBody,
    &CompilerErrors::cannotHaveBody,
    &CompilerErrors::missingReturn,
    &CompilerErrors::doubleImport,
    &CompilerErrors::notAPackage,
    &CompilerErrors::alreadyDefined,
    &CompilerErrors::finalNeedsInitilializer,
    &CompilerErrors::clashWithImport,
    &CompilerErrors::repeatedInheritance,
    &CompilerErrors::cannotImportPackage,
    &CompilerErrors::innerNameClash,
    &CompilerErrors::publicWrongFile,
    &CompilerErrors::innerCannotHaveStatics,
    &CompilerErrors::interfaceWithArguments,
    &CompilerErrors::enclosingNotInScope,
    &CompilerErrors::illegalQualNotInner,
    &CompilerErrors::needsToBeFinal,
    &CompilerErrors::packageClassConflict,
    &CompilerErrors::duplicateClassDefined,
    &CompilerErrors::notEnclosingClass,
    &CompilerErrors::innerCannotHaveInterfaces,
    &CompilerErrors::cannotBeStatic,
    &CompilerErrors::noThis0Allowed,
    &CompilerErrors::incompatibleIntf,
    &CompilerErrors::constFoldError,
    &CompilerErrors::unreachableStatement,
    &CompilerErrors::unreachableCatch,
    &CompilerErrors::illegalForwardRef,
    &CompilerErrors::notInitialized,
    &CompilerErrors::possiblyInitialized,
    &CompilerErrors::nonFinalFree,
    &CompilerErrors::neverThrown,
    &CompilerErrors::initializerCompletes,
    &CompilerErrors::cannotReadSource,
    &CompilerErrors::writeError,
    &CompilerErrors::importError,
    &CompilerErrors::directoryReadError,
    &CompilerErrors::directoryAccessError,
    &CompilerErrors::missingDirectory,
    &CompilerErrors::initializationError,
    &CompilerErrors::notvalidLineForExpr,
    &CompilerErrors::cannotEvaluate,
    &CompilerErrors::noRemoteCalls,
    &CompilerErrors::outOfMemory,
    &CompilerErrors::wrongPackage,
    &CompilerErrors::wrongPackageCase,
    &CompilerErrors::badPackageFileWarning,
    &CompilerErrors::assumingStableWarning,
    &CompilerErrors::missingSourceWarning,
    &CompilerErrors::markingUnstableWarning,
    &CompilerErrors::emptyPackageWarning,
    &CompilerErrors::badSourcePathWarning,
    &CompilerErrors::emptySourceWarning,
    &CompilerErrors::cannotCheckClassWarning,
    &CompilerErrors::invalidOutputDirectory,
    &CompilerErrors::missingOutputDirectory,
    &CompilerErrors::classfileNoSourceWarning,
    &CompilerErrors::inLocation,
    &CompilerErrors::packageString,
    &CompilerErrors::classString,
    &CompilerErrors::variableString,
    &CompilerErrors::valueString,
    &CompilerErrors::methodString,
    &CompilerErrors::constructorString,
    &CompilerErrors::identifierString,
    &CompilerErrors::orString,
    &CompilerErrors::interfaceMethodsString,
    &CompilerErrors::abstractMethodsString,
    &CompilerErrors::nativeMethodsString,
    &CompilerErrors::interfaceString,
    &CompilerErrors::anonymousClassString,
    &CompilerErrors::localClassString,
    &CompilerErrors::ofString,
    &CompilerErrors::noSourceFound,
    &CompilerErrors::noExpectedClass,
    &CompilerErrors::importProblem,
    &CompilerErrors::depFileForPackage,
    &CompilerErrors::reasonRebuild,
    &CompilerErrors::reasonFirstBuild,
    &CompilerErrors::reasonNoClass,
    &CompilerErrors::reasonSourceNameChange,
    &CompilerErrors::reasonSourceDateChange,
    &CompilerErrors::reasonClassDateChange,
    &CompilerErrors::reasonSuperChange,
    &CompilerErrors::reasonInterfaceChange,
    &CompilerErrors::reasonImportChange,
    &CompilerErrors::reasonAborted,
    &CompilerErrors::reasonClassDateChangeNoSource,
    &CompilerErrors::reasonFirstBuildNoSource,
    &CompilerErrors::notFoundInStablePackage,
    &CompilerErrors::needToRecompile,
    &CompilerErrors::classOrSourceNotFound,
    &CompilerErrors::internalAssertionFailure,
    &CompilerErrors::internalCompilerError,
    &CompilerErrors::msgCompiling,
    &CompilerErrors::msgErrorNumber,
    &CompilerErrors::msgWarningNumber,
    &CompilerErrors::msgParsing,
    &CompilerErrors::msgEncoding,
    &CompilerErrors::msgTotal,
    &CompilerErrors::msgFlatteningClass,
    &CompilerErrors::msgLoading,
    &CompilerErrors::msgWriting,
    &CompilerErrors::msgClasspath,
    &CompilerErrors::msgSpaces,
    &CompilerErrors::msgSourcepath,
    &CompilerErrors::msgSameAsClasspath,
    &CompilerErrors::msgOutdir,
    &CompilerErrors::msgDefault,
    &CompilerErrors::msgReading,
    &CompilerErrors::msgWasStable,
    &CompilerErrors::msgStable,
    &CompilerErrors::msgNotStable,
    &CompilerErrors::msgWriting2,
    &CompilerErrors::msgParsing2,
    &CompilerErrors::msgNeedsToBeCompiled,
    &CompilerErrors::msgLoading2,
    &CompilerErrors::msgUnrecognizedOption,
    &CompilerErrors::msgSourceDoesNotExist,
    &CompilerErrors::msgUsage,
    &CompilerErrors::msgCompilerInternalError,
    &CompilerErrors::msgError,
    &CompilerErrors::msgErrors,
    &CompilerErrors::msgWarning,
    &CompilerErrors::msgWarnings,
    &CompilerErrors::msgOutputDirectoryIsNotWriteable,
};
}  // namespace

std::span<const ErrorInfo* const> CompilerErrors::all() { return allEntries; }

const ErrorInfo* CompilerErrors::find(int32_t number) {
    auto it = std::lower_bound(allEntries.begin(), allEntries.end(), number,
                               [](const ErrorInfo* e, int32_t n) { return e->getNumber() < n; });
    return it != allEntries.end() && (*it)->getNumber() == number ? *it : nullptr;
}

std::string CompilerErrors::substitute(const ErrorInfo& message, const MessageArg& a1) {
    return Report::subst(message.getMessage(), a1.text(), 1);
}

std::string CompilerErrors::substitute(const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2) {
    return Report::subst(substitute(message, a1), a2.text(), 2);
}

std::string CompilerErrors::substitute(const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                                       const MessageArg& a3) {
    return Report::subst(substitute(message, a1, a2), a3.text(), 3);
}

}  // namespace compiler
