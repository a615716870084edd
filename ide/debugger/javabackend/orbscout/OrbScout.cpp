// orbscout: the directory agent of the Java back end's servers. It listens on
// 127.0.0.1 only (port 14000, or the one given) and answers one request a
// connection, a line each way:
//   "register NAME PORT"  -> "ok"     (a server of this machine, or one whose
//                                      port a tunnel brings here, says where it is)
//   "lookup NAME"         -> PORT, or "none"
// It keeps the names while it runs; the IDE that started it ends it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/TcpSocket.h"

int main(int argc, char** argv) {
    long port = 14000;
    if (argc > 1) port = std::strtol(argv[1], nullptr, 10);
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: orbscout [PORT]\n");
        return 2;
    }
    std::string error;
    auto listener = platform::TcpListener::ListenLoopback(uint16_t(port), error);
    if (!listener) {
        std::fprintf(stderr, "orbscout: cannot listen on 127.0.0.1:%ld: %s\n", port, error.c_str());
        return 1;
    }
    std::map<std::string, std::string> names;
    for (;;) {
        auto c = listener->Accept(1000);
        if (!c) continue;
        std::string line;
        char buf[256];
        // A short line within a short time; a silent peer is dropped.
        while (line.find('\n') == std::string::npos && line.size() < 1024) {
            long n = c->Receive(buf, sizeof buf, 2000);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        if (line.find('\n') == std::string::npos) continue;
        line.erase(line.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string verb, name, value, answer = "error";
        in >> verb >> name >> value;
        if (verb == "register" && !name.empty()) {
            char* end = nullptr;
            long p = std::strtol(value.c_str(), &end, 10);
            if (!value.empty() && *end == '\0' && p > 0 && p <= 65535) {
                names[name] = value;
                answer = "ok";
            }
        } else if (verb == "lookup" && !name.empty()) {
            auto it = names.find(name);
            answer = it == names.end() ? "none" : it->second;
        }
        answer += "\n";
        c->Send(answer.data(), answer.size(), 2000);
    }
}
