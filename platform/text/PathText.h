#pragma once

#include <string>

// Splitting a path text into its parts. "/" is the only separator: ":" and "\" are ordinary
// characters of a name. Nothing is trimmed, normalised or case-folded. One implementation for
// the program's narrow and wide path helpers.
namespace platform {

template <class Char>
std::size_t NameStart(const std::basic_string<Char>& path) {
    const auto slash = path.rfind(Char('/'));
    return slash == std::basic_string<Char>::npos ? 0 : slash + 1;
}

// Whether the path holds a NUL. The system would read it only up to there and so act on another
// path: every function that hands a path to the system refuses one.
template <class Char>
bool HoldsNul(const std::basic_string<Char>& path) {
    return path.find(Char('\0')) != std::basic_string<Char>::npos;
}

// Up to and including the last "/"; empty without one.
template <class Char>
std::basic_string<Char> PathFolder(const std::basic_string<Char>& path) {
    return path.substr(0, NameStart(path));
}

// After the last "/"; the whole text without one.
template <class Char>
std::basic_string<Char> PathName(const std::basic_string<Char>& path) {
    return path.substr(NameStart(path));
}

// The name from its last "." on, dot included; empty when the name has no dot.
template <class Char>
std::basic_string<Char> PathExtension(const std::basic_string<Char>& path) {
    const std::basic_string<Char> name = PathName(path);
    const auto dot = name.rfind(Char('.'));
    return dot == std::basic_string<Char>::npos ? std::basic_string<Char>() : name.substr(dot);
}

// The name cut before its last "."; the whole name when it has no dot.
template <class Char>
std::basic_string<Char> PathBaseName(const std::basic_string<Char>& path) {
    const std::basic_string<Char> name = PathName(path);
    return name.substr(0, name.rfind(Char('.')));
}

// The text ending in exactly the "/" it had, or one more; an empty text becomes "/".
template <class Char>
std::basic_string<Char> WithTrailingSlash(std::basic_string<Char> path) {
    if (path.empty() || path.back() != Char('/')) path += Char('/');
    return path;
}

// One trailing "/" removed, if there is one.
template <class Char>
std::basic_string<Char> WithoutTrailingSlash(std::basic_string<Char> path) {
    if (!path.empty() && path.back() == Char('/')) path.pop_back();
    return path;
}

// Every trailing "/" removed; the root folder stays "/".
template <class Char>
std::basic_string<Char> WithoutTrailingSlashes(std::basic_string<Char> path) {
    while (path.size() > 1 && path.back() == Char('/')) path.pop_back();
    return path;
}

}  // namespace platform
