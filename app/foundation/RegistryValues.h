#pragma once

#include "platform/registry/Registry.h"
#include "platform/text/AnsiString.h"

// Reading and writing one value of an open registry key. A read answers the default when the
// value is missing or holds another type; a write raises ERegistryException when it cannot be
// stored.
AnsiString ReadRegistryString(const TRegistry& reg, const AnsiString& name, const AnsiString& defaultValue);
bool ReadRegistryBool(const TRegistry& reg, const AnsiString& name, bool defaultValue);
int ReadRegistryInteger(const TRegistry& reg, const AnsiString& name, int defaultValue);

void WriteRegistryString(TRegistry& reg, const AnsiString& name, const AnsiString& value);
void WriteRegistryBool(TRegistry& reg, const AnsiString& name, bool value);
void WriteRegistryInteger(TRegistry& reg, const AnsiString& name, int value);
