// Item modes and type codes of the code generator. Type codes 0..4 follow
// the JVM's typed load/store families, 0..7 its array element families.
#pragma once

#include <cstdint>

namespace compiler {

struct CodeConstants {
    static constexpr int32_t VOIDmode = 0;
    static constexpr int32_t STACKmode = 1;
    static constexpr int32_t INDEXEDmode = 2;
    static constexpr int32_t THISmode = 3;
    static constexpr int32_t SUPERmode = 4;
    static constexpr int32_t LOCALmode = 5;
    static constexpr int32_t CLASSmode = 6;
    static constexpr int32_t FIELDmode = 7;
    static constexpr int32_t METHmode = 8;
    static constexpr int32_t IMMEDIATEmode = 9;
    static constexpr int32_t NEWARRAYmode = 10;
    static constexpr int32_t ASSIGNmode = 11;
    static constexpr int32_t CONDmode = 12;

    static constexpr int32_t INTcode = 0;
    static constexpr int32_t LONGcode = 1;
    static constexpr int32_t FLOATcode = 2;
    static constexpr int32_t DOUBLEcode = 3;
    static constexpr int32_t OBJECTcode = 4;
    static constexpr int32_t BYTEcode = 5;
    static constexpr int32_t CHARcode = 6;
    static constexpr int32_t SHORTcode = 7;
};

}  // namespace compiler
