#pragma once

// Shows the settings dialog modally; the caller refreshes what depends on the settings afterwards.
// For now it only records its call as "ShowConfigDialog()" among the placeholders' calls
// (app/ui/PlaceholderForm.h).
void ShowConfigDialog();
