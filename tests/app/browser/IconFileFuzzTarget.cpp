// Feeds arbitrary bytes to the icon-file decoder as a downloaded site icon could hold them. Refusing
// them is fine; a crash, a read outside the bytes, or a picture that is not its width times its
// height is a finding.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "app/browser/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<TIconBitmap> bitmap = DecodeIconFile({data, size});
    if (bitmap && (bitmap->Width <= 0 || bitmap->Height <= 0 ||
                   bitmap->Pixels.size() != std::size_t(bitmap->Width) * std::size_t(bitmap->Height))) {
        std::abort();
    }
    return 0;
}
