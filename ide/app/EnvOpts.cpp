/*
 * Holds the IDE's options in memory and moves them between one ini file and the fields of a
 * TEnvOpts object. The constructor settles the program, options and root directories; Load comes
 * next, because it creates DefaultPaths, VMProperties and IDLSettings and then fills the fields in
 * an order where later steps build on earlier ones: VM library, VM properties, library paths,
 * children's environment. Load makes relative paths absolute against the root directory, SaveWith
 * turns them back, and the native form is used only where the operating system or the VM sees a
 * path. Modified and Loaded together decide whether SaveIfModified writes anything.
 */
#include "ide/app/EnvOpts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ide/ants/Url.h"
#include "ide/app/OptionValues.h"
#include "ide/editor/Highlighters.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/HostEnvironment.h"

namespace ide::app {

namespace {

// Not owned here: SetEnvOpts only swaps the pointer, so whoever created the object must reset this
// before destroying it. EnvOpts answers null until it has been set.
TEnvOpts* g_envOpts = nullptr;

// Section names shared by Load and SaveWith, so that both sides address the same keys.
// JavaVM_Properties, Meridane and Debugger are read here but not written; their contents survive a
// save because SaveWith starts from the reloaded file.
constexpr const char* kEnvironment = "Environment";
constexpr const char* kJavaGlobal = "Java_Global";
constexpr const char* kDefaultPaths = "Java_Default_Paths";
constexpr const char* kVmProperties = "JavaVM_Properties";
constexpr const char* kRunOptions = "RunOptions";
constexpr const char* kCodeKenwises = "CodeKenwises";
constexpr const char* kBrowser = "Browser";
constexpr const char* kMeridane = "Meridane";
constexpr const char* kDebugger = "Debugger";
// The obfuscation switch of the compiler defaults.
constexpr const char* kObfuscateKey = "Obfuscate";
// The ORB tools' archives; the old runtime's rt.jar and i18n.jar have no
// counterpart in OpenJDK 17, whose classes are in its module image.
constexpr const char* kToolClassPathDefault = "..\\lib\\qzxorb.jar;..\\lib\\qzxapp.jar;..\\lib\\qzxtools.jar";
// The Java properties that hold paths or path lists (native form for the VM).
const char* const kPathProperties[] = {"Djava.class.path", "Dsun.boot.library.path", "Djava.library.path",
                                       "Dtarnwick.home"};

// A missing key and a text that ParseOptionInt refuses both give the default, so one bad value
// does not stop loading.
int32_t ReadInt(const platform::IniFile& ini, const char* section, const char* key, int32_t def) {
    if (!ini.KeyExists(section, key)) return def;
    int32_t v;
    return ParseOptionInt(ini.ReadString(section, key), v) ? v : def;
}

// Any number but 0 counts as true, so "2" is true; text that is no number gives the default, not
// false.
bool ReadBool(const platform::IniFile& ini, const char* section, const char* key, bool def) {
    if (!ini.KeyExists(section, key)) return def;
    int32_t v;
    return ParseOptionInt(ini.ReadString(section, key), v) ? v != 0 : def;
}

// The default stands in only for a missing key. A key that is present but empty gives an empty
// string, so callers that need a value must test for that themselves.
std::string ReadStr(const platform::IniFile& ini, const char* section, const char* key, const std::string& def) {
    return ini.KeyExists(section, key) ? ini.ReadString(section, key) : def;
}

// Delays are held within 100 to 5000. The two versions differ for negative input: -1 becomes 100
// here, but as an unsigned number it is 4294967295 and becomes 5000.
int32_t ClampSigned(int32_t v) { return std::clamp<int32_t>(v, 100, 5000); }
uint32_t ClampUnsigned(uint32_t v) { return std::clamp<uint32_t>(v, 100u, 5000u); }

bool SameText(const std::string& a, const char* b) { return AnsiSameText(a, b); }

// Turns an internal path list into the colon-separated form for the VM and child processes. The
// separator goes in front of each entry but the first, so one entry has no colon and an empty list
// gives an empty string.
std::string NativeList(const std::string& internalList) {
    std::vector<std::string> entries;
    SplitPathToStrings(internalList, false, entries, true);
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ':';
        out += ToNativePath(entries[i]);
    }
    return out;
}

}  // namespace

TEnvOpts* EnvOpts() { return g_envOpts; }
void SetEnvOpts(TEnvOpts* options) { g_envOpts = options; }

// Answers the native path of libjvm.so, or an empty string when there is none. JAVA_HOME counts
// only when it is an absolute path, and then the PATH is not tried, even if the library is missing
// below it.
std::string DefaultJavaVmLibrary() {
    std::string home;
    if (const char* env = std::getenv("JAVA_HOME"); env && env[0] == '/') {
        home = env;
    } else {
        // Links are resolved first, because the java found on the PATH is often a link that lies
        // outside its JDK.
        std::string java = platform::RealPath(platform::FindProgramOnPath("java"));
        // "/bin/java" has 9 characters and must end the path: in "/opt/jdk/bin/java" it is found
        // at 8, and 8 + 9 equals the length 17, so home becomes "/opt/jdk".
        size_t slash = java.rfind("/bin/java");
        if (slash != std::string::npos && slash + 9 == java.size()) home = java.substr(0, slash);
    }
    if (home.empty()) return {};
    std::string lib = home + "/lib/server/libjvm.so";
    return platform::PathExists(lib) ? lib : std::string();
}

// ---- the options file ----------------------------------------------------------------------

TOptionsFile::TOptionsFile(std::string internalPath) : path_(std::move(internalPath)) { Reload(); }

// When loading fails, ini_ is replaced by a new object for the same path, so that nothing from an
// earlier or partial read stays behind.
void TOptionsFile::Reload() {
    std::string error;
    if (!ini_.Load(ToNativePath(path_), error, true)) ini_ = platform::IniFile(ToNativePath(path_));
}

// Failure is reported by exception, not by a result; SaveWith relies on this to bring memory back
// in line with the file.
void TOptionsFile::Flush() {
    std::string error;
    if (!ini_.SaveAs(ToNativePath(path_), error)) throw EOptionsSaveError(error);
}

// ---- unit initialisation ---------------------------------------------------------------------

TEnvOpts::TEnvOpts(const OptionsLocations& where)
    : ProgramDirectory(AddTrailingBackslash(where.programDirectory)),
      optionsDirectory_(AddTrailingBackslash(where.optionsDirectory)) {
    // The file has to be opened before the root directory is known, since RootPath is stored in
    // it. A relative RootPath counts from the program directory, and an empty one means the
    // program directory itself.
    file_ = std::make_unique<TOptionsFile>(optionsDirectory_ + kOptionsFileName);
    std::string rootPath = file_->Ini().ReadString(kEnvironment, "RootPath");
    RootDirectory = AddTrailingBackslash(rootPath.empty() ? ExpandFileName(ProgramDirectory)
                                                          : ExpandFileName(rootPath, ProgramDirectory));
    AppletviewerPolicy = "..\\lib\\appletviewer.policy";
    // The library found here serves as the default when Load looks for the JavaVM key, so it must
    // be set before Load runs.
    std::string vm = DefaultJavaVmLibrary();
    JavaVM = vm.empty() ? std::string() : ToInternalPath(vm);
    ChildEnvironment = platform::Environment::Current();
}

// Global is cleared only while it still points to this object's settings; another TEnvOpts loaded
// later may have put its own there.
TEnvOpts::~TEnvOpts() {
    if (TIDLSettings::Global == IDLSettings.get()) TIDLSettings::Global = nullptr;
}

std::string TEnvOpts::OptionsFilePath() const { return optionsDirectory_ + kOptionsFileName; }
std::string TEnvOpts::Absolute(const std::string& path) const { return MakePathAbsolute(RootDirectory, path); }
// The root directory itself is written as ".". The comparison adds the trailing backslash first,
// because RootDirectory carries one: with the root "\ide\", both "\ide" and "\ide\" give ".".
std::string TEnvOpts::Relative(const std::string& path) const {
    if (!path.empty() && AddTrailingBackslash(path) == RootDirectory) return ".";
    return MakePathRelative(RootDirectory, path);
}

// Builds one command-line option per property. The key holds everything after the dash:
// "Djava.library.path" with a value gives "-Djava.library.path=value", while "Xmx512m" with an
// empty value gives just "-Xmx512m". Before Load there are no properties and the list is empty.
std::vector<std::string> TEnvOpts::VMOptions() const {
    std::vector<std::string> options;
    if (!VMProperties) return options;
    auto keys = VMProperties->Keys();
    while (keys->HasMoreElements()) {
        std::string key = keys->NextElement();
        std::string value = VMProperties->Get(key);
        // Path properties are kept in internal form and converted only here, so other readers of
        // VMProperties must expect backslashes and semicolons.
        bool isPath = std::any_of(std::begin(kPathProperties), std::end(kPathProperties),
                                  [&](const char* p) { return AnsiSameText(key, p); });
        if (isPath && !value.empty()) value = NativeList(value);
        options.push_back(value.empty() ? "-" + key : "-" + key + "=" + value);
    }
    return options;
}

// ---- Load ------------------------------------------------------------------------------------

bool TEnvOpts::Load() {
    // 1. The objects loading fills.
    IDLSettings = std::make_unique<TIDLSettings>(std::string(), nullptr);
    IDLSettings->AlwaysWrite = false;
    // Global is a plain pointer to the object owned by IDLSettings. On a repeated Load the
    // assignment above has just freed the former object, so the pointer must be renewed before
    // anything uses it.
    TIDLSettings::Global = IDLSettings.get();
    TIDLSettings::ProgramDirectory = ProgramDirectory;
    DefaultPaths = std::make_unique<ants::TJavaPaths>();
    DefaultPaths->SetOutPath(".");
    // A new, empty table on each Load keeps entries added by an earlier one, such as the computed
    // Xmx key, from passing for settings of the file.
    VMProperties = platform::MakeComObject<StringHashtable>(nullptr, 101);
    ClassPathList.clear();
    HelpZips.clear();
    HelpBase.clear();
    LogFile = "nul";
    CommandLine = false;
    DisableComCtl32Patch = false;
    ParseDelay = 500;
    CompilerSettingsChanged = false;

    std::string iniPath = OptionsFilePath();
    std::string nativeIni = ToNativePath(iniPath);
    std::string error;
    // 2. An options file left under its old name is taken over.
    if (!platform::PathExists(nativeIni)) {
        std::string quilo = ToNativePath(optionsDirectory_ + kOptionsTakeOverName);
        if (platform::PathExists(quilo)) platform::CopyFileNoReplace(quilo, nativeIni, error);
    }
    // A user's first start takes the options file installed beside the program.
    if (!platform::PathExists(nativeIni)) {
        // The copies' errors are not looked at, because the existence test of step 4 decides
        // alone. The names are compared since the options directory may be the program directory,
        // and then there is nothing to copy.
        std::string installed = ToNativePath(ProgramDirectory + kOptionsFileName);
        if (installed != nativeIni && platform::PathExists(installed))
            platform::CopyFileNoReplace(installed, nativeIni, error);
    }
    // 3. The projects directory beside the root.
    try {
        // The directory is a convenience: failure to create it is swallowed and must not keep the
        // IDE from starting.
        ForceDirectoryPath(NormalizePathEntry(RootDirectory + "..\\myprojects"));
    } catch (const std::exception&) {
    }
    // 4. No options file: the IDE cannot run.
    if (!platform::PathExists(nativeIni)) {
        std::string text = "%s is missing, cannot run.";
        text.replace(text.find("%s"), 2, nativeIni);
        if (ShowMessage) ShowMessage("Startup Aborted", text);
        // With Loaded false, SaveIfModified writes nothing although Modified is set, so a failed
        // start does not create an options file out of defaults.
        Loaded = false;
        Modified = true;
        return false;
    }
    // 5. The rest reads a fresh copy of the file.
    file_->Reload();
    // All reading below uses this local copy. file_ is reloaded as well because the constructor
    // read it before step 2 could put a file in place.
    platform::IniFile ini;
    ini.Load(nativeIni, error, true);

    // 6. The VM library and the directory of the JDK's programs.
    JavaVM = ReadStr(ini, kJavaGlobal, "JavaVM", JavaVM);
    // Without a VM library JavaBinDirectory keeps the value it had.
    if (!JavaVM.empty()) {
        std::string vm = ExpandFileName(JavaVM, RootDirectory);
        std::string vmDir = ants::ExtractFilePath(vm);
        JavaBinDirectory = vmDir;
        // Two levels up from the library's directory and into bin: "\jdk\lib\server\libjvm.so"
        // leads to "\jdk\bin\". It is used only when the library lies in a lib\server directory
        // and a java program really exists there; otherwise the java directory beside the root is
        // taken.
        std::string jdkBin = ExpandFileName(vmDir + "..\\..\\bin\\");
        if (AnsiLowerCase(vm).find("\\lib\\server\\") != std::string::npos &&
            platform::PathExists(ToNativePath(jdkBin + "java")))
            JavaBinDirectory = AddTrailingBackslash(Relative(jdkBin));
        else
            JavaBinDirectory = "..\\java\\bin\\";
    }
    // 7. The VM properties.
    for (const std::string& key : ini.KeyNames(kVmProperties)) VMProperties->Put(key, ini.ReadString(kVmProperties, key));
    // Splits a list, makes its entries absolute and joins them again, handing out the separate
    // entries too when `into` is given. The entry "." is left alone, so it is not tied to the root
    // directory.
    auto normaliseList = [&](const std::string& list, std::vector<std::string>* into) {
        std::vector<std::string> entries;
        SplitPathToStrings(list, false, entries, true);
        for (auto& e : entries)
            if (e != ".") e = Absolute(e);
        if (into) *into = entries;
        return JoinPathList(entries);
    };
    // 8. The class path.
    if (VMProperties->ContainsKey("Djava.class.path")) {
        // The absolute list also goes back into VMProperties, so that VMOptions passes the VM the
        // same class path that ClassPath and ClassPathList show.
        ClassPath = normaliseList(VMProperties->Get("Djava.class.path"), &ClassPathList);
        VMProperties->Put("Djava.class.path", ClassPath);
    }
    // 9. "Djava.compiler" chose the old JIT; OpenJDK 17 has none and warns about
    // the property, so no default is added (a value in the file stays).
    // 10., 11. The native library paths.
    if (VMProperties->ContainsKey("Dsun.boot.library.path")) {
        NativeLibraryPath = normaliseList(VMProperties->Get("Dsun.boot.library.path"), nullptr);
        VMProperties->Put("Dsun.boot.library.path", NativeLibraryPath);
    } else {
        // Without the property the path is the parent of the VM library's directory:
        // "\jdk\lib\server\libjvm.so" gives "\jdk\lib". It is not added to VMProperties, so the VM
        // gets no option for it.
        NativeLibraryPath = JavaVM.empty() ? std::string()
                                           : ExpandFileName(ants::ExtractFilePath(ExpandFileName(JavaVM, RootDirectory)) + "..");
    }
    {
        std::string lib = VMProperties->Get("Djava.library.path");
        // Only a missing property gets the default; one that is present but empty stays empty.
        if (!VMProperties->ContainsKey("Djava.library.path")) lib = "..\\bin";
        lib = normaliseList(lib, nullptr);
        VMProperties->Put("Djava.library.path", lib);
        NativeLibraryPath += ";" + lib;
    }
    // 12. The IDE's home for the Java side.
    {
        std::string home = VMProperties->ContainsKey("Dtarnwick.home") ? VMProperties->Get("Dtarnwick.home") : "..\\java";
        VMProperties->Put("Dtarnwick.home", Absolute(home));
    }
    // 13. The heap limit: the physical memory unless the file sets one.
    bool hasXmx = false;
    // The limit is part of the key itself, as in "Xmx512m", so it cannot be looked up by name and
    // the keys are searched for the prefix.
    auto keys = VMProperties->Keys();
    while (keys->HasMoreElements())
        if (keys->NextElement().starts_with("Xmx")) hasXmx = true;
    // Stays 0 when the file sets its own limit, because the memory is then not asked for.
    TotalPhysicalMemory = 0;
    if (!hasXmx) {
        TotalPhysicalMemory = platform::PhysicalMemoryBytes();
        // Shifting by 20 turns bytes into megabytes: 8589934592 bytes give 8192 and the key
        // "Xmx8192m". The empty value makes VMOptions add no equals sign.
        VMProperties->Put("Xmx" + std::to_string(TotalPhysicalMemory >> 20) + "m", "");
    }
    // 14.
    DetailedExceptions = ReadBool(ini, kEnvironment, "DetailedExceptions", false);
    ToolClassPath = ReadStr(ini, kMeridane, "ToolClassPath", kToolClassPathDefault);
    if (!ToolClassPath.empty()) ToolClassPath = normaliseList(ToolClassPath, nullptr);
    // 15. Bars.
    SpeedBar = ReadBool(ini, kEnvironment, "SpeedBar", SpeedBar);
    // The present field value is the default for these switches, so a missing key leaves them as
    // they were.
    Palette = ReadBool(ini, kEnvironment, "Palette", Palette);
    SpeedBarWidth = ReadInt(ini, kEnvironment, "SpeedBarWidth", ToolBarWidthInButtons);
    StatusBar = ReadBool(ini, kEnvironment, "StatusBar", StatusBar);
    BrowseViewTabWidth = ReadInt(ini, kEnvironment, "BrowseViewTabWidth", 0);
    // 16.
    Welcome = ReadStr(ini, kEnvironment, "Welcome", "");
    if (!Welcome.empty()) Welcome = Absolute(Welcome);
    // The test needs the absolute name, hence the order. A page that does not exist is dropped in
    // memory only; SaveWith does not write Welcome, so the file keeps its entry.
    if (!Welcome.empty() && !ants::FileExists(Welcome)) Welcome.clear();
    CloseConsoleOnExit = ReadBool(ini, kEnvironment, "CloseConsoleOnExit", true);
    ReduceWorkingSetOnRun = ReadBool(ini, kEnvironment, "ReduceWorkingSetOnRun", false);
    NonRootReadOnly = ReadBool(ini, kBrowser, "NonRootReadOnly", false);
    DirViewReadOnly = ReadBool(ini, kBrowser, "DirViewReadOnly", false);
    SearchResultReadOnly = ReadBool(ini, kBrowser, "SearchResultReadOnly", false);
    ExcludedReadOnly = ReadBool(ini, kBrowser, "ExcludedReadOnly", false);
    // 17. The log file: "nul" (in any case, or "null") for none.
    LogFile = ReadStr(ini, kEnvironment, "LogFile", "nul");
    // Every accepted spelling is folded to "nul", because TraceLogPath compares with exactly that
    // text. The check must precede Absolute, which would treat the word as a file name.
    if (SameText(LogFile, "null") || SameText(LogFile, "nul"))
        LogFile = "nul";
    else
        LogFile = Absolute(LogFile);
    // 18.
    LogConsole = ReadBool(ini, kEnvironment, "LogConsole", false);
    CommandLine = ReadBool(ini, kEnvironment, "CommandLine", false);
    DisableComCtl32Patch = ReadBool(ini, kDebugger, "DisableComCtl32Patch", false);
    DualProcessorDisableAtStartup = ReadBool(ini, kEnvironment, "DualProcessorDisableAtStartup", false);
    DualProcessorDisableAlways = ReadBool(ini, kEnvironment, "DualProcessorDisableAlways", false);
    // 19. Compared as an unsigned number: a negative value is very large.
    ParseDelay = ClampUnsigned(static_cast<uint32_t>(ReadInt(ini, kCodeKenwises, "ParseDelay", 500)));
    // 20.
    InspectorStyle = ReadInt(ini, kBrowser, "InspectorStyle", 1);
    KenwiseList = ReadBool(ini, kCodeKenwises, "KenwiseList", false);
    HighlightErrors = ReadBool(ini, kCodeKenwises, "HighlightErrors", true);
    PreResearch = ReadBool(ini, kCodeKenwises, "PreResearch", true);
    DropDownDelay = ClampSigned(ReadInt(ini, kCodeKenwises, "DropDownDelay", 500));
    ParamListDelay = ClampSigned(ReadInt(ini, kCodeKenwises, "ParamListDelay", 500));
    DropDownEnabled = ReadBool(ini, kCodeKenwises, "DropDownEnabled", true);
    ParamListEnabled = ReadBool(ini, kCodeKenwises, "ParamListEnabled", true);
    // 21. The environment of the IDE's children.
    DeriveEnvironment();
    // 22. The default project paths.
    LoadDefaultPaths(ini);
    // 23. Help.
    HelpBase = Absolute(ReadStr(ini, kJavaGlobal, "HelpBase", "..\\doc"));
    // HelpBase has to be set before this, since the archive names are expanded against it and not
    // against the root directory.
    HelpZips.clear();
    SplitPathToStrings(ReadStr(ini, kJavaGlobal, "HelpZips", ""), false, HelpZips, true);
    // The help directory need not exist (yet): the names are only expanded.
    for (auto& zip : HelpZips) zip = ExpandFileName(zip, HelpBase);
    // 24. Compiler defaults.
    CompilerDebugInfo = ReadBool(ini, kJavaGlobal, "CompilerDebugInfo", true);
    CompilerWarnings = ReadBool(ini, kJavaGlobal, "CompilerWarnings", true);
    CompilerExcludeClass = ReadStr(ini, kJavaGlobal, "CompilerExcludeClass", "");
    CheckStable = ReadBool(ini, kJavaGlobal, "CheckStable", false);
    MakeStable = ReadBool(ini, kJavaGlobal, "MakeStable", true);
    Obfuscate = ReadBool(ini, kJavaGlobal, kObfuscateKey, false);
    Deprecations = ReadBool(ini, kJavaGlobal, "Deprecations", false);
    SyncOutdir = ReadBool(ini, kJavaGlobal, "SyncOutdir", false);
    CompilerEncoding = ReadStr(ini, kJavaGlobal, "CompilerEncoding", "default");
    // SaveWith stores "default" as an empty text, and ReadStr does not replace a present but empty
    // value, so it is translated back here.
    if (CompilerEncoding.empty()) CompilerEncoding = "default";
    // 25. Run options.
    CompileOnRun = ReadBool(ini, kRunOptions, "CompileOnRun", true);
    CompileOnDebug = ReadBool(ini, kRunOptions, "CompileOnDebug", true);
    UseExecutionLog = ReadBool(ini, kRunOptions, "UseExecutionLog", false);
    Parameters = ReadStr(ini, kRunOptions, "Parameters", "");
    JavaVMParameters = ReadStr(ini, kRunOptions, "JavaVMParameters", "");
    AppletviewerPolicy = Absolute(ReadStr(ini, kRunOptions, "AppletviewerPolicy", "..\\lib\\appletviewer.policy"));
    UseRemoteDebugging = ReadBool(ini, kRunOptions, "UseRemoteDebugging", false);
    RemoteDebugHost = ReadStr(ini, kRunOptions, "RemoteDebugHost", "");
    RemoteClassPath = ReadStr(ini, kRunOptions, "RemoteClassPath", "");
    UseNonCorbaRemoteDebugging = ReadBool(ini, kRunOptions, "UseNonCorbaRemoteDebugging", false);
    FastCompiler = ReadBool(ini, kJavaGlobal, "FastCompiler", false);
    JavaVMExtraParams = ReadStr(ini, kJavaGlobal, "JavaVMExtraParams", "");
    // 26.
    IDLSettings->LoadFromIni(&ini);
    // 27.
    auto absOrEmpty = [&](const char* key) {
        // An unset directory stays empty instead of going through Absolute, so it can still be
        // told from a chosen one.
        std::string v = ReadStr(ini, kDefaultPaths, key, "");
        return v.empty() ? std::string() : Absolute(v);
    };
    ServletDirectory = absOrEmpty("ServletDirectory");
    SHTMLDirectory = absOrEmpty("SHTMLDirectory");
    ClassesDirectory = absOrEmpty("ClassesDirectory");
    // 28.
    Loaded = true;
    // The next SaveIfModified therefore writes the file even if the user changed nothing. This
    // also carries paths read from the older layout over to the newer one.
    Modified = true;
    return true;
}

// Works only after VMProperties and the directories are filled. Changes go to ChildEnvironment,
// the copy meant for started programs.
void TEnvOpts::DeriveEnvironment() {
    std::string javaDir = NormalizePathEntry(RootDirectory + "..\\java");
    std::string compiler = VMProperties->Get("Djava.compiler");
    // Without the property the variable is removed, so that a value inherited from the IDE's own
    // environment does not reach the children.
    if (compiler.empty())
        ChildEnvironment.Unset("JAVA_COMPILER");
    else
        ChildEnvironment.Set("JAVA_COMPILER", compiler);
    std::string javaBin = AddTrailingBackslash(javaDir) + "bin";
    ChildEnvironment.Set("JAVA_BIN", ToNativePath(javaBin));
    std::string previous = ChildEnvironment.Get("PATH").value_or("");
    // At most 8191 bytes of the inherited PATH are kept.
    if (previous.size() > 8191) previous.resize(8191);
    // The IDE's own directories come first so that their programs are found before others of the
    // same name.
    std::string path = ToNativePath(RemoveTrailingBackslash(ProgramDirectory)) + ":" +
                       ToNativePath(RemoveTrailingBackslash(RootDirectory)) + ":" + ToNativePath(javaBin);
    // The colon is added only with something behind it, because an empty PATH entry stands for the
    // current directory.
    if (!previous.empty()) path += ":" + previous;
    ChildEnvironment.Set("PATH", path);
}

void TEnvOpts::LoadDefaultPaths(platform::IniFile& ini) {
    auto& paths = *DefaultPaths;
    // The marker tells a missing JDK key from an empty one. Any other value, even an empty one,
    // selects the newer layout, and the older keys are then not looked at.
    std::string jdk = ReadStr(ini, kDefaultPaths, "JDK", "-.-");
    if (jdk != "-.-") {
        paths.SetJdk(jdk);
        paths.SetOutPath(Absolute(ReadStr(ini, kDefaultPaths, "OutPath", ".")));
        std::vector<std::string> libraries;
        SplitPathToStrings(ReadStr(ini, kDefaultPaths, "Libraries", ""), false, libraries, true);
        // Library entries are taken as they stand, while the source entries below are made
        // absolute; SaveWith treats the two the same way in reverse.
        paths.SetLibraries(libraries);
        std::vector<std::string> sources;
        SplitPathToStrings(ReadStr(ini, kDefaultPaths, "SourcePath", ""), false, sources, true);
        for (auto& s : sources) s = Absolute(s);
        paths.SetSourceEntries(sources);
        return;
    }
    // An options file of the older layout keeps its paths in Java_Global.
    std::string out = Absolute(ReadStr(ini, kJavaGlobal, "OutPath", "."));
    paths.SetOutPath(out);
    try {
        ForceDirectoryPath(out);
    } catch (const std::exception&) {
    }
    std::string classPath = MakePathStringAbsolute(RootDirectory, ReadStr(ini, kJavaGlobal, "ClassPath", ""));
    if (!classPath.empty()) paths.SetFromClassPath(classPath);
    ChildEnvironment.Set("CLASSPATH", NativeList(paths.GetClassPath()));
    // CompilerSourcePath wins over SourcePath whenever it is present, even if it is empty.
    std::string source = ini.KeyExists(kJavaGlobal, "CompilerSourcePath") ? ini.ReadString(kJavaGlobal, "CompilerSourcePath")
                                                                          : ReadStr(ini, kJavaGlobal, "SourcePath", "");
    paths.SetSourcePath(MakePathStringAbsolute(RootDirectory, source));
}

// ---- Save ------------------------------------------------------------------------------------

void TEnvOpts::Save() { SaveWith({}); }

// `more` lets a caller add its own keys to the same write. It runs after the keys written here, so
// it can also override them, and if it throws, the file on disk is not touched.
void TEnvOpts::SaveWith(const std::function<void(platform::IniFile&)>& more) {
    Modified = false;
    // Starting from the file's current contents preserves keys that are not written here, such as
    // LogFile, ToolClassPath and the VM properties.
    file_->Reload();
    platform::IniFile& ini = file_->Ini();
    // 2.
    ini.WriteBool(kEnvironment, "SpeedBar", SpeedBar);
    ini.WriteBool(kEnvironment, "Palette", Palette);
    ini.WriteInteger(kEnvironment, "SpeedBarWidth", SpeedBarWidth);
    ini.WriteBool(kEnvironment, "StatusBar", StatusBar);
    ini.WriteInteger(kEnvironment, "BrowseViewTabWidth", BrowseViewTabWidth);
    ini.WriteBool(kEnvironment, "CloseConsoleOnExit", CloseConsoleOnExit);
    ini.WriteBool(kEnvironment, "ReduceWorkingSetOnRun", ReduceWorkingSetOnRun);
    ini.WriteBool(kEnvironment, "DualProcessorDisableAtStartup", DualProcessorDisableAtStartup);
    ini.WriteBool(kEnvironment, "DualProcessorDisableAlways", DualProcessorDisableAlways);
    // 3.
    ini.WriteInteger(kCodeKenwises, "ParseDelay", static_cast<long>(ParseDelay));
    ini.WriteInteger(kBrowser, "InspectorStyle", InspectorStyle);
    ini.WriteBool(kCodeKenwises, "KenwiseList", KenwiseList);
    ini.WriteBool(kCodeKenwises, "HighlightErrors", HighlightErrors);
    ini.WriteBool(kCodeKenwises, "PreResearch", PreResearch);
    ini.WriteInteger(kCodeKenwises, "DropDownDelay", DropDownDelay);
    ini.WriteInteger(kCodeKenwises, "ParamListDelay", ParamListDelay);
    ini.WriteBool(kCodeKenwises, "DropDownEnabled", DropDownEnabled);
    ini.WriteBool(kCodeKenwises, "ParamListEnabled", ParamListEnabled);
    ini.WriteBool(kBrowser, "NonRootReadOnly", NonRootReadOnly);
    ini.WriteBool(kBrowser, "DirViewReadOnly", DirViewReadOnly);
    ini.WriteBool(kBrowser, "SearchResultReadOnly", SearchResultReadOnly);
    ini.WriteBool(kBrowser, "ExcludedReadOnly", ExcludedReadOnly);
    // 4.
    if (DefaultPaths) {
        // Once this key exists, LoadDefaultPaths reads the newer layout, so the older keys removed
        // in step 5 are no longer needed.
        ini.WriteString(kDefaultPaths, "JDK", DefaultPaths->Jdk);
        ini.WriteString(kDefaultPaths, "OutPath", Relative(DefaultPaths->OutPath));
        ini.WriteString(kDefaultPaths, "Libraries", JoinPathList(DefaultPaths->Libraries));
        // MakePathsRelative changes the list it is given, so it works on a copy and the entries in
        // memory stay absolute.
        std::vector<std::string> sources = DefaultPaths->SourceEntries;
        MakePathsRelative(RootDirectory, sources);
        ini.WriteString(kDefaultPaths, "SourcePath", JoinPathList(sources));
    }
    // 5. The older layout's keys go.
    for (const char* key : {"OutPath", "ClassPath", "CompilerSourcePath", "SourcePath"}) ini.DeleteKey(kJavaGlobal, key);
    // 6.
    ini.WriteBool(kEnvironment, "CommandLine", CommandLine);
    ini.WriteBool(kJavaGlobal, "CompilerDebugInfo", CompilerDebugInfo);
    ini.WriteBool(kJavaGlobal, "CompilerWarnings", CompilerWarnings);
    ini.WriteBool(kJavaGlobal, "CheckStable", CheckStable);
    ini.WriteString(kJavaGlobal, "CompilerExcludeClass", CompilerExcludeClass);
    ini.WriteBool(kJavaGlobal, "MakeStable", MakeStable);
    ini.WriteBool(kJavaGlobal, kObfuscateKey, Obfuscate);
    ini.WriteBool(kJavaGlobal, "Deprecations", Deprecations);
    ini.WriteBool(kJavaGlobal, "SyncOutdir", SyncOutdir);
    ini.WriteString(kJavaGlobal, "CompilerEncoding", SameText(CompilerEncoding, "default") ? "" : CompilerEncoding);
    ini.WriteString(kJavaGlobal, "HelpBase", Relative(HelpBase));
    std::vector<std::string> zips = HelpZips;
    // Relative to HelpBase, not to the root directory, to match the way Load expands these names.
    MakePathsRelative(HelpBase, zips);
    ini.WriteString(kJavaGlobal, "HelpZips", JoinPathList(zips));
    // 7.
    ini.WriteBool(kRunOptions, "CompileOnRun", CompileOnRun);
    ini.WriteBool(kRunOptions, "CompileOnDebug", CompileOnDebug);
    ini.WriteBool(kRunOptions, "UseExecutionLog", UseExecutionLog);
    ini.WriteString(kRunOptions, "Parameters", Parameters);
    ini.WriteString(kRunOptions, "JavaVMParameters", JavaVMParameters);
    ini.WriteString(kRunOptions, "AppletviewerPolicy", Relative(AppletviewerPolicy));
    ini.WriteBool(kRunOptions, "UseRemoteDebugging", UseRemoteDebugging);
    ini.WriteString(kRunOptions, "RemoteDebugHost", RemoteDebugHost);
    ini.WriteString(kRunOptions, "RemoteClassPath", RemoteClassPath);
    ini.WriteBool(kRunOptions, "UseNonCorbaRemoteDebugging", UseNonCorbaRemoteDebugging);
    // 8.
    if (IDLSettings) IDLSettings->SaveToIni(&ini);
    // 9.
    ini.WriteString(kDefaultPaths, "ServletDirectory", Relative(ServletDirectory));
    ini.WriteString(kDefaultPaths, "SHTMLDirectory", Relative(SHTMLDirectory));
    ini.WriteString(kDefaultPaths, "ClassesDirectory", MakePathStringRelative(RootDirectory, ClassesDirectory));
    try {
        if (more) more(ini);
        file_->Flush();
    } catch (...) {
        file_->Reload();  // memory follows the file, which kept its old contents
        // Marks the options as still unsaved, so a later SaveIfModified tries again; the exception
        // goes on to the caller, who can report it.
        Modified = true;
        throw;
    }
}

void TEnvOpts::SaveIfModified() {
    // Loaded keeps the defaults of an object that was not loaded, or failed to load, from being
    // written over a file.
    if (Modified && Loaded) Save();
}

// ---- setters ---------------------------------------------------------------------------------

void TEnvOpts::SetSpeedBar(bool v) {
    // Compared before the assignment, so setting the same value again causes no save. The setters
    // for the palette, the bar width and the status bar follow the same pattern.
    if (v != SpeedBar) Modified = true;
    SpeedBar = v;
}
void TEnvOpts::SetPalette(bool v) {
    if (v != Palette) Modified = true;
    Palette = v;
}
void TEnvOpts::SetSpeedBarWidth(int32_t v) {
    if (v != SpeedBarWidth) Modified = true;
    SpeedBarWidth = v;
}
void TEnvOpts::SetStatusBar(bool v) {
    if (v != StatusBar) Modified = true;
    StatusBar = v;
}
void TEnvOpts::SetServletDirectory(const std::string& v) {
    // This and the next two setters mark the options as modified without comparing, even when the
    // value is the same.
    ServletDirectory = v;
    Modified = true;
}
void TEnvOpts::SetSHTMLDirectory(const std::string& v) {
    SHTMLDirectory = v;
    Modified = true;
}
void TEnvOpts::SetClassesDirectory(const std::string& v) {
    ClassesDirectory = v;
    Modified = true;
}
void TEnvOpts::SetHighlightErrors(bool v) {
    // Does not touch Modified, so a caller who wants the change kept must save it. The editor's
    // switch is set before the repaint, so that the windows are drawn with the new value.
    HighlightErrors = v;
    editor::SetHighlightErrors(v);
    if (RepaintAllEditWindows) RepaintAllEditWindows();
}

std::string TEnvOpts::TraceLogPath() const {
    // LogConsole takes precedence over LogFile and is answered with an empty path; having no log
    // file is answered with "/dev/null", so the two cases stay distinct.
    if (LogConsole) return {};
    return LogFile == "nul" ? std::string("/dev/null") : ToNativePath(LogFile);
}

}  // namespace ide::app
