// The benchmark's floor for Word documents: the least work any search of them must do. It
// walks the tree twice like floor.cpp, the first time only counting the qualifying files, the
// second time taking each .docx file's first "word/document.xml" entry out of the archive
// (a minimal look into the central directory) and inflating it with zlib into one reused
// buffer, at most 32 MiB of it, which it then discards. Nothing is parsed or searched.
//
// Usage: floor_docx [--mixed] ROOT. Alone, only .docx files qualify (the Word-only search);
// with --mixed the plain-text files qualify too and their first 2 MiB are read, as floor.cpp
// does. Prints the number of qualifying files and the bytes read (main parts: inflated).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "floor_walk.h"

namespace {

using namespace floor_walk;

constexpr std::uint64_t kMainPartLimit = 32 * 1024 * 1024;
constexpr std::string_view kMainPart = "word/document.xml";
constexpr std::size_t kChunk = 64 * 1024;

bool mixed = false;

enum class Kind { kNone, kText, kDocx };

Kind kindOf(std::string_view name) {
  const std::string ext = lowerExtension(name);
  if (ext == ".docx") return Kind::kDocx;
  if (mixed && isTextExtension(ext)) return Kind::kText;
  return Kind::kNone;
}

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool readAt(int fd, void* to, std::size_t n, std::uint64_t at) {
  auto* p = static_cast<unsigned char*>(to);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

class Floor {
 public:
  Floor() : in_(kChunk), out_(kChunk) {
    std::memset(&z_, 0, sizeof z_);
    inflateInit2(&z_, -MAX_WBITS);
  }
  ~Floor() { inflateEnd(&z_); }

  // Bytes of the main part inflated (stored: read), 0 when the archive cannot be read.
  std::uint64_t mainPart(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::uint64_t n = mainPart(fd);
    close(fd);
    return n;
  }

  std::uint64_t text(const std::string& path) {
    if (textBuffer_.size() < kReadLimit) textBuffer_.resize(kReadLimit);
    return readPrefix(path, textBuffer_.data());
  }

 private:
  std::uint64_t mainPart(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The end record, behind a comment of up to 64 KiB.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    tail_.resize(tail);
    if (tail < 22 || !readAt(fd, tail_.data(), tail, size - tail)) return 0;
    std::size_t eocd = tail - 22 + 1;
    do {
      --eocd;
      if (le32(&tail_[eocd]) == 0x06054b50) break;
    } while (eocd > 0);
    if (le32(&tail_[eocd]) != 0x06054b50) return 0;
    const std::uint64_t dirSize = le32(&tail_[eocd + 12]);
    const std::uint64_t dirOffset = le32(&tail_[eocd + 16]);
    if (dirOffset + dirSize > size) return 0;
    dir_.resize(dirSize);
    if (!readAt(fd, dir_.data(), dirSize, dirOffset)) return 0;

    for (std::size_t at = 0; at + 46 <= dirSize;) {
      const unsigned char* h = &dir_[at];
      if (le32(h) != 0x02014b50) return 0;
      const std::size_t nameLen = le16(h + 28);
      const std::size_t next = at + 46 + nameLen + le16(h + 30) + le16(h + 32);
      if (next > dirSize) return 0;
      const std::string_view name(reinterpret_cast<const char*>(h + 46), nameLen);
      if (name == kMainPart) {
        return inflateEntry(fd, size, le16(h + 10), le32(h + 20), le32(h + 42));
      }
      at = next;
    }
    return 0;
  }

  std::uint64_t inflateEntry(int fd, std::uint64_t size, unsigned method, std::uint64_t compressed,
                             std::uint64_t local) {
    unsigned char header[30];
    if (local + 30 > size || !readAt(fd, header, 30, local) || le32(header) != 0x04034b50) {
      return 0;
    }
    std::uint64_t at = local + 30 + le16(header + 26) + le16(header + 28);
    if (at + compressed > size) return 0;
    const std::uint64_t end = at + compressed;
    if (method == 0) {
      std::uint64_t done = 0;
      while (at < end && done < kMainPartLimit) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>({kChunk, end - at, kMainPartLimit - done}));
        if (!readAt(fd, in_.data(), n, at)) break;
        at += n;
        done += n;
      }
      return done;
    }
    if (method != 8) return 0;
    inflateReset(&z_);
    std::uint64_t done = 0;
    int status = Z_OK;
    while (status == Z_OK && done < kMainPartLimit) {
      if (z_.avail_in == 0) {
        if (at == end) break;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
        if (!readAt(fd, in_.data(), n, at)) break;
        at += n;
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
      }
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      status = inflate(&z_, Z_NO_FLUSH);
      done += out_.size() - z_.avail_out;
    }
    z_.avail_in = 0;
    return std::min(done, kMainPartLimit);
  }

  z_stream z_;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
  std::vector<unsigned char> tail_;
  std::vector<unsigned char> dir_;
  std::vector<char> textBuffer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--mixed") {
    mixed = true;
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: %s [--mixed] ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[argc - 1];

  std::int64_t total = 0;
  auto count = [&](const std::string&, Kind) { ++total; };
  walk(root, kindOf, count);

  Floor floor;
  std::int64_t files = 0;
  std::uint64_t bytes = 0;
  auto read = [&](const std::string& path, Kind kind) {
    ++files;
    bytes += kind == Kind::kDocx ? floor.mainPart(path) : floor.text(path);
  };
  walk(root, kindOf, read);

  std::printf("%lld files counted, %lld read, %llu bytes\n", static_cast<long long>(total),
              static_cast<long long>(files), static_cast<unsigned long long>(bytes));
  return 0;
}
