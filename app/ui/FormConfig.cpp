#include "app/ui/FormConfig.h"

#include "app/ui/PlaceholderForm.h"

void ShowConfigDialog() {
    const std::string call = "ShowConfigDialog()";
    TPlaceholderForm::Calls().push_back(call);
}
