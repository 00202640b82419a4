// Raw DEFLATE streams: the decoder must agree with zlib on every stream zlib
// finishes within the limit, and produce nothing zlib rejects, except that it
// reads through a block whose Huffman code is incomplete (zlib refuses the
// code when it is built; the decoder only when an unused pattern turns up).
#include <zlib.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "zip/inflate.h"

namespace {

constexpr size_t kLimit = size_t(1) << 20;

// zlib's reading: true with the bytes when the stream ends within the limit.
// *why is zlib's message on failure.
bool zlibInflate(const uint8_t* data, size_t size, std::string* out, std::string* why) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  static std::string buffer(kLimit + 1, '\0');
  z.next_out = reinterpret_cast<Bytef*>(buffer.data());
  z.avail_out = uInt(buffer.size());
  const int rc = inflate(&z, Z_FINISH);
  const size_t produced = buffer.size() - z.avail_out;
  *why = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced > kLimit) return false;
  out->assign(buffer, 0, produced);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string ours, message;
  const bool ok = quern::zip::inflateAtMost(data, size, 0, kLimit, &ours, &message);
  std::string theirs, why;
  const bool zlibOk = zlibInflate(data, size, &theirs, &why);
  if (zlibOk && !ok) quern::fuzz::fail("zlib inflates a stream the decoder rejects");
  const bool incompleteCode = why == "invalid code lengths set" || why == "invalid literal/lengths set" ||
                              why == "invalid distances set";
  if (ok && !zlibOk && !incompleteCode) quern::fuzz::fail("the decoder inflates a stream zlib rejects");
  if (ok && zlibOk && ours != theirs) quern::fuzz::fail("the decoder and zlib inflate to different bytes");
  return 0;
}
