#pragma once

#include <cstdio>
#include <ios>
#include <istream>
#include <ostream>
#include <string>

namespace kolt {

// Standard input or output read and written byte for byte (Windows' text
// mode would translate line ends); other streams as they are.
void BinaryMode(std::ios& stream, FILE* file);

// A password from the terminal without echo (prompted on err), or a line of
// in when that is no terminal; a final CR dropped. False when no line came.
bool ReadPassword(std::istream& in, std::ostream& err, std::string& password);

}  // namespace kolt
