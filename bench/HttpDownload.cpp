// Downloads one URL into a file with THttp::GetToStream and a progress handler, as a task's
// download does, as a program of its own, so that the benchmark can time it the way it times
// curl: start-up included.
//
//     http_download url output
#include <cstdio>
#include <exception>

#include "app/foundation/FileStream.h"
#include "app/foundation/Http.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s url output\n", argv[0]);
        return 2;
    }
    try {
        THttp http;
        std::int64_t last = 0;
        http.OnProgress = [&last](std::int64_t done, std::int64_t) { last = done; };
        kxlib::TFileStream file(platform::Utf8ToWide(argv[2]), fmCreate);
        if (!http.GetToStream(AnsiString(argv[1]), &file) || http.GetStatusCode() != 200) {
            std::fprintf(stderr, "the download failed with status %d\n", http.GetStatusCode());
            return 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}
