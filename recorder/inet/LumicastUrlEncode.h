#pragma once

#include <string>

namespace lumicast {

// A page address as the Lumicast service's pages are requested: a space becomes "+", ASCII
// letters, digits and ! $ & ' ( ) * , - . / : = ? _ stay, every other byte (also "%", "+", "#")
// becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(const std::string& in);

}  // namespace lumicast
