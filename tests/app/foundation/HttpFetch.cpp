// Fetches one address with THttp in a process of its own and prints the response text: the
// other program of the cookie tests.
#include <iostream>

#include "app/foundation/Http.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    THttp http;
    try {
        http.Get(AnsiString(argv[1]));
    } catch (const Exception& e) {
        std::cout << e.Message;
        return 1;
    }
    std::cout << http.GetResponseText();
    return 0;
}
