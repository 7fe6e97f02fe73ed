#pragma once

#include <string>

// Qt's own texts (the file dialogs' labels, the standard buttons, the edit menus) in the
// program's language.
namespace platform {

// Installs Qt's catalogue of `language` ("ja") from Qt's translations folder: "qt_<language>",
// which brings the modules' catalogues along, or "qtbase_<language>" where that is missing. True
// when one is installed; without either Qt's texts stay English, and nothing is said. Once per
// application: a later call keeps what the first installed. Main thread only.
bool InstallQtTranslations(const std::string& language);

}  // namespace platform
