#pragma once

#include <string>

class Exception;

// Tells the user of a refused write once, however often it is refused again. The program retries
// some writes by itself (a timer's, every few seconds), and a box for each retry would come back
// faster than a user can answer it and close the program. The first refusal since the last Reset
// is the caller's to show; each one after it is traced instead, until a write of the kind works or
// the user acts on what it writes. Main thread only.
class TRefusalNotice {
public:
    // `what` names the writes in the trace, as "the transfer queue's writes".
    explicit TRefusalNotice(std::string what);

    // Whether `refusal` is to be shown: the first since the last Reset is; the ones after it are
    // traced.
    bool FirstRefusal(const Exception& refusal);
    // A write of the kind worked, or the user acted on what it writes: the next refusal is shown.
    void Reset();

private:
    std::string what_;
    bool told_ = false;
};
