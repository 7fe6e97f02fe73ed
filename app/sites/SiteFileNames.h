#pragma once

#include <string>

// Extensions of the names that sites hand out (a URL parameter, a path on a site's server), by
// the rules of the Windows file-name routines the sites' formats were first read with: the
// extension starts at the last "." that stands after the last "\" or ":". "/" is an ordinary
// character here, so "a.b/c" has the extension ".b/c".

// From that "." on, dot included; empty without one (".wmv" gives ".wmv").
std::string SiteFileExt(const std::string& name);
// The name with that extension replaced by `extension`, or with `extension` appended when it has
// none.
std::string SiteChangeFileExt(const std::string& name, const std::string& extension);
