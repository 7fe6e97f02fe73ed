/*
 * Reads and writes single values through a registry key the caller has opened. The three readers
 * share ReadOrDefault and differ only in the typed read they hand it; the writers forward
 * directly, so their exceptions reach the caller.
 */
#include "app/foundation/RegistryValues.h"

#include "platform/vcl/Exception.h"

namespace {

// `read` runs only when the value exists. An ERegistryException from it becomes the default, while
// any other exception passes through to the caller.
template <class T, class Read>
T ReadOrDefault(const TRegistry& reg, const AnsiString& name, T defaultValue, Read read) {
    if (!reg.ValueExists(name)) return defaultValue;
    try {
        return read();
    } catch (const ERegistryException&) {
        return defaultValue;
    }
}

}  // namespace

AnsiString ReadRegistryString(const TRegistry& reg, const AnsiString& name, const AnsiString& defaultValue) {
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg.ReadString(name); });
}

bool ReadRegistryBool(const TRegistry& reg, const AnsiString& name, bool defaultValue) {
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg.ReadBool(name); });
}

int ReadRegistryInteger(const TRegistry& reg, const AnsiString& name, int defaultValue) {
    return ReadOrDefault(reg, name, defaultValue, [&] { return reg.ReadInteger(name); });
}

void WriteRegistryString(TRegistry& reg, const AnsiString& name, const AnsiString& value) {
    reg.WriteString(name, value);
}

void WriteRegistryBool(TRegistry& reg, const AnsiString& name, bool value) { reg.WriteBool(name, value); }

void WriteRegistryInteger(TRegistry& reg, const AnsiString& name, int value) { reg.WriteInteger(name, value); }
