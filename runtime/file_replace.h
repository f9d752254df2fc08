// Writing a whole file so that it is never seen half-written: the bytes go to a new
// temporary file beside it, are flushed to disk, and the temporary is renamed over the
// file. On any failure the file is left as it was and the temporary removed.
#pragma once

#include <string>
#include <string_view>

namespace koral::rt {

// false with a message naming the path and the reason.
bool replaceFileContents(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace koral::rt
