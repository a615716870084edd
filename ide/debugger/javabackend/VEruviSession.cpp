// The root of the Java back end and its sessions: the registry and the
// back-end server are programs of the JDK's java started here, on a free
// loopback port; each is ended through the process handle that started it.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/bridge/JniVM.h"
#include "ide/debugger/javabackend/VEruvi.h"
#include "ide/util/PathForm.h"
#include "platform/HostEnvironment.h"
#include "platform/PortProbe.h"
#include "platform/ProcessList.h"
#include "platform/Time.h"

namespace ide::debugger {

namespace fs = std::filesystem;

namespace {
std::string g_archive;
std::mutex g_rootLock;
veruvi::TMyVEruvi* g_root = nullptr;
constexpr const char* kServerMain = "com.corvane.tarnwick.debugger.backend.std.JWMain";
constexpr const char* kRegistryMain = "com.corvane.tarnwick.debugger.backend.std.JWRegistry";
// The directory agent: its program in the IDE's program directory, and the port it serves.
constexpr const char* kAgentProgram = "orbscout";
constexpr int32_t kAgentPort = 14000;
}  // namespace

void SetJavaBackEndArchive(const std::string& path) { g_archive = path; }

std::string JavaBackEndArchive() {
    if (!g_archive.empty()) return g_archive;
    return (fs::path(bridge::BridgeJarPath()).parent_path() / "veruvi.jar").string();
}

int CompareJdkVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto part = [](const std::string& s, size_t& k) {
        long long v = 0;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            if (v < 1000000000) v = v * 10 + (s[k] - '0');
            ++k;
        }
        // What follows the digits of a part up to its point does not count.
        while (k < s.size() && s[k] != '.') ++k;
        if (k < s.size()) ++k;
        return v;
    };
    while (i < a.size() || j < b.size()) {
        long long x = part(a, i), y = part(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::string CheckRemoteJdk(const std::string& remote, const std::string& local,
                           bool (*hasDefinition)(const std::string&), std::string& error) {
    error.clear();
    if (remote.empty() || local.empty()) return {};
    if (remote == local) return local;
    if (remote.find("Corvane") != std::string::npos || remote.find("Halvorn") != std::string::npos) {
        error = "Remote debugging error: Cannot use modified \"" + remote + "\" for remote debugging.";
        return {};
    }
    // The version between the quotes: what follows the first quote, without the text's last character.
    auto version = [](const std::string& s) {
        size_t q = s.find('"');
        std::string v = q == std::string::npos ? std::string() : s.substr(q + 1);
        if (!v.empty()) v.pop_back();
        return v.substr(0, 99);
    };
    const std::string rv = version(remote), lv = version(local);
    if (!rv.empty() && !lv.empty() && CompareJdkVersions(rv, "1.1.5") > 0 && CompareJdkVersions(lv, "1.1.5") > 0)
        return local;
    if (hasDefinition && hasDefinition(remote)) return remote;
    error = "Remote debugging error: Couldn't find compatible jdk.\r\rRemote machine is using \"" + remote +
            "\".\rThis jdk needs to be available locally.";
    return {};
}

namespace veruvi {

void ShowStatus(const std::string& label, const std::string& text) {
    if (ants::TAntHill* hill = ants::TAntHill::Instance()) hill->ShowStatus(label, text);
}

namespace {

// The java program of the JDK of that text: its definition's, else the installed one's.
std::string JavaProgramOf(const std::string& jdk) {
    std::error_code ec;
    if (ants::TJdk* def = ants::FindJdk(jdk); def && !def->JavaExe.empty()) {
        std::string p = ToNativePath(def->JavaExe);
        if (fs::exists(p, ec)) return p;
    }
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        fs::path p = fs::path(home) / "bin" / "java";
        if (fs::exists(p, ec)) return p.string();
    }
    return "java";
}

ants::TAnt_Project* ActiveProject() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    return hill ? hill->ProjectList().ActiveProject() : nullptr;
}

void ShowMessage(const std::string& text) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (hill && hill->Hooks().ShowError) hill->Hooks().ShowError(text);
}

bool HasJdkDefinition(const std::string& name) {
    for (auto& j : ants::Jdks())
        if (j->Name == name) return true;
    return false;
}

platform::Environment EnvironmentWith(const std::string& classPath, const std::string& javaHome) {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", classPath);
    if (!javaHome.empty()) env.Set("JAVA_HOME", javaHome);
    // The sanitizer run-times of a test build are not for the JDK's programs.
    env.Unset("LD_PRELOAD");
    return env;
}

std::unique_ptr<platform::Process> StartHidden(const std::string& program, const std::vector<std::string>& args,
                                               platform::Environment env, bool readOutput = false) {
    platform::ProcessOptions o;
    o.program = program;
    o.arguments = args;
    o.environment = std::move(env);
    // Its standard input is ours to close: the program ends with the IDE.
    o.stdinMode = platform::StreamMode::Pipe;
    o.stdoutMode = readOutput ? platform::StreamMode::Pipe : platform::StreamMode::Null;
    o.newProcessGroup = true;
    std::string error;
    return platform::Process::Start(o, error);
}

// True once the program wrote its "ready" line; false when it ended or stayed silent.
bool WaitReady(platform::Process& p, uint32_t ms) {
    std::string seen;
    char buf[256];
    const uint64_t end = platform::MonotonicMs() + ms;
    while (seen.find("ready") == std::string::npos) {
        const uint64_t now = platform::MonotonicMs();
        if (now >= end) return false;
        long n = p.Read(platform::ProcessStream::Stdout, buf, sizeof buf, uint32_t(end - now));
        if (n <= 0) return false;
        seen.append(buf, size_t(n));
    }
    return true;
}

void EndProcess(std::unique_ptr<platform::Process>& p) {
    if (!p) return;
    // Terminate signals only this child, and only while it has not been reaped.
    if (p->IsRunning()) {
        p->Terminate(15);
        if (!p->Wait(3000)) {
            p->Terminate(9);
            p->Wait(3000);
        }
    }
    p.reset();
}

}  // namespace

TMyVEruvi& TMyVEruvi::Root() {
    std::lock_guard<std::mutex> l(g_rootLock);
    if (!g_root) g_root = new TMyVEruvi;
    return *g_root;
}

TMyVEruvi* TMyVEruvi::IfAny() { return g_root; }

void TMyVEruvi::Free() {
    TMyVEruvi* r;
    {
        std::lock_guard<std::mutex> l(g_rootLock);
        r = g_root;
        g_root = nullptr;
    }
    delete r;
}

TMyVEruvi::~TMyVEruvi() {
    for (auto& s : sessions) s->shutdown();
    sessions.clear();
    EndProcess(registry);
    // The agent it started: through its own process object, never a bare pid.
    EndProcess(agent);
}

TMyVEruviSession* TMyVEruvi::GetSession(const std::string& jdk, const std::string& host) {
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if ((*it)->getJdkName() != jdk) continue;
        ants::TAnt_Project* project = ActiveProject();
        const bool dropped = !(*it)->ServerRunning() ||
                             (project && project->GetFlag("UseRemoteDebugging") != (*it)->isRemote());
        if (dropped) {
            // A server that went is not reused, nor a session on the other side of the
            // remote setting (a program must not run on the machine the user turned away from).
            (*it)->shutdown();
            sessions.erase(it);
            break;
        }
        TMyVEruviSession* found = it->get();
        found->makeCurrent();
        if (ActiveProject()) {
            // Every check runs: each stores what it saw.
            bool changed = found->remoteSettingChanged();
            changed = found->orbSettingChanged() || changed;
            changed = found->hostChanged(host.c_str()) || changed;
            if (found->usesOrbAgent()) changed = found->orbAgentPortChanged() || changed;
            if (changed) found->connectToDebugServer(host);
        }
        return found;
    }
    ShowStatus("Debugging", "Initializing new jdk debug session...");
    auto s = std::make_unique<TMyVEruviSession>(*this, jdk, host);
    ShowStatus("", "");
    if (s->startFailed()) {
        s->shutdown();
        return nullptr;
    }
    sessions.push_back(std::move(s));
    return sessions.back().get();
}

bool TMyVEruvi::StartRmiRegistry(const std::string& javaProgram) {
    if (registryRunning && registry && registry->IsRunning()) return true;
    EndProcess(registry);
    registryRunning = false;
    // A port found free may be taken by another program before the registry
    // binds it: the registry says when it holds the port, else the next one is tried.
    int first = 1099;
    for (int attempt = 0; attempt < 8; ++attempt) {
        registryPort = platform::FindFreeLoopbackPort(first, 5000);
        if (registryPort < 0) return false;
        registry = StartHidden(javaProgram, {kRegistryMain, std::to_string(registryPort)},
                               EnvironmentWith(JavaBackEndArchive(), ""), true);
        if (!registry) return false;
        if (WaitReady(*registry, 30000)) {
            registryRunning = true;
            return true;
        }
        EndProcess(registry);
        first = registryPort + 1;
    }
    registryPort = -1;
    return false;
}

bool TMyVEruvi::StartOrbAgent(int32_t agentPort) {
    if (agentStarted || agentPort != kAgentPort) return true;
    // One that runs already (this user's or another IDE's) serves us too.
    for (const platform::ProcessEntry& e : platform::ListProcesses()) {
        std::string name = e.name;
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == kAgentProgram) return true;
    }
    ants::TAntHill* hill = ants::TAntHill::Instance();
    std::string dir = hill ? ToNativePath(hill->ProgramDirectory()) : std::string();
    platform::ProcessOptions o;
    o.program = (fs::path(dir) / kAgentProgram).string();
    o.stdinMode = platform::StreamMode::Null;
    o.stdoutMode = platform::StreamMode::Null;
    o.newProcessGroup = true;
    std::string error;
    agent = platform::Process::Start(o, error);
    if (!agent) return false;
    agentStarted = true;
    return true;
}

TMyVEruviSession::TMyVEruviSession(TMyVEruvi& root, const std::string& jdk, const std::string& host)
    : root_(root), jdkName_(jdk), host_(host) {
    try {
        java_ = MakeJavaObject<bridge::Jni_ITVEruvi>(
            u"com/corvane/tarnwick/debugger/javaport/implementation/TJniVEruvi",
            "Could not create java object com.corvane.tarnwick.debugger.TJniVEruvi");
    } catch (const std::exception&) {
        startFailed_ = true;
        return;
    }
    ants::TAnt_Project* project = ActiveProject();
    if (project && project->GetFlag("UseRemoteDebugging")) {
        startFailed_ = !StartRemote(jdk);
        return;
    }
    java_->init("", 0);
    javaProgram_ = JavaProgramOf(jdk);
    // The server always runs in a VM of its own: a failing server leaves the IDE's VM alone.
    std::string argument = jdk;
    for (char& c : argument)
        if (c == '"') c = '_';
    if (!root_.StartRmiRegistry(javaProgram_) || !StartBackEndVm(argument)) {
        startFailed_ = true;
        return;
    }
    // The key goes to the server in its environment (readable by this user
    // only) and to the session after the argument text; calls without it are refused.
    startFailed_ = java_->connect(argument + "\n" + key_, 1, root_.registryPort);
}

// A server its user started on the program's machine, reached at the
// project's remote host (over a tunnel) or through the directory agent.
bool TMyVEruviSession::StartRemote(const std::string& jdk) {
    ants::TAnt_Project* project = ActiveProject();
    remote_ = true;
    usesAgent_ = !project->GetFlag("UseNonCorbaRemoteDebugging");
    host_ = EffectiveHost(host_);
    java_->init(HostText(), usesAgent_ ? 1 : 0);
    if (usesAgent_) {
        agentPort_ = java_->getOrbAgentPort(0);
        if (!root_.StartOrbAgent(agentPort_)) return false;
    }
    // Without the agent there is nothing to start here: the remote server holds its own registry.
    const std::string version = java_->getVersion();
    if (version.empty()) {
        ShowMessage(std::string("Remote debugging error: ") +
                    (usesAgent_ ? "Couldn't find remote debug server. \r (Using port " + std::to_string(agentPort_) + ")."
                                : std::string("Couldn't find remote debug server.")));
        return false;
    }
    // The Java side's reason for refusing the server it found (its key).
    if (version[0] == '?') {
        ShowMessage("Remote debugging error: " + version.substr(1));
        return false;
    }
    std::string error;
    jdkName_ = CheckRemoteJdk(version, jdk, HasJdkDefinition, error);
    if (!error.empty()) ShowMessage(error);
    if (jdkName_.empty()) return false;
    // An older remote JDK is debugged with the local definition of its name.
    if (jdkName_ != jdk) project->Paths().SetJdk(jdkName_);
    std::string argument = jdkName_;
    for (char& c : argument)
        if (c == '"') c = '_';
    return !java_->connect(argument, 0, 0);
}

std::string TMyVEruviSession::EffectiveHost(const std::string& host) const {
    if (!host.empty()) return host;
    ants::TAnt_Project* project = ActiveProject();
    return project ? project->GetSetting("RemoteDebugHost") : std::string();
}

std::string TMyVEruviSession::HostText() const {
    std::string dir, error;
    platform::UserConfigDirectory(dir, error);
    return host_ + "\n" + dir;
}

std::string TMyVEruviSession::RemoteClassPath() const {
    ants::TAnt_Project* project = remote_ ? ActiveProject() : nullptr;
    if (!project) return {};
    std::string out, entry;
    const std::string list = project->GetSetting("RemoteClassPath") + ";";
    for (char c : list) {
        if (c != ';') {
            entry += c;
            continue;
        }
        if (!entry.empty()) out += (out.empty() ? "" : ":") + ToNativePath(entry);
        entry.clear();
    }
    return out;
}

std::string TMyVEruviSession::ProjectVmParameters() const {
    ants::TAnt_Project* project = ActiveProject();
    return project ? project->GetJavaVmParameters() : std::string();
}

TMyVEruviSession::~TMyVEruviSession() { shutdown(); }

bool TMyVEruviSession::StartBackEndVm(const std::string& argument) {
    std::string javaHome;
    if (javaProgram_.find('/') != std::string::npos)
        javaHome = fs::path(javaProgram_).parent_path().parent_path().string();
    std::random_device random;
    static const char kHex[] = "0123456789abcdef";
    key_.clear();
    for (int i = 0; i < 32; ++i) key_ += kHex[random() & 15];
    platform::Environment env = EnvironmentWith(JavaBackEndArchive(), javaHome);
    env.Set("TW_JDI_KEY", key_);
    server_ = StartHidden(javaProgram_, {kServerMain, argument, host_, std::to_string(root_.registryPort)}, env);
    return server_ != nullptr;
}

// A remote server is not ours to watch: the Java side finds it again when it went.
bool TMyVEruviSession::ServerRunning() { return remote_ || (server_ && server_->IsRunning()); }

int32_t TMyVEruviSession::newProcess(int32_t processId) { return java_ && java_->newProcess(processId) ? 1 : 0; }

int32_t TMyVEruviSession::makeCurrent() {
    if (java_) java_->makeCurrent();
    return 0;
}

bool TMyVEruviSession::shutdown() {
    if (down_) return false;
    down_ = true;
    if (java_) {
        try {
            java_->shutdown();
        } catch (const std::exception&) {
        }
    }
    if (server_) {
        // The server ends on its own after shutdown; else it is ended here.
        if (!server_->Wait(2000)) EndProcess(server_);
        server_.reset();
    }
    return false;
}

void TMyVEruviSession::connectToDebugServer(const std::string& host) {
    ants::TAnt_Project* project = ActiveProject();
    // A session of this machine stays one.
    if (!project || !project->GetFlag("UseRemoteDebugging")) return;
    remote_ = true;
    host_ = EffectiveHost(host);
    if (java_) java_->connectToDebugServer(HostText(), usesAgent_ ? 1 : 0);
    if (usesAgent_) startFailed_ = !root_.StartOrbAgent(agentPort_);
}

bool TMyVEruviSession::remoteSettingChanged() {
    ants::TAnt_Project* project = ActiveProject();
    if (!project) return false;
    const bool on = project->GetFlag("UseRemoteDebugging");
    const bool changed = on && !remote_;
    remote_ = on;
    return changed;
}

bool TMyVEruviSession::orbSettingChanged() {
    ants::TAnt_Project* project = ActiveProject();
    if (!project) return false;
    const bool wanted = project->GetFlag("UseRemoteDebugging") && !project->GetFlag("UseNonCorbaRemoteDebugging");
    if (wanted == usesAgent_) return false;
    usesAgent_ = wanted;
    if (wanted && java_) agentPort_ = java_->getOrbAgentPort(1);
    return true;
}

bool TMyVEruviSession::orbAgentPortChanged() {
    int32_t port = java_ ? java_->getOrbAgentPort(1) : 0;
    if (port == agentPort_) return false;
    agentPort_ = port;
    return true;
}

bool TMyVEruviSession::hostChanged(const char* host) {
    std::string h = remote_ ? EffectiveHost(host ? host : "") : std::string(host ? host : "");
    if (h == host_) return false;
    host_ = h;
    return true;
}

}  // namespace veruvi

void FreeJavaBackEnd() { veruvi::TMyVEruvi::Free(); }

int JavaBackEndRegistryPort() {
    auto* r = veruvi::TMyVEruvi::IfAny();
    return r && r->registryRunning ? r->registryPort : 0;
}

pid_t JavaBackEndRegistryPid() {
    auto* r = veruvi::TMyVEruvi::IfAny();
    return r && r->registry ? r->registry->Pid() : -1;
}

pid_t JavaBackEndAgentPid() {
    auto* r = veruvi::TMyVEruvi::IfAny();
    return r && r->agent ? r->agent->Pid() : -1;
}

pid_t JavaBackEndServerPid(const std::string& jdk) {
    auto* r = veruvi::TMyVEruvi::IfAny();
    if (!r) return -1;
    for (auto& s : r->sessions)
        if (s->getJdkName() == jdk) return s->ServerPid();
    return -1;
}

}  // namespace ide::debugger
