// The client program: calls add(a, b) on the object whose reference is in
// the file named by its first argument and prints the result.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "Calc.hh"
#include "OrbInterceptor.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
    twInstallOrbInterceptors();
    std::string ior;
    std::ifstream(argv[1]) >> ior;
    CORBA::Object_var obj = orb->string_to_object(ior.c_str());
    Calc_var calc = Calc::_narrow(obj);
    const CORBA::Long r = calc->add(std::atoi(argv[2]), std::atoi(argv[3]));
    std::cout << r << std::endl;
    orb->destroy();
    return 0;
}
