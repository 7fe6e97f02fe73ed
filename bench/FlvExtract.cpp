// Takes the MP3 audio out of an FLV file as the conversion thread does, as a program of its own,
// so that the benchmark can time it the way it times the converter: start-up included.
//
//     flv_extract input.flv output.mp3
#include <cstdio>

#include "app/tasks/FlvReader.h"
#include "platform/vcl/Exception.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s input.flv output.mp3\n", argv[0]);
        return 2;
    }
    try {
        TFlvReader reader;
        reader.Open(argv[1]);
        reader.ExtractMp3(argv[2]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}
