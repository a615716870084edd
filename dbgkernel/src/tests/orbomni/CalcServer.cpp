// The server program: serves an Abacus (a Calc) on 127.0.0.1 and writes its
// object reference to the file named by its first argument.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "Calc.hh"
#include "OrbInterceptor.h"

class CalcImpl : public POA_Abacus {
public:
    CORBA::Long add(CORBA::Long a, CORBA::Long b) override { return a + b; }
};

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* opts[][2] = {{"endPoint", "giop:tcp:127.0.0.1:"}, {nullptr, nullptr}};
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4", opts);
    twInstallOrbInterceptors();
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    CalcImpl* servant = new CalcImpl;
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    CORBA::Object_var ref = poa->id_to_reference(id);
    CORBA::String_var ior = orb->object_to_string(ref);
    {
        std::ofstream(std::string(argv[1]) + ".tmp") << ior.in();
    }
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
    poa->the_POAManager()->activate();
    orb->run();
    return 0;
}
