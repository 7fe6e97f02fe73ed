/*
 * Implements access to a nullable, shared AMF variant in two styles. The As accessors and
 * operator[] throw when the value is null or of another kind, while SafeBool and SafeString log a
 * trace and fall back to a default. The Make functions allocate a fresh variant, which later
 * copies of the value share.
 */
#include "recorder/amf/AMFValue.h"

#include "recorder/log/DebugTrace.h"

namespace flash {

template <class T>
T& AMFValue::Held() const {
    // Null raises the same exception as a wrong kind; without this check the next line would
    // dereference an empty pointer.
    if (!Variant) throw boost::bad_get();
    return boost::get<T>(*Variant);
}

double& AMFValue::AsNumber() { return Held<double>(); }
const double& AMFValue::AsNumber() const { return Held<double>(); }
std::string& AMFValue::AsString() { return Held<std::string>(); }
const std::string& AMFValue::AsString() const { return Held<std::string>(); }
AMFObject& AMFValue::AsObject() { return Held<AMFObject>(); }
const AMFObject& AMFValue::AsObject() const { return Held<AMFObject>(); }
AMFArray& AMFValue::AsArray() { return Held<AMFArray>(); }
const AMFArray& AMFValue::AsArray() const { return Held<AMFArray>(); }

AMFValue& AMFValue::operator[](const char* name) {
    // Given a pointer, boost::get returns null on another kind instead of throwing, so one test
    // covers both failures.
    AMFObject* object = Variant ? boost::get<AMFObject>(Variant.get()) : nullptr;
    if (!object) throw EAMFError("operator[] not supported.");
    return (*object)[name];
}

const AMFValue& AMFValue::operator[](const char* name) const {
    // Static, so that the reference returned for a missing member outlives the call.
    static const AMFValue null;
    const AMFObject* object = Variant ? boost::get<AMFObject>(Variant.get()) : nullptr;
    if (!object) throw EAMFError("operator[] not supported.");
    const auto member = object->find(name);
    return member == object->end() ? null : member->second;
}

AMFValue& AMFValue::operator=(const char* text) {
    // Assigning into the variant keeps the pointer: after b = a on a number, setting b to "x"
    // makes a read "x" too.
    if (Variant) *Variant = std::string(text);
    else Variant = std::make_shared<AMFVariant>(std::string(text));
    return *this;
}

AMFValue MakeNumber(double value) { return AMFValue(std::make_shared<AMFVariant>(value)); }
AMFValue MakeString(const std::string& value) { return AMFValue(std::make_shared<AMFVariant>(value)); }
AMFValue MakeString(const char* value) { return MakeString(std::string(value)); }
AMFValue MakeBool(bool value) { return AMFValue(std::make_shared<AMFVariant>(value)); }
// The map is copied, but its member values still share their variants with the caller's map.
AMFValue MakeObject(const AMFObject& value) { return AMFValue(std::make_shared<AMFVariant>(value)); }
AMFValue MakeArray(const AMFArray& value) { return AMFValue(std::make_shared<AMFVariant>(value)); }

bool SafeBool(const AMFValue& value) {
    if (!value.IsNull()) {
        if (const bool* held = boost::get<bool>(&value.Get())) return *held;
    }
    DebugTrace("[AMF] SafeBool FAILED.");
    return false;
}

std::string SafeString(const AMFValue& value) {
    if (!value.IsNull()) {
        if (const std::string* held = boost::get<std::string>(&value.Get())) return *held;
    }
    DebugTrace("[AMF] SafeString FAILED.");
    return {};
}

}  // namespace flash
