/*
 * Formats a packed position as text: 2053 becomes "(2,5)".
 */
#include "compiler/util/Position.h"

namespace compiler {

std::string Position::toString(int32_t pos) {
    return "(" + std::to_string(line(pos)) + "," + std::to_string(column(pos)) + ")";
}

}  // namespace compiler
