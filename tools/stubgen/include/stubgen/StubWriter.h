// Turns a JDK class into a version 45.3 stub class file: API only, in the
// shapes a 45.3 reader knows.
#pragma once

#include "stubgen/ClassInfo.h"

#include <functional>

namespace stubgen {

// Flags a 45.3 reader knows, per place.
namespace stubflags {
constexpr uint16_t CLASS = acc::PUBLIC | acc::FINAL | acc::SUPER | acc::INTERFACE | acc::ABSTRACT;
constexpr uint16_t INNER = acc::PUBLIC | acc::PRIVATE | acc::PROTECTED | acc::STATIC | acc::FINAL |
                           acc::INTERFACE | acc::ABSTRACT;
constexpr uint16_t FIELD = acc::PUBLIC | acc::PROTECTED | acc::STATIC | acc::FINAL | acc::VOLATILE |
                           acc::TRANSIENT;
constexpr uint16_t METHOD = acc::PUBLIC | acc::PROTECTED | acc::STATIC | acc::FINAL | acc::SYNCHRONIZED |
                            acc::NATIVE | acc::ABSTRACT | acc::STRICT;
}  // namespace stubflags

// True for the fields and methods a stub keeps (public or protected API, no
// synthetic members, no default or static interface methods; of the bridges
// only those isParameterBridge accepts).
bool keepField(const ClassInfo& owner, const MemberInfo& f);
bool keepMethod(const ClassInfo& owner, const MemberInfo& m);

// True for a class's public or protected bridge that no other method of the
// class shares its name and parameter types with: it stands for a method that
// erased code (the old class library) declared itself, such as String's
// compareTo(Object); its stub keeps it as an ordinary method. A bridge beside
// a method of the same parameters exists for a narrower result and is dropped,
// as are interfaces' bridges (default methods).
bool isParameterBridge(const ClassInfo& owner, const MemberInfo& m);

// True for an interface's default method: public, with a body, not static.
bool isDefaultMethod(const ClassInfo& owner, const MemberInfo& m);

// Writes the stub of c. hasStub tells which classes get stubs of their own:
// member classes of c are listed in its nested-class entries only when they do.
// inherited holds default methods c takes from its interfaces without
// defining them; the stub declares them as ordinary public methods of c.
// Throws FormatError when the stub would exceed a class-file limit.
std::vector<uint8_t> writeStub(const ClassInfo& c, const std::function<bool(const std::string&)>& hasStub,
                               const std::vector<MemberInfo>& inherited = {});

}  // namespace stubgen
