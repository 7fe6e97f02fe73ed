#pragma once

#include <boost/variant.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recorder/amf/AMFError.h"

namespace flash {

class AMFValue;

using AMFObject = std::map<std::string, AMFValue>;  // members in the byte order of their names
using AMFArray = std::vector<AMFValue>;
using AMFVariant = boost::variant<double, std::string, bool, AMFObject, AMFArray>;

// One AMF0 value: a shared pointer to the variant, empty for null (AMF0's null and undefined).
// Copies share the variant, so a change made through one copy is seen through all of them; the
// decoder's references rely on that.
class AMFValue {
public:
    AMFValue() = default;
    explicit AMFValue(std::shared_ptr<AMFVariant> variant) : Variant(std::move(variant)) {}

    bool IsNull() const { return !Variant; }
    // The held variant; only for a value that is not null.
    const AMFVariant& Get() const { return *Variant; }

    // The held value of that kind; boost::bad_get on null or on another kind.
    double& AsNumber();
    const double& AsNumber() const;
    std::string& AsString();
    const std::string& AsString() const;
    AMFObject& AsObject();
    const AMFObject& AsObject() const;
    AMFArray& AsArray();
    const AMFArray& AsArray() const;

    // The member of an object value: inserted as null when missing. EAMFError "operator[] not
    // supported." on null and on other kinds.
    AMFValue& operator[](const char* name);
    // The member of an object value, or a null value when missing; the object is not changed.
    const AMFValue& operator[](const char* name) const;

    // Turns the shared variant into this string, for every copy; a null value gets a variant of
    // its own.
    AMFValue& operator=(const char* text);

private:
    template <class T>
    T& Held() const;

    std::shared_ptr<AMFVariant> Variant;
};

AMFValue MakeNumber(double value);
AMFValue MakeString(const std::string& value);
AMFValue MakeString(const char* value);
AMFValue MakeBool(bool value);
AMFValue MakeObject(const AMFObject& value);
AMFValue MakeArray(const AMFArray& value);

// Readers for servers' answers: the held value, or false / "" with a debug trace
// ("[AMF] SafeBool FAILED.", "[AMF] SafeString FAILED.") for null and other kinds.
bool SafeBool(const AMFValue& value);
std::string SafeString(const AMFValue& value);

}  // namespace flash
